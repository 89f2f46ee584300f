#pragma once

// The text report of one saveset: the -v dumps, the saveset summary, the
// volume attributes section, and at the end the message for a saveset that
// could not be read whole or was not recognised. Everything is written from
// the decoded values, in the order the saveset holds them.

#include <string_view>

#include "output/console.h"
#include "output/writer.h"
#include "saveset/decode.h"
#include "saveset/records.h"
#include "saveset/summary.h"

namespace bckinfo::report {

// The warning for an operand that is not a saveset, after its name.
inline constexpr std::string_view kNotRecognised = "-w-notrec, not recognized as an OpenVMS backup saveset";

// The summary: who wrote the saveset, when, where and how.
void printSavesetSummary(output::Writer& out, const saveset::BlockHeader& block,
                         const saveset::BackupSummary& summary);

// The "Volume attributes" section of an image save.
void printVolumeAttributes(output::Writer& out, const saveset::VolumeSummary& volume);

// One protection line's categories: for System, Owner, Group and World in
// turn, the label and each letter whose deny bit (4 * category + letter) is
// clear.
void printProtection(output::Writer& out, std::uint16_t mask, std::string_view letters);

// With --check, the verdict line of what holds no saveset (a file that is
// none, a tape image or archive with none in it): it fails the check.
void writeNoSavesetCheck(output::Writer& out);

// Everything the text report says of one opened operand, or of one saveset
// on it (a tape image); its messages begin with the operand's name.
void writeTextReport(output::Console& console, std::string_view operand, const saveset::Saveset& saveset,
                     bool verbose);

}  // namespace bckinfo::report
