#pragma once

// The report of an operand that is an archive or a compressed stream:
// every member that is a saveset or a tape image reported as its file
// would be, under a name header that names the member; archives inside
// it opened too, to four deep.

#include <optional>

#include "cli/operand_report.h"
#include "container/magic.h"
#include "output/console.h"
#include "saveset/input.h"

namespace bckinfo::cli {

// Writes the report of the container that context.input holds, known by
// its first bytes as kind; context.nameHeader: the operand's name goes
// before a compressed stream's one file, which is reported as the operand.
// Returns whether everything in it was read whole, or nothing when the
// bytes only began like a container (nothing was written then).
std::optional<Reported> reportContainer(const ReportContext& context, container::Recognised kind);

}  // namespace bckinfo::cli
