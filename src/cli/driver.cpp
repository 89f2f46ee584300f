#include "cli/driver.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "cli/operand_report.h"
#include "cli/options.h"
#include "cli/read_ahead.h"
#include "report/json_report.h"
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
constexpr char kOptionLetters[] = "hjlqv";


// A program can be started with an empty argument vector.
const char* programName(const char* argv0) { return argv0 != nullptr ? argv0 : "bckinfo"; }

std::string usageLine(const char* argv0) {
  return std::string("usage: ") + programName(argv0) + " [OPTION]... VMS_BACKUP_SAVESET...\n";
}

std::string usageText(const char* argv0) {
  std::string usage = usageLine(argv0);
  usage +=
      "       -q     quiet: no headers\n"
      "       -v     verbose\n"
      "Try '";
  usage += programName(argv0);
  usage += " --help' for more information.\n";
  return usage;
}

std::string helpText(const char* argv0) {
  std::string help = usageLine(argv0);
  help +=
      "Summarise OpenVMS BACKUP savesets: the save-set name, who wrote it and when,\n"
      "the command, system and BACKUP version, node, drive, block and group sizes,\n"
      "and for an image save the saved volume's attributes. \"-\" reads standard input.\n"
      "A tape image (SIMH or E11 .tap) gets a summary for every saveset on it,\n"
#ifdef BCKINFO_HAVE_ARCHIVE
      "and so does an archive (zip, tar, cpio, ISO 9660; gzip, bzip2, xz, zstd).\n"
#else
      "but archives and compressed files are not read: this build has no libarchive.\n"
#endif
      "\n"
      "  -q          quiet: no banner, no file name before each summary\n"
      "  -v          verbose: dump every field of the headers and each attribute\n"
      "  -j, --json  JSON Lines: one object for each operand, nothing else;\n"
      "              with -v, every attribute too\n"
      "  -l, --list  list every file of each saveset (with -v, their details)\n"
      "  --check     read every block and verify its checksums; a damaged or\n"
      "              cut saveset makes the exit status 1\n"
      "  -h, --help  show this help and exit\n"
      "  --version   show the version and exit\n"
      "\n"
      "The last of -q and -v wins. Exit status: 0 when every operand could be\n"
      "opened and read (and, with -l or --check, was whole), 1 otherwise.\n"
      "See bckinfo(1).\n";
  return help;
}

// Where this build's licence text is: the Debian package's copyright file,
// the LICENSE file of the Windows zip, or for the others the sources'.
constexpr std::string_view kVersionLines = "bckinfo " BCKINFO_VERSION "\n" BCKINFO_LICENCE_LINE "\n";

// A long option before the operands: --help, --version, or an error.
// Each ends the run; returns its exit status.
int longOption(const char* word, const char* argv0) {
  output::Console console(platform::kStandardOutput, platform::kStandardError);
  const std::string_view option = word;
  if (option == "--help" || option == "--version") {
    console.out().text(option == "--help" ? helpText(argv0) : std::string(kVersionLines));
    console.out().flush();
    if (int error = console.out().error(); error != 0) {
      output::writeMessage("write error", std::strerror(error));
      return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
  }
  console.messageText(std::string(programName(argv0)) + ": unrecognized option '" + std::string(option) + "'\n" +
                      usageText(argv0));
  return EXIT_FAILURE;
}

class Run {
 public:
  explicit Run(Modes modes) : modes_(modes), console_(platform::kStandardOutput, platform::kStandardError) {}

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
                      return reportOpened(console, input, decoder, modes, operand, nameHeaders);
                    });
    for (std::size_t i = 0; i < operands.size(); ++i) {
      const ReadAhead::Reported reported = ahead.take(i);
      if (reported.recording != nullptr) {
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
      if (modes_.json) {
        report::writeJsonOpenError(console_.out(), operand, error, modes_.verbose);
        console_.out().flushIfTerminal();
      } else {
        console_.message(operand, std::strerror(error));
      }
      status_ = EXIT_FAILURE;
      return;
    }
    if (!reportOpened(console_, input_, decoder_, modes_, operand, nameHeader).whole) {
      status_ = EXIT_FAILURE;
    }
  }

  // Standard output is written unchecked until an operand is done; the
  // first write that failed ends the run, with this message.
  int finish(int status) {
    console_.out().flush();
    if (int error = console_.out().error(); error != 0) {
      output::writeMessage("write error", std::strerror(error));
      return EXIT_FAILURE;
    }
    return status;
  }
  int finish() { return finish(status_); }

 private:
  Modes modes_;
  output::Console console_;
  saveset::Input input_;
  saveset::Decoder decoder_;
  int status_ = EXIT_SUCCESS;
};

}  // namespace

int runBckinfo(int argc, char* argv[]) {
  Modes modes;
  for (int option;;) {
    // Long options are whole arguments; "--" alone ends the options.
    if (optionCursor == nullptr && optionIndex < argc && argv[optionIndex] != nullptr &&
        std::strncmp(argv[optionIndex], "--", 2) == 0 && argv[optionIndex][2] != '\0') {
      if (std::strcmp(argv[optionIndex], "--json") == 0 || std::strcmp(argv[optionIndex], "--list") == 0 ||
          std::strcmp(argv[optionIndex], "--check") == 0) {
        const char word = argv[optionIndex][2];
        (word == 'j' ? modes.json : word == 'l' ? modes.list : modes.check) = true;
        ++optionIndex;
        continue;
      }
      return longOption(argv[optionIndex], argv[0]);
    }
    if ((option = nextOption(argc, argv, kOptionLetters)) == kEndOfOptions) {
      break;
    }
    if (option == 'q') {
      modes.quiet = true;
      modes.verbose = false;
    } else if (option == 'v') {
      modes.quiet = false;
      modes.verbose = true;
    } else if (option == 'j') {
      modes.json = true;
    } else if (option == 'h') {
      return longOption("--help", argv[0]);
    } else if (option == 'l') {
      modes.list = true;
    } else {
      // The scanner has said what was wrong; nothing is opened.
      output::Console(platform::kStandardOutput, platform::kStandardError).messageText(usageText(argv[0]));
      return EXIT_FAILURE;
    }
  }

  Run run(modes);
  if (!modes.quiet && !modes.json) {
    output::Writer& out = run.console().out();
    out.text(kBannerText);
    out.text(", ");
    out.text(kVersionText);
    out.character('\n');
    out.flushIfTerminal();
  }
  if (optionIndex >= argc) {
    run.console().messageText(kInsufficientArguments);
    run.console().messageText(usageText(argv[0]));
    return run.finish(EXIT_FAILURE);
  }

  const bool nameHeaders = !modes.quiet && !modes.json && optionIndex + 1 < argc;
  run.reportOperands(std::span<char* const>(argv + optionIndex, static_cast<std::size_t>(argc - optionIndex)),
                     nameHeaders);
  return run.finish();
}

}  // namespace bckinfo::cli
