/*
 * Runs the program under test in a child process and collects its exit status, output and peak
 * memory. programCommand builds the command line from the environment and the arguments, and
 * runBckinfo sets up pipes, forks, arranges descriptors and limits in the child, then feeds input
 * and waits under a watchdog. Output goes through files in the scratch folder, so the parent need
 * not drain it while the child runs. The count of piped input read is kept in one variable that
 * each run overwrites, so it has to be fetched before the next run.
 */
#include "run_program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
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

// Adds the text of errno, so it must directly follow the system call it tests.
void check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
  }
}

}  // namespace

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t lastPipeBytesConsumed() { return pipeBytesConsumed; }

namespace {

// A variable that is set but empty counts as unset.
std::string environmentOr(const char* name, const std::string& otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : otherwise;
}

}  // namespace

// The pointers lead into words, so the command must outlive them and its words must stay
// unchanged. execvp needs the null at the end.
std::vector<char*> ProgramCommand::argv() {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

ProgramCommand programCommand(const std::vector<std::string>& args) {
  const std::string binary = environmentOr("BCKINFO_TEST_BINARY", BCKINFO_BINARY);
  ProgramCommand command;
  // The runner is split at blanks, while the binary's path stays one word. A runner "a b" with the
  // argument -l gives a, b, the path, -l, and a is the file executed; without a runner the program
  // sees "bckinfo" as its own name.
  std::istringstream runner(environmentOr("BCKINFO_TEST_RUNNER", ""));
  for (std::string word; runner >> word;) command.words.push_back(word);
  if (command.words.empty()) {
    command.file = binary;
    command.words.push_back("bckinfo");
  } else {
    command.file = command.words.front();
    command.words.push_back(binary);
  }
  command.words.insert(command.words.end(), args.begin(), args.end());
  return command;
}

bool testingWindowsProgram() { return environmentOr("BCKINFO_TEST_BINARY", BCKINFO_BINARY).ends_with(".exe"); }

// An explicit on or off wins, then the build setting if no other binary is named. Otherwise the
// program is run once with --help and the answer kept; that run also overwrites the count of piped
// bytes.
bool testingProgramWithoutContainers() {
  const std::string said = environmentOr("BCKINFO_TEST_CONTAINERS", "");
  if (said == "on" || said == "off") return said == "off";
  if (std::getenv("BCKINFO_TEST_BINARY") == nullptr) {
#ifdef BCKINFO_HAVE_ARCHIVE
    return false;
#else
    return true;
#endif
  }
  // Another binary, not said: its help tells whether it reads archives.
  static const bool without = [] {
    const ScratchFolder folder;
    return runBckinfo(folder, {"--help"}).out.find("and so does an archive") == std::string::npos;
  }();
  return without;
}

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
    // With the only read end closed before the fork, the program's writes to this pipe find no
    // reader.
    close(outputPipe[0]);
  }

  // Built before the fork, since allocating memory in the child could hang on a lock that another
  // thread held.
  ProgramCommand command = programCommand(args);
  std::vector<char*> argv = command.argv();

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
        // The offset belongs to the open file and survives dup2, so the program starts reading
        // there.
        if (in >= 0 && lseek(in, options.inputOffset, SEEK_SET) != options.inputOffset) _exit(126);
        break;
      case StandardInput::Pipe: in = inputPipe[0]; close(inputPipe[1]); break;
      case StandardInput::Closed: break;
    }
    if (options.input != StandardInput::Closed && (in < 0 || dup2(in, STDIN_FILENO) < 0)) {
      _exit(126);
    }
    int out = options.output == StandardOutput::DevFull      ? open("/dev/full", O_WRONLY)
              : options.output == StandardOutput::DevNull    ? open("/dev/null", O_WRONLY)
              : options.output == StandardOutput::BrokenPipe ? outputPipe[1]
                                                             : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Combined uses the same open file for both streams, so they share one position and do not
    // overwrite each other.
    int err = options.output == StandardOutput::Combined
                  ? out
                  : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) _exit(126);
    if (options.input == StandardInput::Closed) {
      close(STDIN_FILENO);  // last, so that no file opened above takes its place
    }
    // The program starts with standard input, output and error alone, or
    // with the descriptors asked for.
    close_range(3, ~0U, 0);
    for (int fd = 3; fd <= options.inheritedOpenUpTo; ++fd) {
      const int null = open("/dev/null", O_RDONLY);
      // open returns the lowest free descriptor, normally fd itself. With standard input closed it
      // returns 0, which is copied to fd and closed again so that 0 stays free.
      if (null != fd && (dup2(null, fd) < 0 || close(null) != 0)) _exit(126);
    }
    if (options.output == StandardOutput::BrokenPipe) {
      // With the signal ignored, a write to the broken pipe returns an error instead of killing
      // the program.
      signal(SIGPIPE, SIG_IGN);  // stays ignored across execv
    }
    // Set after the inherited descriptors are opened: a low limit would make those opens fail, but
    // does not close what is already open.
    if (options.openFileLimit > 0) {
      const rlimit limit{static_cast<rlim_t>(options.openFileLimit), static_cast<rlim_t>(options.openFileLimit)};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    }
    if (options.addressSpaceLimit > 0) {
      const rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit), static_cast<rlim_t>(options.addressSpaceLimit)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    for (const std::string& variable : options.environment) {
      putenv(const_cast<char*>(variable.c_str()));
    }
    execvp(command.file.c_str(), argv.data());
    // Reached only if execvp fails. 127 then stands for a program that could not be started, and
    // 126 above for a failed setup step.
    _exit(127);
  }

  if (options.output == StandardOutput::BrokenPipe) {
    close(outputPipe[1]);
  }
  // Runs before any piped input is written and before the watchdog starts, so the callback must
  // not wait for the program to take that input, and its time is not counted in the timeout.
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
    // A pipe that is full makes the write fail and check throw, where a blocking write could wait
    // forever.
    fcntl(inputPipe[1], F_SETFL, O_NONBLOCK);
    while (written < options.inputBytes.size()) {
      ssize_t n = ::write(inputPipe[1], options.inputBytes.data() + written,
                          options.inputBytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      check(n > 0, "fill input pipe");
      written += static_cast<std::size_t>(n);
    }
    // Closing the last write end lets the program see the end of its input.
    close(inputPipe[1]);
  }

  int waitStatus = 0;
  rusage usage{};
  {
    // A run that hangs is killed, and the test fails on its status.
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread watchdog([&] {
      std::unique_lock held(lock);
      // The predicate covers a child that ends before the watchdog starts to wait: done is already
      // true, so a missed notification does no harm.
      if (!ended.wait_for(held, std::chrono::seconds(options.timeoutSeconds), [&] { return done; })) {
        kill(child, SIGKILL);
      }
    });
    // wait4 also fills in the resource use of this child, from which the peak memory is taken.
    while (wait4(child, &waitStatus, 0, &usage) < 0 && errno == EINTR) {
    }
    {
      std::lock_guard held(lock);
      done = true;
    }
    ended.notify_all();
    // The thread refers to the locals of this block, so it must finish before they go out of
    // scope.
    watchdog.join();
  }
  if (options.input == StandardInput::Pipe) {
    // Reading stops once the pipe is empty instead of waiting for more.
    fcntl(inputPipe[0], F_SETFL, O_NONBLOCK);
    std::size_t left = 0;
    char chunk[65536];
    for (ssize_t n; (n = read(inputPipe[0], chunk, sizeof chunk)) > 0;) {
      left += static_cast<std::size_t>(n);
    }
    close(inputPipe[0]);
    // With 100,000 bytes written and 65,536 left, the program took 34,464. Bytes it read into a
    // buffer but did not use count as taken.
    pipeBytesConsumed = written - left;
  }
  RunResult result;
  result.peakKiB = static_cast<long>(usage.ru_maxrss);
  // Death by a signal becomes 128 plus its number, so a run killed by the watchdog gives 128 + 9 =
  // 137.
  result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
  // Only these two modes write the output file; for the others out is left unset, and for Combined
  // the error text is in out.
  if (options.output == StandardOutput::Separate || options.output == StandardOutput::Combined) {
    result.out = readFile(outPath);
  }
  if (options.output != StandardOutput::Combined) {
    result.err = readFile(errPath);
  }
  return result;
}

}  // namespace bckinfo::testing
