#include "cli/driver.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "cli/operand_report.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/read_ahead.h"
#include "cli/tree_walk.h"
#include "report/json_report.h"
#include "report/scan_report.h"
#include "output/console.h"
#include "platform/platform.h"
#include "saveset/decode.h"
#include "saveset/input.h"
#include "version.h"

namespace bckinfo::cli {
namespace {

constexpr std::string_view kBannerText = "Backup summary from OpenVMS backup savesets";
constexpr std::string_view kVersionText = BCKINFO_VERSION_TEXT;
constexpr std::string_view kInsufficientArguments = "-e-insarg, insufficient arguments.\n";
// Where this build's licence text is: the Debian package's copyright file,
// the LICENSE file of the Windows zip, or for the others the sources'.
constexpr std::string_view kVersionLines = "bckinfo " BCKINFO_VERSION "\n" BCKINFO_LICENCE_LINE "\n";

// What --help or --version writes, ending the run; returns its exit status.
int writeOnly(std::string_view text) {
  output::Console console(platform::kStandardOutput, platform::kStandardError);
  console.out().text(text);
  console.out().flush();
  if (int error = console.out().error(); error != 0) {
    output::writeMessage("write error", platform::errorText(error));
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

// A report that counts what it finds in what it returns.
cli::Reported reportCounted(output::Console& console, saveset::Input& input, saveset::Decoder& decoder, Modes modes,
                            const char* operand, bool nameHeader) {
  Found found;
  modes.found = &found;
  cli::Reported reported = reportOpened(console, input, decoder, modes, operand, nameHeader);
  reported.found = found;
  return reported;
}

// The same, by a worker reading ahead of the run. A copy --repair would
// have to write or name is left to the run, at the operand's turn, so
// that copies take their names in the operands' order.
cli::Reported reportAheadOfTurn(output::Console& console, saveset::Input& input, saveset::Decoder& decoder,
                                Modes modes, const char* operand, bool nameHeader) {
  bool left = false;
  if (modes.repairs()) modes.repairLeft = &left;
  cli::Reported reported = reportCounted(console, input, decoder, modes, operand, nameHeader);
  if (left) reported.momentary = true;
  return reported;
}

// What the command line asks of a scan, beside the modes.
struct ScanOptions {
  bool recursive = false;
  bool oneFileSystem = false;
};

// The files of a tree are handed to the pool this many at a time: few
// enough that the walk holds little, many enough that the pool seldom
// drains between them.
constexpr std::size_t kFilesInBatch = 8192;
// The most bytes of a tree file's report (both streams) the run holds
// while it learns whether it shows a saveset; a longer one is written as
// it is read.
constexpr std::size_t kMostHeldByRun = 1024 * 1024;
// The status line: not for work done within this time, then at most ten
// updates a second.
constexpr std::chrono::milliseconds kStatusDelay{500};
constexpr std::chrono::milliseconds kStatusInterval{100};

// BCKINFO_PROGRESS=always: status lines from the start, whatever the
// size, for the tests.
bool progressAlways() {
  const char* setting = std::getenv("BCKINFO_PROGRESS");
  return setting != nullptr && std::strcmp(setting, "always") == 0;
}

class Run {
 public:
  // progress: a status line on standard error, should it be a terminal,
  // while long work goes on.
  Run(Modes modes, bool progress)
      : modes_(modes),
        console_(platform::kStandardOutput, platform::kStandardError),
        progress_(console_, progressAlways()),
        progressWanted_(progress && console_.errorTerminal()) {}

  output::Console& console() { return console_; }

  // Every operand in order. One that cannot be opened, or whose start
  // cannot be read whole, makes the exit status 1; the run goes on, until
  // a write to standard output fails.
  void reportOperands(std::span<char* const> operands, bool nameHeaders) {
    const ReadAhead::Size size = ReadAhead::sizeFor(operands.size(), modes_.verbose);
    if (size.threads == 0) {
      for (const char* operand : operands) {
        reportOperand(operand, nameHeaders, nullptr);
        if (console_.out().error() != 0) return;
      }
      return;
    }
    ReadAhead ahead(operands, size, console_,
                    [modes = modes_, nameHeaders](output::Console& console, saveset::Input& input,
                                                  saveset::Decoder& decoder, const char* operand) {
                      return reportAheadOfTurn(console, input, decoder, modes, operand, nameHeaders);
                    },
                    ReadAhead::System::real());
    for (std::size_t i = 0; i < operands.size(); ++i) {
      const ReadAhead::Taken reported = ahead.take(i);
      if (reported.recording != nullptr) {
        ++counts_.examined;
        count(reported.found);
        console_.clearStatus();
        console_.replay(*reported.recording);
        console_.out().flushIfTerminal();
        if (!reported.ok) status_ = EXIT_FAILURE;
      } else {
        reportOperand(operands[i], nameHeaders, &ahead);
      }
      if (console_.out().error() != 0) return;
      ahead.release(i);
    }
  }

  // One operand, opened now. Should the pool that reads ahead hold the
  // descriptors the open needs, it is tried again once the pool has let
  // them go.
  void reportOperand(const char* operand, bool nameHeader, ReadAhead* ahead) {
    // Opening a FIFO or a device, and reading one, may wait: what is
    // written so far goes out first.
    console_.out().flush();
    int error = input_.open(operand);
    if ((error == EMFILE || error == ENFILE) && ahead != nullptr) {
      ahead->pauseOpening();
      error = input_.open(operand);
      ahead->resumeOpening();
    }
    if (error != 0) {
      failed(operand, error);
      return;
    }
    ++counts_.examined;
    console_.clearStatus();
    Modes modes = modes_;
    // A scan's own status line is shown instead.
    if (progressWanted_ && !scanning_) {
      modes.progress = &progress_;
      progress_.begin(input_.bytes());
    }
    const cli::Reported reported = reportCounted(console_, input_, decoder_, modes, operand, nameHeader);
    if (modes.progress != nullptr) progress_.end();
    count(reported.found);
    if (!reported.whole) status_ = EXIT_FAILURE;
  }

  // The operands of a scan in order: a directory is walked, anything
  // else reported as it would be without -r, each under its name.
  void scan(std::span<char* const> operands, ScanOptions options) {
    options_ = options;
    modes_.paths = true;
    scanning_ = true;
    statusShown_ = progressWanted_;
    nextStatus_ = std::chrono::steady_clock::now() + (progressAlways() ? std::chrono::milliseconds(0) : kStatusDelay);
    for (std::size_t i = 0; i < operands.size();) {
      std::size_t files = i;
      while (files < operands.size() && !isDirectory(operands[files])) ++files;
      if (files > i) reportOperands(operands.subspan(i, files - i), !modes_.json);
      if (console_.out().error() != 0) return;
      if (files < operands.size()) scanTree(operands[files]);
      if (console_.out().error() != 0) return;
      i = files + 1;
    }
    console_.clearStatus();
    if (!modes_.json) report::writeScanTotals(console_.out(), counts_, modes_.check);
  }

  // Standard output is written unchecked until an operand is done; the
  // first write that failed ends the run, with this message.
  int finish(int status) {
    console_.clearStatus();
    console_.out().flush();
    if (int error = console_.out().error(); error != 0) {
      output::writeMessage("write error", platform::errorText(error));
      return EXIT_FAILURE;
    }
    return status;
  }
  int finish() { return finish(status_); }

 private:
  static bool isDirectory(const char* operand) {
    return std::strcmp(operand, "-") != 0 && platform::statusOf(operand).kind == platform::FileKind::Directory;
  }

  void count(const Found& found) {
    counts_.savesets += found.savesets;
    counts_.damaged += found.damaged;
    counts_.cut += found.cut;
    counts_.tapes += found.tapes;
    counts_.archives += found.archives;
    counts_.errors += found.errors;
  }

  // A name that could not be opened or listed: a message, or with -j its
  // object, and the exit status 1.
  void failed(std::string_view path, int error) {
    ++counts_.errors;
    status_ = EXIT_FAILURE;
    if (modes_.json) {
      console_.clearStatus();
      report::writeJsonOpenError(console_.out(), path, error, modes_.verbose);
      console_.out().flushIfTerminal();
    } else {
      console_.message(path, platform::errorText(error));
    }
  }

  void scanTree(const char* root) {
    TreeWalk walk(options_.oneFileSystem);
    if (const int error = walk.begin(root); error != 0) failed(root, error);
    TreeWalk::Batch batch;
    while (walk.next(batch, kFilesInBatch)) {
      reportTreeFiles(batch.files);
      if (console_.out().error() != 0) return;
      if (batch.failedPath) failed(*batch.failedPath, batch.error);
    }
  }

  // The files of a tree, in order, read ahead by the pool: only what
  // holds a saveset, or could not be read, is shown.
  void reportTreeFiles(std::span<char* const> files) {
    const ReadAhead::Size size = ReadAhead::sizeFor(files.size(), modes_.verbose);
    if (size.threads == 0) {
      for (const char* file : files) {
        reportTreeFile(file, nullptr);
        showStatus(file);
        if (console_.out().error() != 0) return;
      }
      return;
    }
    ReadAhead ahead(
        files, size, console_,
        [modes = modes_](output::Console& console, saveset::Input& input, saveset::Decoder& decoder,
                         const char* operand) { return reportAheadOfTurn(console, input, decoder, modes, operand, true); },
        ReadAhead::System::real(), true);
    for (std::size_t i = 0; i < files.size(); ++i) {
      const ReadAhead::Taken reported = ahead.take(i);
      if (reported.recording != nullptr) {
        ++counts_.examined;
        showHeld(*reported.recording, reported.ok, reported.found);
      } else {
        reportTreeFile(files[i], &ahead);
      }
      showStatus(files[i]);
      if (console_.out().error() != 0) return;
      ahead.release(i);
    }
  }

  // A tree file's report, held until it is known whether it shows.
  void showHeld(const output::Recording& recording, bool whole, const Found& found) {
    count(found);
    if (!found.shown()) return;
    console_.clearStatus();
    console_.replay(recording);
    console_.out().flushIfTerminal();
    if (!whole) status_ = EXIT_FAILURE;
  }

  // Opens a tree file now: not if it is no longer a regular file.
  int openTreeFile(const char* file, ReadAhead* ahead) {
    int error = input_.openRegularFile(file);
    if ((error == EMFILE || error == ENFILE) && ahead != nullptr) {
      ahead->pauseOpening();
      error = input_.openRegularFile(file);
      ahead->resumeOpening();
    }
    if (error != 0 && error != saveset::Input::kNotRegular) failed(file, error);
    return error;
  }

  void reportTreeFile(const char* file, ReadAhead* ahead) {
    if (openTreeFile(file, ahead) != 0) return;
    ++counts_.examined;
    held_.clear();
    cli::Reported reported{};
    bool fits = false;
    {
      output::Console recording(held_, console_, kMostHeldByRun);
      reported = reportCounted(recording, input_, decoder_, modes_, file, true);
      recording.out().flush();
      fits = recording.out().error() == 0;
    }
    if (fits) {
      showHeld(held_, reported.whole, reported.found);
      if (held_.output.capacity() > ReadAhead::kMostHeld) held_ = {};
      return;
    }
    // Too long a report to hold: it is written as it is read again.
    held_ = {};
    if (openTreeFile(file, ahead) != 0) return;
    console_.clearStatus();
    reported = reportCounted(console_, input_, decoder_, modes_, file, true);
    count(reported.found);
    if (!reported.whole) status_ = EXIT_FAILURE;
  }

  // The status line, after file: the directory it is in.
  void showStatus(std::string_view file) {
    if (!statusShown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextStatus_) return;
    nextStatus_ = now + kStatusInterval;
    const std::string_view directory = file.substr(0, file.rfind('/') + 1);
    console_.status(report::scanStatusText(counts_, directory, console_.out().utf8()));
  }

  Modes modes_;
  output::Console console_;
  saveset::Input input_;
  saveset::Decoder decoder_;
  int status_ = EXIT_SUCCESS;
  ScanOptions options_;
  report::ScanCounts counts_;
  output::Recording held_;
  Progress progress_;
  bool progressWanted_;
  bool scanning_ = false;
  bool statusShown_ = false;
  std::chrono::steady_clock::time_point nextStatus_;
};

}  // namespace

int runBckinfo(int argc, char* argv[]) {
  const CommandLine line = readCommandLine(argc, argv);
  const std::string_view program = programName(argc > 0 ? argv[0] : nullptr);
  switch (line.outcome) {
    case CommandLine::Outcome::Help: return writeOnly(helpText(program));
    case CommandLine::Outcome::Version: return writeOnly(kVersionLines);
    case CommandLine::Outcome::Fault:
      // Nothing is opened.
      output::Console(platform::kStandardOutput, platform::kStandardError).messageText(line.fault + usageText(program));
      return EXIT_FAILURE;
    case CommandLine::Outcome::Run: break;
  }
  const Options& options = line.options;
  const Modes modes{.quiet = options.quiet,
                    .verbose = options.verbose,
                    .json = options.json,
                    .list = options.list,
                    .check = options.check,
                    .repairDir = options.repairDir};
  const ScanOptions scanOptions{.recursive = options.recursive, .oneFileSystem = options.oneFileSystem};
  const bool progress = options.progress;

  Run run(modes, progress);
  if (!modes.quiet && !modes.json) {
    output::Writer& out = run.console().out();
    out.text(kBannerText);
    out.text(", ");
    out.text(kVersionText);
    out.character('\n');
    out.flushIfTerminal();
  }
  const std::span<char* const> operands = platform::expandedOperands(line.operands);
  if (operands.empty()) {
    run.console().messageText(kInsufficientArguments);
    run.console().messageText(usageText(program));
    return run.finish(EXIT_FAILURE);
  }

  if (scanOptions.recursive) {
    run.scan(operands, scanOptions);
  } else {
    run.reportOperands(operands, !modes.quiet && !modes.json && operands.size() > 1);
  }
  return run.finish();
}

}  // namespace bckinfo::cli
