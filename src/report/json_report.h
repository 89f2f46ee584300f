#pragma once

// The JSON report: one object on one line for each operand, with what was
// decoded of it and, when it could not be read whole or was not a saveset,
// why. Its keys are documented in docs/bckinfo.schema.json.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "output/json.h"

#include "output/writer.h"
#include "saveset/decode.h"
#include "tape/tape.h"
#include "transfer/forms.h"

namespace bckinfo::report {

// Where in a container (an archive or a compressed stream) a report's
// saveset lies: the container's form, the member's name (empty for the one
// file of a compressed stream), the name inside that member when it is
// an archive too, and the names deeper still, outermost first.
struct InContainer {
  std::string_view format;
  std::string_view member;
  std::string_view nestedMember;
  std::span<const std::string> deeperMembers;
};

// A stored time as its ISO 8601 text, or null when it is no date.
void writeJsonDate(output::Json& json, std::uint64_t stored);

// Members written after the others, before the object closes.
using JsonTail = std::function<void(output::Json&)>;

// The object of an opened operand, or of a saveset on a tape image or in
// a container; transfer: what a transfer did to it (the saveset is then
// what was read through its undo, or as stored when it cannot be undone).
void writeJsonReport(output::Writer& out, std::string_view operand, const saveset::Saveset& saveset, bool verbose,
                     const InContainer* in = nullptr, const JsonTail& tail = {},
                     const transfer::Diagnosis* transfer = nullptr);

// The "tape" member of a saveset's object on a tape image, with the
// warning of the EOF1 label after its data file if any: written by its
// JsonTail, last, once the records and that label have been read.
void writeJsonTapeMember(output::Json& json, const tape::DataFile& file, std::string_view warning);

// A fault of a tape image's walk, as an object of its own.
void writeJsonTapeFault(output::Writer& out, std::string_view operand, const tape::TapeEvent& fault,
                        const InContainer* in = nullptr);

// What a container's walk says beside its savesets, as an object of its
// own: a fault that ended it (status "unreadable"), or the members that are
// neither savesets nor tape images ("not_saveset", with their count), each
// with the message the text report writes.
// noSaveset: with --check, the archive held no saveset, and the note says
// so in its "check" member.
void writeJsonContainerNote(output::Writer& out, std::string_view operand, const InContainer& in,
                            std::string_view status, std::string_view label, std::string_view message,
                            std::uint64_t otherMembers = 0, bool noSaveset = false);

// The one object of a tape image that holds no data file; volume: its
// VOL1's volume identifier.
void writeJsonTapeWithoutSaveset(output::Writer& out, std::string_view operand,
                                 const std::optional<saveset::Bytes>& volume, const InContainer* in = nullptr,
                                 bool check = false);

// With --check, the "check" member of what holds no saveset.
void writeJsonNoSavesetCheck(output::Json& json);

// The object of an operand that could not be opened.
void writeJsonOpenError(output::Writer& out, std::string_view operand, int error, bool verbose);
// The object of an operand opened but not read, for the reason message
// (errno error, or none).
void writeJsonUnreadable(output::Writer& out, std::string_view operand, std::string_view message, bool verbose,
                         int error = 0);

}  // namespace bckinfo::report
