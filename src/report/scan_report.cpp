#include "report/scan_report.h"

#include "output/terminal.h"

namespace bckinfo::report {
namespace {

std::string counted(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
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

}  // namespace bckinfo::report
