#pragma once

namespace bckinfo::cli {

// Set by the options; -q and -v each set one and clear the other, so the
// last one given wins. The driver alone reads quietMode; the saveset reader
// tests verboseMode for its field-by-field dumps.
extern int quietMode;
extern int verboseMode;

}  // namespace bckinfo::cli
