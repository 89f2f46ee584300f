#pragma once

namespace bckinfo::report {

// The summary of the saveset read last: its block header and backup summary.
void printSavesetSummary();

}  // namespace bckinfo::report
