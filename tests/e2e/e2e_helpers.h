#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "sample_savesets.h"
#include "version.h"

namespace bckinfo::testing {

inline const std::string kBanner = "Backup summary from OpenVMS backup savesets, " BCKINFO_VERSION_TEXT "\n";
inline const std::string kUsage =
    "usage: bckinfo [OPTION]... VMS_BACKUP_SAVESET...\n"
    "       -q     quiet: no headers\n"
    "       -v     verbose\n"
    "Try 'bckinfo --help' for more information.\n";
// The warning for an operand that is not a saveset, as it names the operand.
inline std::string notRecognised(const std::string& operand) {
  return operand + ": -w-notrec, not recognized as an OpenVMS backup saveset\n";
}

// For a check of what a Windows program run through Wine cannot have: a
// pseudo-terminal is no console, a name holds no control character, Wine
// takes a closed descriptor 0 for its own files, and there is no
// descriptor limit to set.
#define SKIP_FOR_WINDOWS(why) \
  if (testingWindowsProgram()) GTEST_SKIP() << "not for a Windows program: " << why

// For a check of archives and compressed files, which a binary built
// without libarchive does not read.
#define SKIP_WITHOUT_CONTAINERS() \
  if (testingProgramWithoutContainers()) GTEST_SKIP() << "the binary under test reads no containers"

// Compares the whole of both streams and the status: nothing else printed.
inline void expectRun(const RunResult& got, const std::string& out, const std::string& err, int status) {
  EXPECT_EQ(got.out, out);
  EXPECT_EQ(got.err, err);
  EXPECT_EQ(got.status, status);
}
inline void expectRun(const RunResult& got, const RunResult& expected) {
  expectRun(got, expected.out, expected.err, expected.status);
}

// A saveset whose summary holds only a save-set name; its summary is
// "Save set:          NAME\n\n".
inline ByteVector namedSaveset(const std::string& name) { return savesetWith({textItem(backup::SSNAME, name)}); }
inline std::string namedSummary(const std::string& name) { return "Save set:          " + name + "\n\n"; }

}  // namespace bckinfo::testing
