// The pool that reads operands ahead, driven in process as the run drives
// it, with the system it is given making the faults it must survive: no
// threads to be had, a report that runs out of memory, a worker slow to
// fall asleep, reads that seem to wait on a disk. Whatever happens, the
// run writes what it writes one operand at a time.
#include "cli/read_ahead.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/operand_report.h"
#include "heavy_inputs.h"
#include "scratch_folder.h"
#include "test_helpers.h"

namespace bckinfo::testing {
namespace {

using cli::ReadAhead;

class ReadAheadPool : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.write("a.bck", savesetWith({textItem(backup::SSNAME, "A.BCK")}));
    folder_.write("b.bck", savesetWith({textItem(backup::SSNAME, "B.BCK")}));
    folder_.write("heavy.bck", heavyItemsSaveset());  // its -v report is too large to hold ahead
    folder_.write("text.txt", ByteVector(300, 'x'));
  }

  // count operands in the folder: a saveset mostly, now and then a heavy
  // one, a file that holds none, or a name that is missing.
  void makeOperands(std::size_t count, std::size_t heavyEvery) {
    for (std::size_t i = 0; i < count; ++i) {
      const char* name = i % heavyEvery == heavyEvery / 2 ? "heavy.bck"
                         : i % 31 == 3                   ? "missing.bck"
                         : i % 17 == 5                   ? "text.txt"
                         : i % 2 == 0                    ? "a.bck"
                                                         : "b.bck";
      names_.push_back(folder_.path + "/" + name);
    }
    for (std::string& name : names_) operands_.push_back(name.data());
  }

  // Operand's report, as the run makes it at its turn.
  static void reportAtItsTurn(output::Console& console, const char* operand, cli::Modes modes) {
    saveset::Input input;
    saveset::Decoder decoder;
    if (const int error = input.open(operand); error != 0) {
      console.message(operand, std::strerror(error));
      return;
    }
    (void)cli::reportOpened(console, input, decoder, modes, operand, false);
  }

  Written oneAtATime(cli::Modes modes) {
    return writtenTo([&](output::Console& console) {
      for (char* operand : operands_) reportAtItsTurn(console, operand, modes);
    });
  }

  // The run as the driver runs it: each operand's report from the pool
  // when it holds one, else made at its turn.
  Written pooled(cli::Modes modes, ReadAhead::Size size, ReadAhead::System system, ReadAhead::Report report = {}) {
    if (!report) {
      report = [modes](output::Console& console, saveset::Input& input, saveset::Decoder& decoder,
                       const char* operand) { return cli::reportOpened(console, input, decoder, modes, operand, false); };
    }
    return writtenTo([&](output::Console& console) {
      ReadAhead ahead(operands_, size, console, report, std::move(system));
      for (std::size_t i = 0; i < operands_.size(); ++i) {
        const ReadAhead::Taken taken = ahead.take(i);
        if (taken.recording != nullptr) {
          console.replay(*taken.recording);
        } else {
          reportAtItsTurn(console, operands_[i], modes);
        }
        ahead.release(i);
      }
    });
  }

  static void expectSame(const Written& got, const Written& expected) {
    EXPECT_EQ(got.out, expected.out);
    EXPECT_EQ(got.err, expected.err);
  }

  ScratchFolder folder_;
  std::vector<std::string> names_;
  std::vector<char*> operands_;
};

constexpr ReadAhead::Size kFourThreads{.threads = 4, .window = 4 * 64, .most = 8};

// A real system whose threads are counted as they start.
ReadAhead::System countingThreads(std::atomic<int>& started) {
  ReadAhead::System system = ReadAhead::System::real();
  system.startThread = [&started, start = system.startThread](std::function<void()> body) {
    ++started;
    return start(std::move(body));
  };
  return system;
}

TEST_F(ReadAheadPool, NoThreadsToBeHadOrSomeOnlyGiveWhatTheRunGivesAlone) {
  makeOperands(400, 60);
  for (const cli::Modes modes : {cli::Modes{.quiet = true}, cli::Modes{.verbose = true}}) {
    const Written alone = oneAtATime(modes);
    // None at all (not even the one that lists the folder), then only the
    // first one or two.
    for (const int threadsToBeHad : {0, 1, 2}) {
      SCOPED_TRACE(std::to_string(threadsToBeHad) + " threads to be had" + (modes.verbose ? ", -v" : ", -q"));
      std::atomic<int> asked{0};
      ReadAhead::System system = ReadAhead::System::real();
      system.startThread = [&asked, threadsToBeHad](std::function<void()> body) {
        if (asked++ >= threadsToBeHad) throw std::system_error(EAGAIN, std::generic_category());
        return std::thread(std::move(body));
      };
      expectSame(pooled(modes, kFourThreads, system), alone);
      EXPECT_GT(asked.load(), threadsToBeHad);  // it asked for more than it could have
    }
  }
}

// Out of memory in a report made ahead (thrown, or said by the report):
// the pool stops taking operands, and the run reads the rest itself.
TEST_F(ReadAheadPool, AReportOutOfMemoryLeavesTheRestToTheRun) {
  makeOperands(400, 60);
  const cli::Modes modes{.verbose = true};
  const Written alone = oneAtATime(modes);
  for (const int failing : {1, 5, 100}) {
    for (const bool thrown : {true, false}) {
      SCOPED_TRACE("report " + std::to_string(failing) + (thrown ? " throws" : " says it ran out"));
      std::atomic<int> reports{0};
      const ReadAhead::Report report = [&, modes](output::Console& console, saveset::Input& input,
                                                   saveset::Decoder& decoder, const char* operand) {
        if (++reports == failing) {
          if (thrown) throw std::bad_alloc();
          return cli::Reported{.whole = false, .outOfMemory = true};
        }
        return cli::reportOpened(console, input, decoder, modes, operand, false);
      };
      expectSame(pooled(modes, kFourThreads, ReadAhead::System::real(), report), alone);
      EXPECT_GE(reports.load(), failing);
    }
  }
}

// Reads that seem to wait on a disk (every look at the clock an
// millisecond on) grow the pool, up to its most threads.
TEST_F(ReadAheadPool, SlowReadsGrowThePoolAndChangeNothingWritten) {
  makeOperands(3000, 500);
  const cli::Modes modes{.quiet = true};
  const Written alone = oneAtATime(modes);
  std::atomic<int> started{0};
  ReadAhead::System system = countingThreads(started);
  auto ticks = std::make_shared<std::atomic<long>>(0);
  system.now = [ticks] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(++*ticks)); };
  expectSame(pooled(modes, kFourThreads, system), alone);
  // More workers than it started with, and never more than its most (the
  // lister is one thread more).
  EXPECT_GT(started.load(), 1 + static_cast<int>(kFourThreads.threads));
  EXPECT_LE(started.load(), 1 + static_cast<int>(kFourThreads.most));
  // From the page cache, it keeps the workers it started with.
  started = 0;
  expectSame(pooled(modes, kFourThreads, countingThreads(started)), alone);
  EXPECT_GE(started.load(), 1 + static_cast<int>(kFourThreads.threads));
}

// A worker that finds the window full sleeps until the run has passed
// enough operands. Held up between its last look and its sleep, while the
// run passes everything it can, it must still be woken: a wake-up missed
// there hangs the run.
TEST_F(ReadAheadPool, AReleaseWhileAWorkerGoesToSleepIsNotMissed) {
  // The run makes each heavy report itself, slowly: meanwhile the workers
  // fill the window and wait for room.
  makeOperands(3000, 500);
  const cli::Modes modes{.verbose = true};
  const Written alone = oneAtATime(modes);
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    ReadAhead::System system = ReadAhead::System::real();
    auto delayed = std::make_shared<std::atomic<bool>>(false);
    system.beforeSleepForRoom = [delayed] {
      if (!delayed->exchange(true)) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    };
    expectSame(pooled(modes, {.threads = 2, .window = 64, .most = 2}, system), alone);
    EXPECT_TRUE(delayed->load()) << "no worker waited for room";
  }
}

}  // namespace
}  // namespace bckinfo::testing
