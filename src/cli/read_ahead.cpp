#include "cli/read_ahead.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>

#include "platform/platform.h"

namespace bckinfo::cli {
namespace {

// Measured over 10,000 savesets in a warm page cache on a 15-core
// machine (wall and processor time against head -c 4096 of each, -q):
// 3 threads 0.71-0.74 at 1.93-1.96; 4 threads 0.58-0.59 at 2.03-2.10;
// 5 threads 0.54-0.55 at 2.18-2.23; 6 threads 0.56-0.58 at 2.36-2.51;
// 8 threads 0.57 at 3.0. Beyond five none reads faster and each burns
// more processor time, waiting on the kernel's locks for the descriptor
// table and the path lookups: the bare stat, open, pread and close alone
// on those threads take 0.57, 0.46, 0.40, 0.40 and 0.42 of head's time, at
// 1.54, 1.66, 1.70, 1.78 and 2.36 of its processor time. Where reads wait
// on a disk or a network, even a small machine gains from four.
constexpr std::size_t kMostThreads = 5;
constexpr std::size_t kFewestThreads = 4;
constexpr std::size_t kOperandsPerThread = 4;  // fewer operands than this a thread do not pay for it
// Enough that a worker held up for a moment does not stop the others; and
// more than twice the threads (see release()).
constexpr std::size_t kWindowPerThread = 32;
// Free descriptors kept for the run: the operand it opens itself, and one
// to spare.
constexpr std::size_t kDescriptorsKept = 2;
// Spins before a wait sleeps: about the time of a short system call.
constexpr int kSpins = 1000;
// Operands a worker takes at once: it looks at them all before it opens
// any (see work()).
constexpr std::size_t kBatch = 8;

// path without "." and ".." components or repeated slashes, as far as
// the text tells (links are not followed).
std::string lexicallyNormal(std::string_view path) {
  std::string normal;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      normal.resize(normal.rfind('/') == std::string::npos ? 0 : normal.rfind('/'));
    } else {
      normal.append("/").append(part);
    }
  }
  return normal.empty() ? "/" : normal;
}

bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// Whether an absolute, normal path stands for one of the process's own
// descriptors, or what the process (or the thread) is: these differ
// between the run and a worker.
bool namesOwnDescriptors(std::string_view path) {
  return path == "/dev/stdin" || path == "/dev/stdout" || path == "/dev/stderr" || path == "/dev/fd" ||
         startsWith(path, "/dev/fd/") || path == "/proc" || startsWith(path, "/proc/");
}

}  // namespace

ReadAhead::Size ReadAhead::sizeFor(std::size_t operands) {
  // For the tests and the benchmark: "0" reads every operand at its turn,
  // "always" starts the pool however few the operands, a number starts
  // that many threads.
  const char* setting = std::getenv("BCKINFO_READ_AHEAD");
  const bool always = setting != nullptr && std::strcmp(setting, "always") == 0;
  const std::size_t asked = setting != nullptr ? std::strtoul(setting, nullptr, 10) : 0;
  const std::size_t wanted = always || asked > 0 ? operands : operands / kOperandsPerThread;
  if ((setting != nullptr && std::strcmp(setting, "0") == 0) || wanted == 0) {
    return {};  // and nothing asked of the system, for a run of one saveset
  }
  const std::size_t processors = std::thread::hardware_concurrency();
  const std::size_t most = std::clamp(processors > 1 ? processors - 1 : 1, kFewestThreads, kMostThreads);
  std::size_t threads = std::min(asked > 0 ? std::min<std::size_t>(asked, 64) : most, wanted);
  const std::size_t free = platform::freeDescriptors(threads + kDescriptorsKept);
  threads = std::min(threads, free > kDescriptorsKept ? free - kDescriptorsKept : 0);
  if (threads == 0) {
    return {};
  }
  return {threads, threads * kWindowPerThread};
}

ReadAhead::ReadAhead(std::span<char* const> operands, Size size, const output::Console& like, Report report)
    : operands_(operands),
      window_(size.window),
      // Half the window: the run is woken once for as many operands, and
      // whoever has the one it sleeps for never waits for room (that needs
      // a batch and the operands the run waits for to fit in the window).
      runWakesAfter_(size.window / 2),
      like_(like),
      report_(std::move(report)),
      slots_(std::make_unique<Slot[]>(size.window)) {
  // For the tests: "delay-room" pauses a worker between its last look at
  // the window and its wait for room, the first time it waits; "no-memory"
  // makes the first report ahead run out of memory; "no-threads" makes
  // every thread fail to start.
  testing_ = std::getenv("BCKINFO_READ_AHEAD_TEST");
  workingDirectory_ = platform::workingDirectory();
  const std::string_view cwd = workingDirectory_;
  relativeMayNameOne_ = cwd == "/" || startsWith(cwd, "/dev") || startsWith(cwd, "/proc");
  const bool noThreads = testing_ != nullptr && std::strcmp(testing_, "no-threads") == 0;
  try {
    workerStates_ = std::make_unique<Worker[]>(size.threads);
    workerCount_ = size.threads;
    workers_.reserve(size.threads);
    for (std::size_t i = 0; i < size.threads; ++i) {
      if (noThreads) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      workers_.emplace_back([this, &me = workerStates_[i]] { work(me); });
    }
  } catch (const std::exception&) {
    // As many workers as could be started; with none, the run reads
    // everything itself.
    if (workers_.empty()) stopClaiming();
  }
}

ReadAhead::~ReadAhead() {
  abandoned_.store(true);
  stopClaiming();
  {
    std::lock_guard lock(sleep_);
    roomWake_.notify_all();
  }
  for (std::thread& worker : workers_) {
    worker.join();
  }
}

ReadAhead::State ReadAhead::classify(const char* operand) const {
  if (std::strcmp(operand, "-") == 0) {
    return kHold;
  }
  const bool absolute = operand[0] == '/';
  const bool mayNameOne = std::strstr(operand, "dev") != nullptr || std::strstr(operand, "proc") != nullptr ||
                          (!absolute && relativeMayNameOne_);
  if (mayNameOne && namesOwnDescriptors(lexicallyNormal(absolute ? std::string(operand)
                                                                 : workingDirectory_ + "/" + operand))) {
    return kHold;
  }
  const platform::FileStatus status = platform::statusOf(operand);
  if (status.error != 0 || status.kind == platform::FileKind::Directory) {
    return kDeferred;  // it holds nothing up: opening it says what it is
  }
  return status.kind == platform::FileKind::Regular ? kRegular : kHold;
}

template <typename Ready>
bool ReadAhead::waitUntil(Ready ready, bool byWorker) {
  for (int spin = 0; spin < kSpins; ++spin) {
    if (ready()) return true;
    if (abandoned_.load()) return false;
    platform::pauseInSpin();
  }
  std::unique_lock lock(sleep_);
  sleepers_.fetch_add(1);
  if (byWorker) {
    // The run may be waiting for an operand that waits on this worker's.
    workersSleeping_.fetch_add(1);
    wakeRun(SIZE_MAX, true);
  }
  while (!ready() && !abandoned_.load()) {
    wake_.wait(lock);
  }
  if (byWorker) workersSleeping_.fetch_sub(1);
  sleepers_.fetch_sub(1);
  return !abandoned_.load();
}

bool ReadAhead::waitForRoom(std::size_t j) {
  if (j < passed_.load() + window_) {
    return true;
  }
  // Woken once half the window beyond j is free: not for each operand
  // passed, when it would only find the window full again. The run needs
  // operand j only after that.
  const std::size_t wakeAt = j + 1 - window_ / 2;
  std::unique_lock lock(sleep_);
  for (;;) {
    // The wake-up point is set before the last look at passed_: release()
    // stores passed_ before it reads the point, so either this look sees
    // the operand passed, or release() sees the point and notifies, under
    // the lock held from here until the wait.
    if (wakeAt < roomWakeAt_.load()) roomWakeAt_.store(wakeAt);
    if (j < passed_.load() + window_ || abandoned_.load()) break;
    if (testing_ != nullptr && std::strcmp(testing_, "delay-room") == 0 && !testFaultMade_.exchange(true)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    roomWake_.wait(lock);
  }
  return !abandoned_.load();
}

void ReadAhead::wakeSleepers() {
  // Whoever is about to sleep has counted itself before its last look.
  if (sleepers_.load() > 0) {
    std::lock_guard lock(sleep_);
    wake_.notify_all();
  }
}

void ReadAhead::wakeRun(std::size_t j, bool force) {
  // The run says it sleeps, and what for, before its last look at what it
  // waits for; it sleeps only while runWakes_ holds what it saw before.
  if (runSleeping_.load() && (force || j == runWakeAt_.load())) {
    runWakes_.fetch_add(1);
    platform::wakeWaiter(runWakes_);
  }
}

bool ReadAhead::claim(std::size_t& first, std::size_t& count) {
  std::size_t next = next_.load();
  do {
    if ((next & kStopped) != 0 || next >= operands_.size()) return false;
    count = std::min(kBatch, operands_.size() - next);
  } while (!next_.compare_exchange_weak(next, next + count));
  first = next;
  return true;
}

void ReadAhead::stopClaiming() {
  next_.fetch_or(kStopped);
  wakeSleepers();
  wakeRun(SIZE_MAX, true);
}

void ReadAhead::advanceClear() {
  std::size_t clear = clear_.load();
  for (;;) {
    std::size_t to = std::max(clear, passed_.load());
    const std::size_t taken = std::min(claimed(), operands_.size());
    while (to < taken) {
      const std::uint64_t mark = slotOf(to).mark.load();
      if (!belongsTo(mark, to) || stateOf(mark) == kHold) break;
      ++to;
    }
    if (to <= clear || clear_.compare_exchange_weak(clear, to)) {
      break;
    }
  }
}

// Returns once no operand before j is to be opened at its turn and not yet
// passed: operand j may be opened now. False: abandoned.
bool ReadAhead::waitForOperandsBefore(std::size_t j) {
  if (j <= clear_.load()) {
    return true;
  }
  for (std::size_t k = clear_.load(); k < j; k = std::max(k, passed_.load())) {
    const Slot& slot = slotOf(k);
    // Until its worker has looked at it, or the run has passed it.
    if (!waitUntil([&] { return belongsTo(slot.mark.load(), k) || passed_.load() > k; })) return false;
    const std::uint64_t mark = slot.mark.load();
    if (belongsTo(mark, k) && stateOf(mark) == kHold) {
      if (!waitUntil([&] { return passed_.load() > k; })) return false;
    }
    ++k;
  }
  return true;
}

void ReadAhead::classified(std::size_t first, std::size_t count) {
  advanceClear();
  wakeSleepers();
  // What is not a regular file is ready for the run now.
  const std::size_t wakeAt = runWakeAt_.load();
  if (wakeAt >= first && wakeAt - first < count && readyForRun(wakeAt)) wakeRun(wakeAt, false);
}

void ReadAhead::reported(std::size_t operand) {
  wakeRun(operand, false);
}

// Counts this worker among those that may hold a file, unless opening is
// paused, in which case it waits. False: abandoned.
bool ReadAhead::startOpening(Worker& me) {
  for (;;) {
    me.mayHoldFile.store(true);
    if (!openingPaused_.load()) return true;
    me.mayHoldFile.store(false);
    wakeSleepers();
    if (!waitUntil([&] { return !openingPaused_.load(); })) return false;
  }
}

void ReadAhead::pauseOpening() {
  openingPaused_.store(true);
  waitUntil(
      [&] {
        for (std::size_t w = 0; w < workerCount_; ++w) {
          if (workerStates_[w].mayHoldFile.load()) return false;
        }
        return true;
      },
      false);
}

void ReadAhead::resumeOpening() {
  openingPaused_.store(false);
  wakeSleepers();
}

void ReadAhead::reportAhead(std::size_t j, saveset::Input& input, saveset::Decoder& decoder, Worker& me) {
  Slot& slot = slotOf(j);
  const char* operand = operands_[j];
  State result = kDeferred;
  if (input.openRegularFile(operand) == 0) {
    bool held = false;
    try {
      if (testing_ != nullptr && std::strcmp(testing_, "no-memory") == 0 && !testFaultMade_.exchange(true)) {
        throw std::bad_alloc();
      }
      slot.recording.clear();
      output::Console console(slot.recording, like_, kMostHeld);
      const Outcome outcome = report_(console, input, decoder, operand);
      console.out().flush();
      slot.ok = outcome.ok;
      held = console.out().error() == 0;  // or too large to hold: the run reads it again
      if (outcome.outOfMemory) throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
      // The run reads this operand and those not taken yet itself.
      held = false;
      stopClaiming();
    }
    if (held) {
      result = kDone;
    } else {
      slot.recording = {};
    }
  }
  input.close();
  me.mayHoldFile.store(false);
  if (openingPaused_.load()) wakeSleepers();
  mark(j, result);
  reported(j);
}

bool ReadAhead::reportBatch(Batch batch, saveset::Input& input, saveset::Decoder& decoder, Worker& me) {
  for (std::size_t j = batch.first; j < batch.first + batch.count; ++j) {
    if (stateOf(slotOf(j).mark.load()) != kRegular) continue;
    if (stopped()) {
      // Out of memory: the run reads them.
      mark(j, kDeferred);
      reported(j);
    } else if (!waitForOperandsBefore(j) || !startOpening(me)) {
      return false;
    } else {
      reportAhead(j, input, decoder, me);
    }
  }
  return true;
}

void ReadAhead::work(Worker& me) {
  saveset::Input input;
  saveset::Decoder decoder;
  // A batch is looked at as a whole, and reported only once the next one
  // has been looked at too: by then those before it have been looked at
  // by their workers, and its operands seldom wait to learn whether one of
  // those holds them back.
  Batch looked{0, 0};
  for (Batch next{0, 0}; claim(next.first, next.count);) {
    const std::size_t last = next.first + next.count - 1;
    if (last >= passed_.load() + window_) {
      // No room yet: what this worker holds goes first, as the run may
      // be waiting for it.
      if (!reportBatch(looked, input, decoder, me) || !waitForRoom(last)) return;
      looked = {0, 0};
    }
    for (std::size_t j = next.first; j <= last; ++j) {
      mark(j, classify(operands_[j]));
    }
    classified(next.first, next.count);
    if (!reportBatch(looked, input, decoder, me)) return;
    looked = next;
  }
  reportBatch(looked, input, decoder, me);
}

bool ReadAhead::readyForRun(std::size_t i) const {
  const std::uint64_t mark = slots_[i % window_].mark.load();
  return (belongsTo(mark, i) && stateOf(mark) != kRegular) || leftToRun(i);
}

ReadAhead::Reported ReadAhead::take(std::size_t i) {
  if (!readyForRun(i)) {
    // Not woken for each operand: the run sleeps until one a little
    // further on is ready, by when most often all before it are too, and
    // then writes them all. Should a worker sleep meanwhile (waiting for an
    // operand the run is to pass), the run waits for operand i alone.
    std::size_t wakeAt = std::min(i + runWakesAfter_, operands_.size() - 1);
    while (!readyForRun(i)) {
      runWakeAt_.store(wakeAt);
      const std::uint32_t wakes = runWakes_.load();
      runSleeping_.store(true);
      if (!readyForRun(wakeAt) && (wakeAt == i || workersSleeping_.load() == 0)) platform::waitWhileEquals(runWakes_, wakes);
      runSleeping_.store(false);
      if (readyForRun(wakeAt) || workersSleeping_.load() > 0) wakeAt = i;
    }
    runWakeAt_.store(SIZE_MAX);
  }
  Slot& slot = slotOf(i);
  const std::uint64_t mark = slot.mark.load();
  if (belongsTo(mark, i) && stateOf(mark) == kDone) {
    return {&slot.recording, slot.ok};
  }
  return {nullptr, true};
}

void ReadAhead::release(std::size_t i) {
  Slot& slot = slotOf(i);
  if (slot.recording.output.capacity() > kMostHeld) slot.recording = {};
  passed_.store(i + 1);
  if (clear_.load() <= i + 1) advanceClear();
  wakeSleepers();
  if (i + 1 >= roomWakeAt_.load()) {
    std::lock_guard lock(sleep_);
    roomWakeAt_.store(SIZE_MAX);
    roomWake_.notify_all();
  }
}

}  // namespace bckinfo::cli
