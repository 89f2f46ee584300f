#pragma once

// Runs the built bckinfo binary as a user would: an argument vector, a
// standard input, and standard output and standard error captured apart
// (or together, or into a device), with the exit status.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "saveset_builder.h"

namespace bckinfo::testing {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status; 128 + signal number when killed
};

enum class StandardInput { Empty, File, Pipe, Closed };
// BrokenPipe: a pipe whose reader has gone, with SIGPIPE ignored, so that
// writing fails with EPIPE.
enum class StandardOutput { Separate, Combined, DevFull, BrokenPipe };

struct RunOptions {
  StandardInput input = StandardInput::Empty;
  ByteVector inputBytes{};      // for File and Pipe
  off_t inputOffset = 0;        // File: where standard input is left, as by a command run before on it
  StandardOutput output = StandardOutput::Separate;
  int openFileLimit = 0;        // RLIMIT_NOFILE for the run, when not 0
  std::vector<std::string> environment{};  // NAME=VALUE added to the run's environment
  // Called once the program has started, before waiting for it: to change
  // files while it waits on a FIFO, say.
  std::function<void()> whileRunning{};
};

// A fresh folder for one test's files; removed when the object goes.
struct ScratchFolder {
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  // Writes name inside the folder and returns its path.
  std::string write(const std::string& name, const ByteVector& bytes) const;
  // Writes the file at path.
  static void writeAt(const std::string& path, const ByteVector& bytes);
  std::string path;
};

// Runs the binary with args (argv[0] is "bckinfo") in folder's directory.
RunResult runBckinfo(const ScratchFolder& folder, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// Bytes the process read from its standard input pipe (Pipe input only);
// filled by the last run.
std::size_t lastPipeBytesConsumed();

std::string readFile(const std::string& path);

}  // namespace bckinfo::testing
