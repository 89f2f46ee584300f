#pragma once

// What the reports say of a tape image beside its savesets: the name
// header of each data file, and with -v its labels and tape marks; the
// walk's faults, in text and in JSON.

#include <optional>
#include <string>
#include <string_view>

#include "output/console.h"
#include "output/writer.h"
#include "tape/tape.h"

namespace bckinfo::report {

// "OPERAND, file N (NAME):" before a data file's report.
void writeTapeFileHeader(output::Writer& out, std::string_view operand, const tape::DataFile& file);

// After the summary of a saveset whose first block the drive read with an
// error.
void writeBadRecordNote(output::Writer& out);

// Everything but a data file: with verbose, marks, gaps, labels and the
// end; always, the faults and an EOF1 block count that is not the one
// counted, on standard error. Returns false for a fault.
bool writeTapeEvent(output::Console& console, std::string_view operand, const tape::TapeEvent& event, bool verbose);

// The text of a fault, for the text report and JSON alike.
std::string tapeFaultText(const tape::TapeEvent& event);

// Of an EOF1 label whose block count is not the records counted before
// it, what is wrong; nothing for any other event.
std::optional<std::string> blockCountWarning(const tape::TapeEvent& event);

// What is said of a tape image that holds no data file.
inline constexpr std::string_view kTapeWithoutSaveset = "tape image holds no saveset";

}  // namespace bckinfo::report
