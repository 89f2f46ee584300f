/*
 * Builds the wording of a scan's totals and of the status lines for scans and long reads. The
 * helpers turn counts, sizes and seconds into short texts, and the public functions string them
 * together. Only the totals are written out; the status texts are returned for the caller to show.
 */
#include "report/scan_report.h"

#include <cstdio>
#include <iterator>

#include "output/terminal.h"

namespace bckinfo::report {
namespace {

// Only a count of 1 takes the singular, so 0 reads "0 files".
std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Bytes in binary units, one decimal from KiB on: "512 B", "1.5 KiB".
std::string sized(double bytes) {
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes < 1024) return std::to_string(static_cast<unsigned>(bytes)) + " B";
  std::size_t unit = 0;
  // The limit is 1023.95 because "%.1f" would round anything from there up to "1024.0": 1048575
  // bytes are 1023.999 KiB and come out as "1.0 MiB". The test on unit stops at the last entry, so
  // larger values stay in EiB.
  for (bytes /= 1024; bytes >= 1023.95 && unit + 1 < std::size(kUnits); bytes /= 1024) ++unit;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", bytes, kUnits[unit]);
  return text;
}

// "45 s", "12 min 5 s", "3 h 20 min".
std::string duration(std::uint64_t seconds) {
  // Remainders are cut off, not rounded: 7199 seconds give "1 h 59 min".
  if (seconds < 60) return std::to_string(seconds) + " s";
  if (seconds < 3600) return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
  return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min";
}

}  // namespace

void writeScanTotals(output::Writer& out, const ScanCounts& counts, bool checked) {
  std::string line = "Totals: " + counted(counts.examined, "file", "files") + " examined, " +
                     counted(counts.savesets, "saveset", "savesets") + " found";
  if (checked) {
    line += " (" + std::to_string(counts.damaged) + " damaged, " + std::to_string(counts.cut) + " cut)";
  }
  line += ", " + counted(counts.tapes, "tape image", "tape images") + ", " +
          counted(counts.archives, "archive", "archives") + ", " + counted(counts.errors, "error", "errors") + "\n";
  out.text(line);
}

std::string scanStatusText(const ScanCounts& counts, std::string_view directory, bool utf8) {
  return "Scanning: " + counted(counts.examined, "file", "files") + ", " +
         counted(counts.savesets, "saveset", "savesets") + ", " + counted(counts.errors, "error", "errors") + ": " +
         output::escapeFileName(directory, utf8);
}

std::string bytesStatusText(std::uint64_t done, std::optional<std::uint64_t> size, double bytesPerSecond) {
  std::string line = "Read " + sized(static_cast<double>(done));
  if (size) {
    line += " of " + sized(static_cast<double>(*size));
    // A size of 0 would divide by zero, and a read past the stated size would show more than 100%,
    // so both leave the percentage out. 300 of 1000 bytes give "(30%)".
    if (*size > 0 && done <= *size) line += " (" + std::to_string(done * 100 / *size) + "%)";
  }
  line += ", " + sized(bytesPerSecond) + "/s";
  // Needs a rate of at least 1, which keeps the quotient finite, and done no larger than size, as
  // the unsigned difference would wrap otherwise. With 700 bytes to go at 100 a second it says "7
  // s left".
  if (size && bytesPerSecond >= 1 && done <= *size) {
    line += ", " + duration(static_cast<std::uint64_t>(static_cast<double>(*size - done) / bytesPerSecond)) + " left";
  }
  return line;
}

}  // namespace bckinfo::report
