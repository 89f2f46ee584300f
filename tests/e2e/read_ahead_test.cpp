// Operands read ahead by the pool give what the one-at-a-time run gives,
// byte for byte, and nothing is opened before its time when an operand
// that is no regular file comes first.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "e2e_helpers.h"
#include "tape_builder.h"

namespace bckinfo::testing {
namespace {

const std::string kOneAtATime = "BCKINFO_READ_AHEAD=0";
const std::string kAlwaysAhead = "BCKINFO_READ_AHEAD=always";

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
        EXPECT_EQ(ahead.out, alone.out);
        EXPECT_EQ(ahead.err, alone.err);
        EXPECT_EQ(ahead.status, alone.status);
        if (list.size() == many.size()) {
          // Without the setting: the pool the run chooses for itself.
          const RunResult chosen = run(args, "BCKINFO_UNUSED=1", options);
          EXPECT_EQ(chosen.out, alone.out);
          EXPECT_EQ(chosen.err, alone.err);
          EXPECT_EQ(chosen.status, alone.status);
        }
      }
    }
  }
}

TEST_F(ReadAhead, AFifoHoldsBackEveryOperandAfterIt) {
  SKIP_FOR_WINDOWS("a FIFO written to while the program waits on it");
  mkfifo((folder.path + "/fifo").c_str(), 0600);
  const std::string fifo = folder.path + "/fifo";
  for (const std::string& setting : {kAlwaysAhead, std::string("BCKINFO_UNUSED=1")}) {
    SCOPED_TRACE(setting);
    folder.write("after1.bck", namedSaveset("OLD1"));
    folder.write("after2.bck", namedSaveset("OLD2"));
    const RunResult r = run({"-q", "a.bck", "b.bck", "fifo", "after1.bck", "after2.bck", "a.bck", "b.bck", "a.bck"},
                            setting, {.whileRunning = [&] {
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
              namedSummary("A.BCK") + namedSummary("B.BCK") + namedSummary("FIFO") + namedSummary("NEW1") +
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

}  // namespace
}  // namespace bckinfo::testing
