// Standard input from pipes, standard input closed, output that cannot be
// written, and both streams into one file.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "e2e_helpers.h"

namespace bckinfo::testing {
namespace {

struct StreamCase {
  const char* what;
  ByteVector bytes;
  std::size_t needed;  // bytes up to the end of the last record printed
};

std::vector<StreamCase> streamCases() {
  std::vector<StreamCase> cases;
  auto image = [](std::uint16_t size) {
    return SavesetSpec{.header = {.SIZE = size},
                       .records = {{.items = {textItem(backup::SSNAME, "PIPE"), u16Item(backup::NVOLS, 1)}},
                                   fullVolumeSummary()},
                       .fileSize = 100000};
  };
  for (std::uint16_t size : {std::uint16_t{256}, std::uint16_t{512}, std::uint16_t{200}}) {
    SavesetSpec spec = image(size);
    std::size_t end = size + record(spec.records[0]).size() + record(spec.records[1]).size();
    cases.push_back({size == 256 ? "image save, SIZE 256" : size == 512 ? "image save, SIZE 512"
                                                                       : "image save, SIZE 200",
                     saveset(spec), std::max<std::size_t>(end, 256)});
  }
  SavesetSpec plain = usersImageSaveSummary();
  plain.records[0].items.erase(plain.records[0].items.begin() + 15);  // no NVOLS: no second record
  plain.fileSize = 100000;
  cases.push_back({"plain save", saveset(plain), 256 + record(plain.records[0]).size()});
  cases.push_back({"not a saveset", ByteVector(5000, 'x'), 256});
  return cases;
}

TEST(Streams, PipeGivesExactlyWhatTheFileGivesAndReadsOnlyWhatIsNeeded) {
  ScratchFolder folder;
  for (const StreamCase& c : streamCases()) {
    for (const char* option : {"-q", "-v"}) {
      SCOPED_TRACE(std::string(c.what) + " " + option);
      folder.write("file.bck", c.bytes);
      RunResult fromFile = runBckinfo(folder, {option, "file.bck"});
      RunResult fromPipe = runBckinfo(folder, {option, "-"}, {.input = StandardInput::Pipe, .inputBytes = c.bytes});
      EXPECT_EQ(fromPipe.out, fromFile.out);
      std::string fileErr = fromFile.err;  // its messages name the file
      if (fileErr.starts_with("file.bck: ")) fileErr.replace(0, 8, "-");
      EXPECT_EQ(fromPipe.err, fileErr);
      EXPECT_EQ(fromPipe.status, fromFile.status);
      EXPECT_EQ(lastPipeBytesConsumed(), c.needed);
      RunResult redirected = runBckinfo(folder, {option, "-"}, {.input = StandardInput::File, .inputBytes = c.bytes});
      EXPECT_EQ(redirected.out, fromFile.out);
    }
  }
}

TEST(Streams, ShortReadFromAPipeIsTheSameAsFromAFile) {
  ScratchFolder folder;
  ByteVector cut = savesetWith({textItem(backup::SSNAME, "CUT")});
  cut.resize(cut.size() - 2);
  expectRun(runBckinfo(folder, {"-"}, {.input = StandardInput::Pipe, .inputBytes = cut}), kBanner,
            "-: bsa: unexpected end of file\n", 1);
}

TEST(Streams, SecondHyphenFindsStandardInputClosed) {
  ScratchFolder folder;
  folder.write("a.bck", namedSaveset("A"));
  expectRun(runBckinfo(folder, {"--", "-", "a.bck", "-"}, {.input = StandardInput::File, .inputBytes = namedSaveset("IN")}),
            kBanner + "-:\n" + namedSummary("IN") + "a.bck:\n" + namedSummary("A"), "-: Bad file descriptor\n", 1);
}

TEST(Streams, StandardInputClosedBeforeTheRun) {
  SKIP_FOR_WINDOWS("a closed standard input");
  ScratchFolder folder;
  mkdir((folder.path + "/d").c_str(), 0700);
  folder.write("d/a.bck", namedSaveset("A"));
  expectRun(runBckinfo(folder, {"-q", "--", "-", "d/a.bck"}, {.input = StandardInput::Closed}), namedSummary("A"),
            "-: Bad file descriptor\n", 1);
  // A file opened before it may take descriptor 0; "-" is still not that file.
  expectRun(runBckinfo(folder, {"-q", "d/a.bck", "-"}, {.input = StandardInput::Closed}), namedSummary("A"),
            "-: Bad file descriptor\n", 1);
}

TEST(Streams, OutputThatCannotBeWrittenFailsTheRun) {
  ScratchFolder folder;
  folder.write("a.bck", namedSaveset("A"));
  ByteVector tiny = blockHeader({});
  tiny.resize(10);
  folder.write("tiny.bck", tiny);
  expectRun(runBckinfo(folder, {"a.bck"}, {.output = StandardOutput::DevFull}), "",
            "write error: No space left on device\n", 1);
  // What a.bck wrote goes out before tiny.bck is opened, and fails: the run
  // ends there, tiny.bck's message unsaid.
  expectRun(runBckinfo(folder, {"a.bck", "tiny.bck"}, {.output = StandardOutput::DevFull}), "",
            "write error: No space left on device\n", 1);
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    expectRun(runBckinfo(folder, {option}, {.output = StandardOutput::DevFull}), "",
              "write error: No space left on device\n", 1);
  }
  // More than the output buffer holds, so that writes fail during the run
  // too; the error named is the one the first failed write met.
  SavesetSpec image = usersImageSaveSummary();
  image.records.push_back(fullVolumeSummary());
  folder.write("image.bck", saveset(image));
  std::vector<std::string> manyVerbose = {"-v"};
  manyVerbose.insert(manyVerbose.end(), 20, "image.bck");  // some 3 KiB each
  expectRun(runBckinfo(folder, manyVerbose, {.output = StandardOutput::DevFull}), "",
            "write error: No space left on device\n", 1);
  expectRun(runBckinfo(folder, manyVerbose, {.output = StandardOutput::BrokenPipe}), "",
            "write error: Broken pipe\n", 1);
  // Nothing written to standard output: nothing to fail.
  expectRun(runBckinfo(folder, {"-q"}, {.output = StandardOutput::DevFull}), "",
            "-e-insarg, insufficient arguments.\n" + kUsage, 1);
}

// The first failed write ends the run: nothing after it is opened (a FIFO
// nobody writes to would hold the run for ever) or reported, whether the
// operands are read one at a time or ahead of their turn.
TEST(Streams, TheFirstFailedWriteEndsTheRun) {
  ScratchFolder folder;
  folder.write("a.bck", namedSaveset("A"));
  mkfifo((folder.path + "/fifo").c_str(), 0600);
  for (std::size_t count : {std::size_t{1}, std::size_t{3000}}) {
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), count, "a.bck");
    args.insert(args.end(), {"missing", "fifo", "a.bck"});
    for (const std::string setting : {"BCKINFO_READ_AHEAD=0", "BCKINFO_UNUSED=1"}) {
      for (StandardOutput output : {StandardOutput::BrokenPipe, StandardOutput::DevFull}) {
        SCOPED_TRACE(std::to_string(count) + " operands, " + setting);
        const RunResult r = runBckinfo(folder, args, {.output = output, .environment = {setting}, .timeoutSeconds = 20});
        expectRun(r, "", output == StandardOutput::DevFull ? "write error: No space left on device\n"
                                                          : "write error: Broken pipe\n", 1);
      }
    }
  }
}

// What is written before the run waits on a FIFO is out where a reader
// (tee, a pager, a file) sees it while the run waits: before the open,
// which waits for a writer, and before the read, which waits for data.
TEST(Streams, OutputIsOutBeforeTheRunWaitsOnAFifo) {
  SKIP_FOR_WINDOWS("a FIFO");
  ScratchFolder folder;
  folder.write("a.bck", namedSaveset("A"));
  const std::string fifo = folder.path + "/fifo";
  mkfifo(fifo.c_str(), 0600);
  for (const std::string setting : {"BCKINFO_READ_AHEAD=0", "BCKINFO_READ_AHEAD=always"}) {
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"-q"}, {"-j"}, {}}) {
      SCOPED_TRACE(setting + " " + ::testing::PrintToString(mode));
      std::vector<std::string> args = mode;
      args.insert(args.end(), {"a.bck", "a.bck", "a.bck", "fifo", "a.bck"});
      const RunResult alone = runBckinfo(folder, {mode.empty() ? "-v" : mode.front(), "a.bck"});
      std::string whileOpening, whileReading;
      const RunResult r = runBckinfo(folder, args, {.environment = {setting}, .whileRunning = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        whileOpening = readFile(folder.path + "/.stdout");
        const int writer = open(fifo.c_str(), O_WRONLY);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        whileReading = readFile(folder.path + "/.stdout");
        const ByteVector piped = namedSaveset("FIFO");
        EXPECT_EQ(write(writer, piped.data(), piped.size()), static_cast<ssize_t>(piped.size()));
        close(writer);
      }});
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(r.out.starts_with(whileOpening)) << r.out;
      const std::string firstThree = mode.empty() ? kBanner + "a.bck:\n" + namedSummary("A") + "a.bck:\n" +
                                                        namedSummary("A") + "a.bck:\n" + namedSummary("A")
                                                  : alone.out + alone.out + alone.out;
      EXPECT_EQ(whileOpening, firstThree);
      // A FIFO named on the command line is read as a file is: its name
      // header comes once it is read.
      EXPECT_EQ(whileReading, firstThree);
    }
  }
}

TEST(Streams, BothStreamsIntoOneFileKeepTheOrderOfEvents) {
  ScratchFolder folder;
  folder.write("a.bck", namedSaveset("A"));
  folder.write("text.txt", ByteVector(300, 'x'));
  ByteVector tiny = blockHeader({});
  tiny.resize(10);
  folder.write("tiny.bck", tiny);
  RunResult r = runBckinfo(folder, {"a.bck", "missing", "text.txt", "a.bck", "tiny.bck"},
                           {.output = StandardOutput::Combined});
  EXPECT_EQ(r.out, kBanner + "a.bck:\n" + namedSummary("A") + "missing: No such file or directory\n" +
                       "text.txt:\n" + notRecognised("text.txt") + "a.bck:\n" + namedSummary("A") + "tiny.bck:\n" +
                       "tiny.bck: bbh: unexpected end of file\n");
  EXPECT_EQ(r.status, 1);
}

}  // namespace
}  // namespace bckinfo::testing

namespace bckinfo::testing {
namespace {

// Reads the terminal until shown ends with expected, or 5 seconds pass.
bool waitFor(int master, std::string& shown, const std::string& expected) {
  char chunk[4096];
  while (!shown.ends_with(expected)) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 5000) <= 0) return false;
    ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) return false;
    shown.append(chunk, static_cast<std::size_t>(n));
    std::erase(shown, '\r');  // the terminal turns each newline into CR LF
  }
  return true;
}

// A terminal shows each line as it is written: the first saveset's summary
// is on the screen while the program waits for the second one, on standard
// input from the same terminal. An end of file (Ctrl-D) then ends the run.
TEST(Streams, OnATerminalNothingIsHeldBack) {
  SKIP_FOR_WINDOWS("a pseudo-terminal");
  ScratchFolder folder;
  folder.write("a.bck", namedSaveset("A"));
  folder.write("text.txt", ByteVector(300, 'x'));
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);
  ProgramCommand command = programCommand({"a.bck", "text.txt", "-"});
  std::vector<char*> argv = command.argv();
  pid_t child = fork();
  if (child == 0) {
    setsid();
    int tty = open(slave.c_str(), O_RDWR);
    if (tty < 0 || chdir(folder.path.c_str()) != 0) _exit(126);
    dup2(tty, STDIN_FILENO);
    dup2(tty, STDOUT_FILENO);
    dup2(tty, STDERR_FILENO);
    execvp(command.file.c_str(), argv.data());
    _exit(127);
  }
  std::string shown;
  const std::string beforeWaiting =
      kBanner + "a.bck:\n" + namedSummary("A") + "text.txt:\n" + notRecognised("text.txt") + "-:\n";
  const bool appeared = waitFor(master, shown, beforeWaiting);
  EXPECT_TRUE(appeared) << "shown while waiting for input: " << shown;
  const char endOfFile = 0x04;
  EXPECT_EQ(write(master, &endOfFile, 1), 1);
  // Nothing came: not a saveset.
  EXPECT_TRUE(waitFor(master, shown, notRecognised("-"))) << shown;
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  EXPECT_EQ(shown, beforeWaiting + notRecognised("-"));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A FIFO named as an operand is read in turn, as the pipe it is: every
// mode answers what the same bytes in a file get, but for the name.
TEST(Streams, AFifoNamedIsReadAsAPipe) {
  SKIP_FOR_WINDOWS("a FIFO");
  ScratchFolder folder;
  const ByteVector bytes = wholeSaveset(reportsSaveset()).bytes;
  folder.write("file", bytes);
  const std::string fifo = folder.path + "/fifo";
  for (const std::vector<std::string>& mode : {std::vector<std::string>{"-q"}, {"-l"}, {"--check"}, {"-j", "-l"}}) {
    SCOPED_TRACE(::testing::PrintToString(mode));
    mkfifo(fifo.c_str(), 0600);
    std::vector<std::string> args = mode;
    args.push_back("file");
    const RunResult fromFile = runBckinfo(folder, args);
    args.back() = "fifo";
    const RunResult r = runBckinfo(folder, args, {.whileRunning = [&] {
      const int writer = open(fifo.c_str(), O_WRONLY);
      EXPECT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      close(writer);
    }});
    const auto renamed = [](std::string text) {
      const std::string name = "\"file\":\"file\"";
      if (const std::size_t at = text.find(name); at != std::string::npos) text.replace(at, name.size(), "\"file\":\"fifo\"");
      return text;
    };
    expectRun(r, mode.front() == "-j" ? renamed(fromFile.out) : fromFile.out, fromFile.err, fromFile.status);
    unlink(fifo.c_str());
  }
}

}  // namespace
}  // namespace bckinfo::testing
