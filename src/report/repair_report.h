#pragma once

// What --repair did with one saveset, as a plain value, and its line in
// the text report and its member in JSON.

#include <optional>
#include <string>

#include "output/json.h"
#include "output/writer.h"
#include "repair/mend.h"
#include "transfer/forms.h"

namespace bckinfo::report {

struct RepairOutcome {
  enum class Kind : std::uint8_t {
    Written,       // path holds the copy
    AlreadyThere,  // path held these bytes already: nothing written
    AlreadyWhole,  // the operand is the whole saveset: nothing written
    NotWhole,      // the saveset could not be made whole: nothing written
    WriteFailed,   // the copy could not be written: nothing left of it
  };
  Kind kind = Kind::NotWhole;
  std::string path;   // DIR/NAME; AlreadyWhole: the operand
  std::string name;   // NAME
  std::string taken;  // a name other bytes held, passed over
  std::optional<transfer::Form> undone;
  repair::MendResult mend;
  std::string why;    // NotWhole beside the mend's reason, WriteFailed: the cause

  bool kept() const { return kind == Kind::Written || kind == Kind::AlreadyThere || kind == Kind::AlreadyWhole; }
};

// Why a saveset could not be made whole, as a clause.
std::string unmendedText(const repair::MendResult& mend);
// The DCL command that gives a copy moved to OpenVMS its record attributes.
std::string vmsAttributesCommand(const RepairOutcome& outcome);

void writeRepairLines(output::Writer& out, const RepairOutcome& outcome);
void writeJsonRepair(output::Json& json, const RepairOutcome& outcome);

}  // namespace bckinfo::report
