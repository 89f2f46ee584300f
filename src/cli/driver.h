#pragma once

#include "saveset/input.h"

namespace bckinfo::cli {

// The whole run: options, banner, one operand after another. Returns the
// exit status.
int runBckinfo(int argc, char* argv[]);

// Everything the program prints about one opened saveset: the summary, or
// the not-recognised warning, and for an image save the volume section.
void summariseSaveset(saveset::SavesetStream& stream);

}  // namespace bckinfo::cli
