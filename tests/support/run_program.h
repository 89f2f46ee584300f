#pragma once

// Runs the built bckinfo binary as a user would: an argument vector, a
// standard input, and standard output and standard error captured apart
// (or together, or into a device), with the exit status.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "saveset_builder.h"
#include "scratch_folder.h"

namespace bckinfo::testing {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status; 128 + signal number when killed
  long peakKiB = 0;  // the run's peak resident memory (ru_maxrss)
};

enum class StandardInput { Empty, File, Pipe, Closed };
// BrokenPipe: a pipe whose reader has gone, with SIGPIPE ignored, so that
// writing fails with EPIPE. DevNull: standard output discarded, standard
// error captured.
enum class StandardOutput { Separate, Combined, DevFull, BrokenPipe, DevNull };

struct RunOptions {
  StandardInput input = StandardInput::Empty;
  ByteVector inputBytes{};      // for File and Pipe
  off_t inputOffset = 0;        // File: where standard input is left, as by a command run before on it
  StandardOutput output = StandardOutput::Separate;
  int openFileLimit = 0;        // RLIMIT_NOFILE for the run, when not 0
  std::vector<std::string> environment{};  // NAME=VALUE added to the run's environment
  int inheritedOpenUpTo = 0;    // when not 0: descriptors 3 to this one are open (on /dev/null) in the run
  long addressSpaceLimit = 0;   // RLIMIT_AS for the run in bytes, when not 0
  int timeoutSeconds = 120;     // then the run is killed (status 128 + SIGKILL)
  // Called once the program has started, before waiting for it: to change
  // files while it waits on a FIFO, say.
  std::function<void()> whileRunning{};
};

// How the binary under test is started: the file to execute and its whole
// argument vector, args after the program's name. It is the one built
// here, or BCKINFO_TEST_BINARY from the environment (a cross-built one),
// started through BCKINFO_TEST_RUNNER when that is set: an emulator and
// its options, separated by spaces (qemu-aarch64-static -0 bckinfo, wine).
struct ProgramCommand {
  std::string file;
  std::vector<std::string> words;
  std::vector<char*> argv();  // into words; ends with a null pointer
};
ProgramCommand programCommand(const std::vector<std::string>& args);

// Whether the binary under test is a Windows program, run through Wine:
// it has no FIFOs, terminals or descriptor limits of the POSIX kind.
bool testingWindowsProgram();
// Whether the binary under test was built without libarchive: it reads no
// archive or compressed file. BCKINFO_TEST_CONTAINERS=on or off says so
// (the cross test presets say on); unset, the binary built here reads them
// when the tests were built with libarchive, and another binary's --help
// tells.
bool testingProgramWithoutContainers();

// Runs the binary with args (argv[0] is "bckinfo") in folder's directory.
RunResult runBckinfo(const ScratchFolder& folder, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// Bytes the process read from its standard input pipe (Pipe input only);
// filled by the last run.
std::size_t lastPipeBytesConsumed();

std::string readFile(const std::string& path);

}  // namespace bckinfo::testing
