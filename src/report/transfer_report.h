#pragma once

// What the report says of a saveset damaged by a transfer: the message in
// the OpenVMS form that names what happened and what to do, and the
// "transfer" member of its JSON object.

#include <cstdint>
#include <string>

#include "output/json.h"
#include "transfer/forms.h"

namespace bckinfo::report {

// "-w-ascii, damaged by a text-mode transfer: ..." and the like, for after
// the operand's name.
std::string transferMessage(const transfer::Diagnosis& found);

// "-w-undecided, block N left undecided: ...", one for each block of a
// text-mode copy whose own CR LF pairs could not be told.
std::string undecidedMessage(const transfer::UndecidedBlock& block,
                             transfer::Form form = transfer::Form::BareLfToCrLf);

void writeJsonTransfer(output::Json& json, const transfer::Diagnosis& found);

// The transfer member of a saveset whose check found a copy's padding
// after its closing redundancy block: count bytes, all pad.
void writeJsonPadding(output::Json& json, std::uint64_t count, std::uint8_t pad);

}  // namespace bckinfo::report
