#pragma once

// What -l and --check add to an operand's report: a line a file (with -v
// its details), the total, and the check's verdict with a line a bad
// block; in text, and as the "files" and "check" members of its JSON
// object.

#include <optional>
#include <string>

#include "output/json.h"
#include "output/writer.h"
#include "saveset/check.h"
#include "saveset/file_list.h"

namespace bckinfo::report {

// The blank line before the files.
void writeListingStart(output::Writer& out);
// "NAME  BLOCKS  CREATED", marked as a directory or as incomplete.
void writeFileLine(output::Writer& out, const saveset::FileEntry& file, bool verbose);
// "Total of N files, M blocks".
void writeListingTotal(output::Writer& out, std::uint64_t files, std::uint64_t blocks);
// "Check:  ..." and a line for each bad block.
void writeCheckLines(output::Writer& out, const saveset::CheckResult& check, const std::optional<std::string>& lastWhole);

// One element of the "files" array.
void writeJsonFile(output::Json& json, const saveset::FileEntry& file);
// The "check" member.
void writeJsonCheck(output::Json& json, const saveset::CheckResult& check, const std::optional<std::string>& lastWhole);

}  // namespace bckinfo::report
