#pragma once

// What a scan of directory trees says of itself: the totals line at the
// end of its text output, and the status line shown on a terminal while
// it runs; and the status line of long work on one operand.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "output/writer.h"

namespace bckinfo::report {

struct ScanCounts {
  std::uint64_t examined = 0;  // files opened and read
  std::uint64_t savesets = 0;
  std::uint64_t damaged = 0;  // by the check
  std::uint64_t cut = 0;      // by the check
  std::uint64_t tapes = 0;    // tape images that held savesets
  std::uint64_t archives = 0;  // archives that held savesets
  std::uint64_t errors = 0;    // files and directories that could not be read
};

// "Totals: 3 files examined, 2 savesets found (1 damaged, 0 cut), 1 tape
// image, 0 archives, 1 error": damaged and cut only when checked.
void writeScanTotals(output::Writer& out, const ScanCounts& counts, bool checked);

// "Scanning: 1200 files, 3 savesets, 2 errors: DIR/", the directory
// escaped as a name on the terminal is.
std::string scanStatusText(const ScanCounts& counts, std::string_view directory, bool utf8);

// "Read 412.3 MiB of 1.2 GiB (34%), 850.0 MiB/s, 1 s left", or without
// a size known "Read 412.3 MiB, 850.0 MiB/s".
std::string bytesStatusText(std::uint64_t done, std::optional<std::uint64_t> size, double bytesPerSecond);

}  // namespace bckinfo::report
