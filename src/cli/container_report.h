#pragma once

// The report of an operand that is an archive or a compressed stream:
// every member that is a saveset or a tape image reported as its file
// would be, under a name header that names the member; archives inside
// it opened too, to four deep.

#include <optional>

#include "cli/operand_report.h"
#include "output/console.h"
#include "saveset/input.h"

namespace bckinfo::cli {

// Writes the report of the container that input holds, if it holds one;
// nameHeader: the operand's name goes before a compressed stream's one
// file, which is reported as the operand. Returns whether everything in it
// was read whole, or nothing when the bytes are no container (nothing was
// written then).
std::optional<Reported> reportContainer(output::Console& console, saveset::Input& input, Modes modes,
                                    const char* operand, bool nameHeader);

}  // namespace bckinfo::cli
