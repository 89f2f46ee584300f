#include "run_program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef BCKINFO_BINARY
#error "BCKINFO_BINARY must name the binary under test"
#endif

namespace bckinfo::testing {
namespace {

std::size_t pipeBytesConsumed = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
  }
}

}  // namespace

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "bckinfo-test-XXXXXX").string();
  check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  path = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string ScratchFolder::write(const std::string& name, const ByteVector& bytes) const {
  std::string file = path + "/" + name;
  writeAt(file, bytes);
  return file;
}

void ScratchFolder::writeAt(const std::string& file, const ByteVector& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  check(static_cast<bool>(out), "write fixture");
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t lastPipeBytesConsumed() { return pipeBytesConsumed; }

RunResult runBckinfo(const ScratchFolder& folder, const std::vector<std::string>& args,
                     const RunOptions& options) {
  const std::string outPath = folder.path + "/.stdout";
  const std::string errPath = folder.path + "/.stderr";
  const std::string inPath = folder.path + "/.stdin";
  if (options.input == StandardInput::File) {
    folder.write(".stdin", options.inputBytes);
  }
  int inputPipe[2] = {-1, -1};
  if (options.input == StandardInput::Pipe) {
    check(pipe(inputPipe) == 0, "pipe");
  }
  int outputPipe[2] = {-1, -1};
  if (options.output == StandardOutput::BrokenPipe) {
    check(pipe(outputPipe) == 0, "pipe");
    close(outputPipe[0]);
  }

  std::vector<std::string> argvStrings = {"bckinfo"};
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvStrings) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  pid_t child = fork();
  check(child >= 0, "fork");
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    if (chdir(folder.path.c_str()) != 0) _exit(126);
    int in = -1;
    switch (options.input) {
      case StandardInput::Empty: in = open("/dev/null", O_RDONLY); break;
      case StandardInput::File:
        in = open(inPath.c_str(), O_RDONLY);
        if (in >= 0 && lseek(in, options.inputOffset, SEEK_SET) != options.inputOffset) _exit(126);
        break;
      case StandardInput::Pipe: in = inputPipe[0]; close(inputPipe[1]); break;
      case StandardInput::Closed: break;
    }
    if (options.input != StandardInput::Closed && (in < 0 || dup2(in, STDIN_FILENO) < 0)) {
      _exit(126);
    }
    int out = options.output == StandardOutput::DevFull      ? open("/dev/full", O_WRONLY)
              : options.output == StandardOutput::BrokenPipe ? outputPipe[1]
                                                             : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = options.output == StandardOutput::Combined
                  ? out
                  : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(126);
    if (options.input == StandardInput::Closed) {
      close(STDIN_FILENO);  // last, so that no file opened above takes its place
    }
    // The program starts with standard input, output and error alone.
    close_range(3, ~0U, 0);
    if (options.output == StandardOutput::BrokenPipe) {
      signal(SIGPIPE, SIG_IGN);  // stays ignored across execv
    }
    if (options.openFileLimit > 0) {
      const rlimit limit{static_cast<rlim_t>(options.openFileLimit), static_cast<rlim_t>(options.openFileLimit)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    for (const std::string& variable : options.environment) {
      putenv(const_cast<char*>(variable.c_str()));
    }
    execv(BCKINFO_BINARY, argv.data());
    _exit(127);
  }

  if (options.output == StandardOutput::BrokenPipe) {
    close(outputPipe[1]);
  }
  if (options.whileRunning) {
    options.whileRunning();
  }
  pipeBytesConsumed = 0;
  std::size_t written = 0;
  if (options.input == StandardInput::Pipe) {
    // The whole input goes into the pipe at once, and the read end stays
    // open here, so what is left in the pipe afterwards tells how much the
    // program read.
    check(options.inputBytes.size() <= 1 << 20, "pipe input too large");
    fcntl(inputPipe[1], F_SETPIPE_SZ, 1 << 20);
    fcntl(inputPipe[1], F_SETFL, O_NONBLOCK);
    while (written < options.inputBytes.size()) {
      ssize_t n = ::write(inputPipe[1], options.inputBytes.data() + written,
                          options.inputBytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      check(n > 0, "fill input pipe");
      written += static_cast<std::size_t>(n);
    }
    close(inputPipe[1]);
  }

  int waitStatus = 0;
  while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  if (options.input == StandardInput::Pipe) {
    fcntl(inputPipe[0], F_SETFL, O_NONBLOCK);
    std::size_t left = 0;
    char chunk[65536];
    for (ssize_t n; (n = read(inputPipe[0], chunk, sizeof chunk)) > 0;) {
      left += static_cast<std::size_t>(n);
    }
    close(inputPipe[0]);
    pipeBytesConsumed = written - left;
  }
  RunResult result;
  result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  if (options.output == StandardOutput::Separate || options.output == StandardOutput::Combined) {
    result.out = readFile(outPath);
  }
  if (options.output != StandardOutput::Combined) {
    result.err = readFile(errPath);
  }
  return result;
}

}  // namespace bckinfo::testing
