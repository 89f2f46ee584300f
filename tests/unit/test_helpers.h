#pragma once

// Shared by the unit tests: capturing what a call prints, and reading a
// saveset held in memory through the real reader.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "cli/modes.h"
#include "cli/print.h"
#include "saveset/backup_summary.h"
#include "saveset/input.h"
#include "saveset_builder.h"

namespace bckinfo::testing {

inline std::string printedBy(const std::function<void()>& action) {
  flushPrinted();  // nothing printed before belongs to this capture
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  action();
  flushPrinted();
  return ::testing::internal::GetCapturedStdout();
}

// Every unit test starts with the dumps off and leaves them off.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { cli::verboseMode = 0; }
  void TearDown() override { cli::verboseMode = 0; }
};

// Reads bytes as the driver would, up to and including the backup summary
// record. The bytes must outlive what the reader captured.
inline bool readSummaryFrom(const ByteVector& bytes) {
  saveset::SavesetStream stream;
  saveset::openMemorySaveset(stream, bytes);
  return saveset::readBackupSummary(stream);
}

}  // namespace bckinfo::testing
