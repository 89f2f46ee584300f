#include "cli/driver.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "output/console.h"
#include "report/text_report.h"
#include "saveset/decode.h"
#include "saveset/input.h"
#include "version.h"

namespace bckinfo::cli {
namespace {

constexpr std::string_view kBannerText = "Backup summary from OpenVMS backup savesets";
constexpr std::string_view kVersionText = BCKINFO_VERSION_TEXT;
constexpr std::string_view kInsufficientArguments = "-e-insarg, insufficient arguments.\n";
constexpr char kOptionLetters[] = "qv";

struct Modes {
  bool quiet = false;    // no banner, no name headers
  bool verbose = false;  // the field-by-field dumps
};

std::string usageText(const char* programName) {
  // A program can be started with an empty argument vector.
  std::string usage = "usage: ";
  usage += programName != nullptr ? programName : "bckinfo";
  usage +=
      " [OPTION]... VMS_BACKUP_SAVESET...\n"
      "       -q     quiet: no headers\n"
      "       -v     verbose\n";
  return usage;
}

class Run {
 public:
  explicit Run(Modes modes) : modes_(modes), console_(STDOUT_FILENO, STDERR_FILENO) {}

  output::Console& console() { return console_; }

  // Everything about one operand. One that cannot be opened, or whose
  // start cannot be read whole, makes the exit status 1; the run goes on.
  void reportOperand(const char* operand, bool nameHeader) {
    if (int error = input_.open(operand); error != 0) {
      console_.message(operand, std::strerror(error));
      status_ = EXIT_FAILURE;
      return;
    }
    output::Writer& out = console_.out();
    if (nameHeader) {
      out.fileName(operand);
      out.text(":\n");
    }
    // Reading may wait on a terminal or a pipe: show what is written so far.
    out.flushIfTerminal();
    const saveset::Saveset saveset = decoder_.decode(input_);
    report::writeTextReport(console_, saveset, modes_.verbose);
    out.flushIfTerminal();
    input_.close();
    if (saveset.fault) {
      status_ = EXIT_FAILURE;
    }
  }

  // Standard output is written unchecked; whether all of it arrived is
  // found out once, at the end of the run.
  int finish(int status) {
    console_.out().flush();
    if (int error = console_.out().error(); error != 0) {
      console_.message("write error", std::strerror(error));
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
  for (int option; (option = nextOption(argc, argv, kOptionLetters)) != kEndOfOptions;) {
    if (option == 'q') {
      modes = {.quiet = true, .verbose = false};
    } else if (option == 'v') {
      modes = {.quiet = false, .verbose = true};
    } else {
      // The scanner has said what was wrong; nothing is opened.
      output::Console(STDOUT_FILENO, STDERR_FILENO).messageText(usageText(argv[0]));
      return EXIT_FAILURE;
    }
  }

  Run run(modes);
  if (!modes.quiet) {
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

  const bool nameHeaders = !modes.quiet && optionIndex + 1 < argc;
  for (int i = optionIndex; i < argc; ++i) {
    run.reportOperand(argv[i], nameHeaders);
  }
  return run.finish();
}

}  // namespace bckinfo::cli
