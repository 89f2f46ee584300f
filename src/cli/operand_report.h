#pragma once

// The report of one opened operand, a saveset file or a tape image of
// savesets, in text or JSON: what the run writes for it, and what the
// threads that read ahead write for it into a recording.

#include "output/console.h"
#include "saveset/decode.h"
#include "saveset/input.h"

namespace bckinfo::cli {

struct Modes {
  bool quiet = false;    // no banner, no name headers
  bool verbose = false;  // the field-by-field dumps
  bool json = false;     // one JSON object a line for each operand, nothing else
  bool list = false;     // every file of each saveset
  bool check = false;    // every block of each saveset read and verified
};

// Writes the report of operand, opened in input, to console; nameHeader:
// the operand's name goes before it. Returns whether every saveset in it
// was read whole.
bool reportOpened(output::Console& console, saveset::Input& input, saveset::Decoder& decoder, Modes modes,
                  const char* operand, bool nameHeader);

}  // namespace bckinfo::cli
