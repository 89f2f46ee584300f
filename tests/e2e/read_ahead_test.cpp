// Operands read ahead by the pool give what the one-at-a-time run gives,
// byte for byte, and nothing is opened before its time when an operand
// that is no regular file comes first.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "e2e_helpers.h"
#include "heavy_inputs.h"
#include "tape_builder.h"

namespace bckinfo::testing {
namespace {

const std::string kOneAtATime = "BCKINFO_READ_AHEAD=0";
const std::string kAlwaysAhead = "BCKINFO_READ_AHEAD=always";

std::vector<std::string> repeated(const std::string& operand, int count, std::vector<std::string> args = {});

class ReadAhead : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("a.bck", namedSaveset("A.BCK"));
    folder.write("b.bck", namedSaveset("B.BCK"));
    folder.write("image.bck", saveset(usersImageSaveSummary()));
    folder.write("text.txt", ByteVector(300, 'x'));
    folder.write("empty", {});
    ByteVector cut = saveset(usersImageSaveSummary());
    cut.resize(400);
    folder.write("cut.bck", cut);
    folder.write("unknown.bck", savesetWith({textItem(backup::SSNAME, "U"), u16Item(300, 1)}));
    mkdir((folder.path + "/dir").c_str(), 0700);
    ByteVector block = namedSaveset("ON.TAPE");
    block.resize(2048, 0);
    folder.write("t.tap", labelledTape("SITE1", {{"ON.TAPE", block}, {"TWO.BCK", saveset(usersImageSaveSummary())}}));
  }
  RunResult run(const std::vector<std::string>& args, const std::string& setting, RunOptions options = {}) {
    options.environment.push_back(setting);
    return runBckinfo(folder, args, options);
  }
  ScratchFolder folder;
};

TEST_F(ReadAhead, EveryOperandListGivesWhatTheOneAtATimeRunGives) {
  std::vector<std::string> many;
  for (int i = 0; i < 2000; ++i) {
    many.push_back(i % 7 == 3 ? "text.txt" : i % 11 == 5 ? "cut.bck" : i % 2 == 0 ? "a.bck" : "image.bck");
  }
  // Among them, what the folder's listing tells apart: a directory, a name
  // it does not list, a link (looked at alone).
  symlink("a.bck", (folder.path + "/link.bck").c_str());
  for (const std::size_t at : {std::size_t{100}, std::size_t{900}, std::size_t{1500}}) {
    many[at] = "dir";
    many[at + 1] = "missing.bck";
    many[at + 2] = "link.bck";
  }
  const std::vector<std::vector<std::string>> lists = {
      {"a.bck", "text.txt", "missing.bck", "b.bck", "cut.bck", "dir", "image.bck", "empty", "unknown.bck", "t.tap"},
      {"a.bck", "b.bck", "-", "image.bck", "a.bck", "-", "b.bck"},  // standard input twice: the second is gone
      {"a.bck", "/dev/null", "b.bck", "cut.bck", "a.bck"},            // a device: opened at its turn only
      {"a.bck", "a.bck", "a.bck", "a.bck", "a.bck", "a.bck", "a.bck", "a.bck", "a.bck", "a.bck"},
      {"missing1", "missing2", "dir", "missing3", "text.txt"},
      many,
  };
  const std::vector<std::vector<std::string>> modes = {{}, {"-q"}, {"-v"}, {"-j"}, {"-j", "-v"}};
  for (const auto& list : lists) {
    for (const auto& mode : modes) {
      std::vector<std::string> args = mode;
      args.insert(args.end(), list.begin(), list.end());
      for (StandardOutput output : {StandardOutput::Separate, StandardOutput::Combined}) {
        SCOPED_TRACE(::testing::PrintToString(mode) + " " + std::to_string(list.size()) + " operands, starting " +
                     list.front() + (output == StandardOutput::Combined ? ", one stream" : ""));
        const RunOptions options{.input = StandardInput::File, .inputBytes = namedSaveset("STDIN"), .output = output};
        const RunResult alone = run(args, kOneAtATime, options);
        const RunResult ahead = run(args, kAlwaysAhead, options);
        expectRun(ahead, alone);
        if (list.size() == many.size()) {
          // Without the setting: the pool the run chooses for itself.
          const RunResult chosen = run(args, "BCKINFO_UNUSED=1", options);
          expectRun(chosen, alone);
        }
      }
    }
  }
}

TEST_F(ReadAhead, AFifoHoldsBackEveryOperandAfterIt) {
  SKIP_FOR_WINDOWS("a FIFO written to while the program waits on it");
  mkfifo((folder.path + "/fifo").c_str(), 0600);
  const std::string fifo = folder.path + "/fifo";
  // Led by many operands in the same folder, the pool learns what the FIFO
  // is from the folder's listing rather than from stat().
  for (const auto& [leading, setting] : std::vector<std::pair<std::size_t, std::string>>{
           {0, kAlwaysAhead}, {0, "BCKINFO_UNUSED=1"}, {80, kAlwaysAhead}, {80, "BCKINFO_UNUSED=1"}}) {
    SCOPED_TRACE(setting + ", " + std::to_string(leading) + " operands first");
    folder.write("after1.bck", namedSaveset("OLD1"));
    folder.write("after2.bck", namedSaveset("OLD2"));
    std::vector<std::string> args = repeated("b.bck", static_cast<int>(leading), {"-q"});
    for (const char* operand : {"a.bck", "b.bck", "fifo", "after1.bck", "after2.bck", "a.bck", "b.bck", "a.bck"}) {
      args.push_back(operand);
    }
    std::string expected;
    for (std::size_t i = 0; i < leading; ++i) expected += namedSummary("B.BCK");
    const RunResult r = run(args, setting, {.whileRunning = [&] {
                              // Time for workers to run ahead, if they would;
                              // the run waits on the FIFO meanwhile.
                              std::this_thread::sleep_for(std::chrono::milliseconds(200));
                              folder.write("after1.bck", namedSaveset("NEW1"));
                              unlink((folder.path + "/after2.bck").c_str());
                              folder.write("after2.bck", namedSaveset("NEW2"));
                              const int writer = open(fifo.c_str(), O_WRONLY);
                              const ByteVector piped = namedSaveset("FIFO");
                              EXPECT_EQ(write(writer, piped.data(), piped.size()), static_cast<ssize_t>(piped.size()));
                              close(writer);
                            }});
    expectRun(r,
              expected + namedSummary("A.BCK") + namedSummary("B.BCK") + namedSummary("FIFO") + namedSummary("NEW1") +
                  namedSummary("NEW2") + namedSummary("A.BCK") + namedSummary("B.BCK") + namedSummary("A.BCK"),
              "", 0);
  }
}

TEST_F(ReadAhead, FewDescriptorsStillGiveEverySummary) {
  SKIP_FOR_WINDOWS("a descriptor limit");
  std::vector<std::string> args = {"-q"};
  std::string expected;
  for (int i = 0; i < 10; ++i) {
    args.push_back(i % 2 == 0 ? "a.bck" : "b.bck");
    expected += namedSummary(i % 2 == 0 ? "A.BCK" : "B.BCK");
  }
  for (int limit : {5, 6, 7, 8}) {
    for (const std::string& setting : {kAlwaysAhead, std::string("BCKINFO_UNUSED=1")}) {
      SCOPED_TRACE("ulimit -n " + std::to_string(limit) + ", " + setting);
      expectRun(run(args, setting, {.openFileLimit = limit}), expected, "", 0);
    }
  }
}


std::vector<std::string> repeated(const std::string& operand, int count, std::vector<std::string> args) {
  args.insert(args.end(), static_cast<std::size_t>(count), operand);
  return args;
}


// What the pool holds is bounded in bytes: reports of a megabyte and more
// are written by the run as it reads them, and the pool's peak memory is
// that of the one-at-a-time run but for a few MiB (threads, their buffers,
// the window of small reports). A child's peak counts the test process it
// was forked from too, so the one-at-a-time figure is never below that:
// the bound is the looser for it, not wrong.
TEST(ReadAheadMemory, LargeReportsAreNotHeld) {
#if defined(BCKINFO_SANITIZED)
  GTEST_SKIP() << "a sanitizer's memory for each thread is not the program's";
#endif
  if (std::getenv("BCKINFO_TEST_RUNNER") != nullptr) {
    GTEST_SKIP() << "an emulator's memory for each thread is not the program's";
  }
  ScratchFolder folder;
  folder.write("heavy.bck", heavyItemsSaveset());
  folder.write("heavy.tap", heavyItemsTape(20));
  constexpr long kFewMiB = 6 * 1024;
  for (const std::vector<std::string>& args : {repeated("heavy.bck", 200, {"-v"}), repeated("heavy.tap", 8, {"-v"}),
                                               repeated("heavy.bck", 100, {"-j", "-v"})}) {
    SCOPED_TRACE(args[1] + " " + std::to_string(args.size() - 1) + " times");
    const RunResult alone = runBckinfo(folder, args, {.output = StandardOutput::DevNull, .environment = {kOneAtATime}});
    const RunResult ahead = runBckinfo(folder, args, {.output = StandardOutput::DevNull});
    expectRun(ahead, alone);
    EXPECT_LE(ahead.peakKiB, alone.peakKiB + kFewMiB)
        << "one at a time " << alone.peakKiB << " KiB";

  }
}

// Too little address space for the threads' stacks, or for some of them,
// as under ulimit -v: the run reads the operands the pool cannot and
// writes what it writes one at a time. (The other faults the pool must
// survive are made in process: tests/unit/read_ahead_test.cpp.)
TEST(ReadAheadFallback, LittleAddressSpaceGivesTheSameOutput) {
#if defined(BCKINFO_SANITIZED)
  GTEST_SKIP() << "sanitizers need far more address space than any of these";
#endif
  if (std::getenv("BCKINFO_TEST_RUNNER") != nullptr) GTEST_SKIP() << "so do emulators";
  ScratchFolder folder;
  folder.write("a.bck", namedSaveset("A"));
  folder.write("heavy.bck", heavyItemsSaveset());
  std::vector<std::string> args = {"-v"};
  for (int i = 0; i < 300; ++i) args.push_back(i % 50 == 7 ? "heavy.bck" : i % 30 == 3 ? "missing" : "a.bck");
  const RunResult alone = runBckinfo(folder, args, {.environment = {kOneAtATime}});
  for (long mib : {24, 32, 40, 64, 100}) {
    SCOPED_TRACE(std::to_string(mib) + " MiB of address space");
    const RunResult limitedAlone =
        runBckinfo(folder, args, {.environment = {kOneAtATime}, .addressSpaceLimit = mib << 20});
    if (limitedAlone.status != alone.status) continue;  // too little even for the run alone
    expectRun(limitedAlone, alone);
    expectRun(runBckinfo(folder, args, {.addressSpaceLimit = mib << 20}), alone);
  }
}

// Descriptors inherited open leave the pool few to take: it sizes itself
// from those free, and an open of the run's own that fails for want of
// one while the pool holds them is tried again once it lets them go.
TEST(ReadAheadDescriptors, InheritedDescriptorsLeaveEveryAnswerTrue) {
  SKIP_FOR_WINDOWS("a descriptor limit to set");
  ScratchFolder folder;
  folder.write("a.bck", namedSaveset("A"));
  std::vector<std::string> args = {"-q"};
  for (int i = 0; i < 3000; ++i) args.push_back(i % 37 == 5 ? "missing" : "a.bck");
  const RunResult alone = runBckinfo(folder, args, {.environment = {kOneAtATime}});
  ASSERT_NE(alone.err.find("missing: No such file or directory\n"), std::string::npos);
  for (int openUpTo : {60, 61, 62}) {
    for (const std::string& setting : {std::string("BCKINFO_READ_AHEAD=always"), std::string("BCKINFO_UNUSED=1")}) {
      SCOPED_TRACE("descriptors 3 to " + std::to_string(openUpTo) + " open, ulimit -n 64, " + setting);
      expectRun(runBckinfo(folder, args, {.openFileLimit = 64, .environment = {setting}, .inheritedOpenUpTo = openUpTo}),
                    alone);
    }
  }
}

// Names for the process's own descriptors mean the run's, opened at its
// turn: never a descriptor a worker holds for a moment. So do links to
// them, and links to those links.
TEST(ReadAheadOwnDescriptors, NamesOfTheProcesssDescriptorsAreOpenedAtTheirTurn) {
  SKIP_FOR_WINDOWS("names of the process's own descriptors");
  ScratchFolder folder;
  folder.write("a.bck", namedSaveset("A"));
  for (const auto& [link, target] : {std::pair{"stdin-link", "/dev/stdin"}, std::pair{"fd-link", "/proc/self/fd/3"},
                                     std::pair{"relative-link", "../../../../../../../../../proc/self/fd/5"},
                                     std::pair{"link-to-link", "fd-link"}}) {
    ASSERT_EQ(symlink(target, (folder.path + "/" + link).c_str()), 0) << link;
  }
  std::vector<std::string> args = {"-q"};
  const std::vector<std::string> own = {"/proc/self/fd/3", "/dev/fd/4",   "//proc/./self/fd/5", "/proc/thread-self/fd/3",
                                        "/dev/stdin",      "/dev/fd/0",   "/proc/self/fd/6",    "../../../../../../../../../proc/self/fd/4",
                                        "stdin-link",      "fd-link",     "relative-link",      "link-to-link"};
  for (int i = 0; i < 1200; ++i) args.push_back(i % 9 == 4 ? own[static_cast<std::size_t>(i / 9) % own.size()] : "a.bck");
  const RunOptions withInput{.input = StandardInput::File, .inputBytes = namedSaveset("STDIN")};
  RunOptions oneAtATime = withInput;
  oneAtATime.environment = {kOneAtATime};
  const RunResult alone = runBckinfo(folder, args, oneAtATime);
  for (int attempt = 0; attempt < 3; ++attempt) {
    RunOptions ahead = withInput;
    ahead.environment = {"BCKINFO_READ_AHEAD=always"};
    expectRun(runBckinfo(folder, args, ahead), alone);
  }
}

}  // namespace
}  // namespace bckinfo::testing
