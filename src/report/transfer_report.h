#pragma once

// What the report says of a saveset damaged by a transfer: the message in
// the OpenVMS form that names what happened and what to do, and the
// "transfer" member of its JSON object.

#include <string>

#include "output/json.h"
#include "transfer/forms.h"

namespace bckinfo::report {

// "-w-ascii, damaged by a text-mode transfer: ..." and the like, for after
// the operand's name.
std::string transferMessage(const transfer::Diagnosis& found);

void writeJsonTransfer(output::Json& json, const transfer::Diagnosis& found);

}  // namespace bckinfo::report
