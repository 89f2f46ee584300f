#include "cli/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/diagnostics.h"
#include "cli/modes.h"
#include "cli/options.h"
#include "cli/print.h"
#include "report/saveset_summary.h"
#include "report/volume_attributes.h"
#include "saveset/backup_summary.h"
#include "saveset/reader.h"
#include "saveset/volume_summary.h"
#include "version.h"

namespace bckinfo::cli {

int quietMode = 0;
int verboseMode = 0;

namespace {

constexpr const char kBannerText[] = "Backup summary from OpenVMS backup savesets";
constexpr const char kVersionText[] = BCKINFO_VERSION_TEXT;
constexpr const char kBannerFormat[] = "%s, %s\n";
constexpr const char kNameHeaderFormat[] = "%s:\n";
constexpr const char kUsageFormat[] =
    "usage: %s [OPTION]... VMS_BACKUP_SAVESET...\n"
    "       -q     quiet: no headers\n"
    "       -v     verbose\n";
constexpr const char kInsufficientArguments[] = "-e-insarg, insufficient arguments.\n";
constexpr const char kNotRecognised[] = "-w-notrec, not recognized as an OpenVMS backup saveset\n";
constexpr const char kOptionLetters[] = "qv";

void printUsage(const char* programName) {
  // A program can be started with an empty argument vector.
  std::fprintf(diagnosticStream(), kUsageFormat, programName != nullptr ? programName : "bckinfo");
}

// Standard output is written unchecked; whether all of it arrived is found
// out once, at the end of the run.
int finishRun(int status) {
  if (int error = flushStandardOutput(); error != 0) {
    writePerror("write error", error);
    return EXIT_FAILURE;
  }
  return status;
}

[[noreturn]] void exitAfterShortRead() { std::exit(finishRun(EXIT_FAILURE)); }

}  // namespace

void summariseSaveset(saveset::SavesetStream& stream) {
  if (!saveset::readBackupSummary(stream)) {
    std::fputs(kNotRecognised, diagnosticStream());
    return;
  }
  // The summary refers into the record buffer, which the volume summary
  // record overwrites: print it first.
  report::printSavesetSummary();
  if (saveset::backupSummary().NVOLS && saveset::readVolumeSummary(stream)) {
    report::printVolumeAttributes();
  }
}

int runBckinfo(int argc, char* argv[]) {
  saveset::setFatalReadExit(exitAfterShortRead);

  for (int option; (option = nextOption(argc, argv, kOptionLetters)) != kEndOfOptions;) {
    if (option == 'q') {
      quietMode = 1;
      verboseMode = 0;
    } else if (option == 'v') {
      quietMode = 0;
      verboseMode = 1;
    } else {
      printUsage(argv[0]);
      return finishRun(EXIT_FAILURE);
    }
  }

  if (!quietMode) {
    print<kBannerFormat>(kBannerText, kVersionText);
  }
  if (optionIndex >= argc) {
    std::fputs(kInsufficientArguments, diagnosticStream());
    printUsage(argv[0]);
    return finishRun(EXIT_FAILURE);
  }

  int status = EXIT_SUCCESS;
  const bool nameHeaders = !quietMode && optionIndex + 1 < argc;
  for (int i = optionIndex; i < argc; ++i) {
    const char* operand = argv[i];
    saveset::SavesetStream stream;
    if (!saveset::openSaveset(stream, operand)) {
      writePerror(operand, errno);
      status = EXIT_FAILURE;
      continue;
    }
    if (nameHeaders) {
      print<kNameHeaderFormat>(operand);
    }
    summariseSaveset(stream);
    saveset::closeSaveset(stream);
  }
  return finishRun(status);
}

}  // namespace bckinfo::cli
