#include "cli/read_ahead.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace bckinfo::cli {
namespace {

// Twelve threads read a warm page cache as fast as the kernel lets a
// process open files; more only wait on its locks. Where reads wait on a
// disk or a network, even a small machine gains from a few threads.
constexpr std::size_t kMostThreads = 12;
constexpr std::size_t kFewestThreads = 4;
constexpr std::size_t kOperandsPerThread = 4;  // fewer operands than this a thread do not pay for it
// Enough that a worker held up for a moment does not stop the others; and
// more than twice the threads (see release()).
constexpr std::size_t kWindowPerThread = 32;
// Descriptors kept free for the run's own: the three standard streams, the
// operand it opens itself, and one to spare.
constexpr std::size_t kDescriptorsKept = 5;
// Spins before a wait sleeps: about the time of a short system call.
constexpr int kSpins = 4000;

}  // namespace

ReadAhead::Size ReadAhead::sizeFor(std::size_t operands) {
  // For the tests: "0" reads every operand at its turn, "always" starts the
  // pool however few the operands.
  const char* setting = std::getenv("BCKINFO_READ_AHEAD");
  const bool always = setting != nullptr && std::strcmp(setting, "always") == 0;
  const std::size_t wanted = always ? operands : operands / kOperandsPerThread;
  if ((setting != nullptr && std::strcmp(setting, "0") == 0) || wanted == 0) {
    return {};  // and nothing asked of the system, for a run of one saveset
  }
  const std::size_t processors = std::thread::hardware_concurrency();
  const std::size_t most = std::clamp(processors > 1 ? processors - 1 : 1, kFewestThreads, kMostThreads);
  std::size_t threads = std::min(most, wanted);
  const std::size_t limit = platform::descriptorLimit();
  threads = std::min(threads, limit > kDescriptorsKept ? limit - kDescriptorsKept : 0);
  if (threads == 0) {
    return {};
  }
  return {threads, threads * kWindowPerThread};
}

ReadAhead::ReadAhead(std::span<char* const> operands, Size size, const output::Console& like, Report report)
    : operands_(operands),
      window_(size.window),
      like_(like),
      report_(std::move(report)),
      slots_(std::make_unique<Slot[]>(size.window)) {
  workers_.reserve(size.threads);
  for (std::size_t i = 0; i < size.threads; ++i) {
    workers_.emplace_back([this] { work(); });
  }
}

ReadAhead::~ReadAhead() {
  // Every operand was taken before the run ends, so each worker is past
  // the last one and about to return.
  for (std::thread& worker : workers_) {
    worker.join();
  }
}

ReadAhead::State ReadAhead::classify(const char* operand) const {
  if (std::strcmp(operand, "-") == 0) {
    return kHold;
  }
  const platform::FileStatus status = platform::statusOf(operand);
  if (status.error != 0 || status.kind == platform::FileKind::Directory) {
    return kDeferred;  // it holds nothing up: opening it says what it is
  }
  return status.kind == platform::FileKind::Regular ? kRegular : kHold;
}

template <typename Ready>
void ReadAhead::waitUntil(Ready ready) {
  for (int spin = 0; spin < kSpins; ++spin) {
    if (ready()) return;
    platform::pauseInSpin();
  }
  std::unique_lock lock(sleep_);
  sleepers_.fetch_add(1);
  while (!ready()) {
    wake_.wait(lock);
  }
  sleepers_.fetch_sub(1);
}

void ReadAhead::waitForRoom(std::size_t j) {
  if (j < passed_.load() + window_) {
    return;
  }
  // Woken once half the window beyond j is free: not for each operand
  // passed, when it would only find the window full again. The run needs
  // operand j only after that.
  const std::size_t wakeAt = j + 1 - window_ / 2;
  std::unique_lock lock(sleep_);
  while (j >= passed_.load() + window_) {
    if (wakeAt < roomWakeAt_.load()) roomWakeAt_.store(wakeAt);
    roomWake_.wait(lock);
  }
}

void ReadAhead::wakeSleepers() {
  // Whoever is about to sleep has counted itself before its last look.
  if (sleepers_.load() > 0) {
    std::lock_guard lock(sleep_);
    wake_.notify_all();
  }
}

void ReadAhead::advanceClear() {
  std::size_t clear = clear_.load();
  for (;;) {
    std::size_t to = std::max(clear, passed_.load());
    const std::size_t taken = std::min(next_.load(), operands_.size());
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
// passed: operand j may be opened now.
void ReadAhead::waitForOperandsBefore(std::size_t j) {
  if (j <= clear_.load()) {
    return;
  }
  for (std::size_t k = clear_.load(); k < j; k = std::max(k, passed_.load())) {
    const Slot& slot = slotOf(k);
    // Until its worker has looked at it, or the run has passed it.
    waitUntil([&] { return belongsTo(slot.mark.load(), k) || passed_.load() > k; });
    const std::uint64_t mark = slot.mark.load();
    if (belongsTo(mark, k) && stateOf(mark) == kHold) {
      waitUntil([&] { return passed_.load() > k; });
    }
    ++k;
  }
}

void ReadAhead::mark(std::size_t operand, State state) {
  slotOf(operand).mark.store(markOf(operand, state));
  if (state != kDone) {
    advanceClear();
  }
  wakeSleepers();
}

void ReadAhead::work() {
  saveset::Input input;
  saveset::Decoder decoder;
  for (;;) {
    const std::size_t j = next_.fetch_add(1);
    if (j >= operands_.size()) {
      return;
    }
    waitForRoom(j);
    Slot& slot = slotOf(j);
    const char* operand = operands_[j];
    const State kind = classify(operand);
    mark(j, kind);
    if (kind != kRegular) {
      continue;
    }
    waitForOperandsBefore(j);
    State result = kDeferred;
    if (input.openRegularFile(operand) == 0) {
      slot.recording.clear();
      output::Console console(slot.recording, like_);
      slot.ok = report_(console, input, decoder, operand);
      console.out().flush();
      result = kDone;
    }
    input.close();
    mark(j, result);
  }
}

ReadAhead::Reported ReadAhead::take(std::size_t i) {
  Slot& slot = slotOf(i);
  waitUntil([&] {
    const std::uint64_t mark = slot.mark.load();
    return belongsTo(mark, i) && stateOf(mark) != kRegular;
  });
  if (stateOf(slot.mark.load()) == kDone) {
    return {&slot.recording, slot.ok};
  }
  return {nullptr, true};
}

void ReadAhead::release(std::size_t i) {
  passed_.store(i + 1);
  advanceClear();
  wakeSleepers();
  if (i + 1 >= roomWakeAt_.load()) {
    std::lock_guard lock(sleep_);
    roomWakeAt_.store(SIZE_MAX);
    roomWake_.notify_all();
  }
}

}  // namespace bckinfo::cli
