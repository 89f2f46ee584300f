#pragma once

// The whole run: options, banner, then each operand in turn, opened,
// decoded and reported. The run's state (the modes, the output streams,
// the input and record buffers, the exit status) lives in the run.

namespace bckinfo::cli {

// Returns the exit status.
int runBckinfo(int argc, char* argv[]);

}  // namespace bckinfo::cli
