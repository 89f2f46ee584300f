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

#ifdef BCKINFO_HAVE_ARCHIVE
#include "container/archive.h"
#endif

namespace bckinfo::cli {
namespace {

// Measured over 10,000 savesets in a warm page cache on 15 processors,
// each worker with a descriptor table of its own and the run reading
// beside them while it waits: four workers read them in 0.43 of the time
// head takes, at 1.47 times its processor time; five in 0.40 at 1.52, six
// in 0.38 at 1.55. Each one more buys less time and costs more processor
// time than the one before, as their opens and path lookups meet in the
// kernel. Where reads wait on a disk or a network, even a small machine
// gains from them. Measured again side by side, six workers against four,
// 21 runs in pairs, twice, on the same machine under load: 0.81 of the
// time for 1.01 to 1.03 of the processor time (eight: 0.79 of the time
// for 1.06 to 1.08), the time the run waited for the workers having
// become the most of it.
constexpr std::size_t kThreads = 6;
// A dump (-v) costs several times the formatting a summary does, work the
// threads do apart: six take 0.39 of head's time where four take 0.47.
constexpr std::size_t kThreadsForDumps = 6;
// Reads from a disk, rather than the page cache, wait far longer than the
// kernel's locks hold anyone up: over the same savesets with the page
// cache dropped, four threads take 0.43 of head's time, eight 0.31,
// twelve 0.28. The pool grows by a thread, up to kMostThreads, each time
// the run, reading beside it, twice in turn waits longer than this an
// operand for the opens and first reads (a dump's formatting, however
// long, is no reason to grow).
constexpr std::size_t kMostThreads = 8;
constexpr std::chrono::microseconds kSlowRead{25};
constexpr std::size_t kOperandsPerThread = 4;  // fewer operands than this a thread do not pay for it
// Enough that a worker held up for a moment does not stop the others, and
// many times the operands a worker claims at once (see claim(), wakeRun()
// and release()).
constexpr std::size_t kWindowPerThread = 64;
// Free descriptors kept for the run: the operand it opens itself, and one
// to spare.
constexpr std::size_t kDescriptorsKept = 2;
// Spins before a wait sleeps: about the time of a short system call.
constexpr int kSpins = 1000;

}  // namespace

ReadAhead::Size ReadAhead::sizeFor(std::size_t operands, bool dumps) {
  // A setting for those who know their disks better (the manual page
  // names it): "0" reads every operand at its turn, "always" starts the
  // pool however few the operands, a number starts that many threads.
  const char* setting = std::getenv("BCKINFO_READ_AHEAD");
  const bool always = setting != nullptr && std::strcmp(setting, "always") == 0;
  const std::size_t asked = setting != nullptr ? std::strtoul(setting, nullptr, 10) : 0;
  const std::size_t wanted = always || asked > 0 ? operands : operands / kOperandsPerThread;
  if ((setting != nullptr && std::strcmp(setting, "0") == 0) || wanted == 0) {
    return {};  // and nothing asked of the system, for a run of one saveset
  }
  std::size_t threads = std::min(asked > 0 ? std::min<std::size_t>(asked, 64) : dumps ? kThreadsForDumps : kThreads,
                                 wanted);
  std::size_t most = asked > 0 ? threads : std::min(kMostThreads, wanted);
  const std::size_t free = platform::freeDescriptors(most + kDescriptorsKept);
  most = std::min(most, free > kDescriptorsKept ? free - kDescriptorsKept : 0);
  threads = std::min(threads, most);
  if (threads == 0) {
    return {};
  }
  return {threads, threads * kWindowPerThread, most};
}

ReadAhead::System ReadAhead::System::real() {
  return {
      .startThread = [](std::function<void()> body) { return std::thread(std::move(body)); },
      .beforeSleepForRoom = [] {},
      .now = [] { return std::chrono::steady_clock::now(); },
  };
}

ReadAhead::ReadAhead(std::span<char* const> operands, Size size, const output::Console& like, Report report,
                     System system, bool listedRegular)
    : operands_(operands),
      window_(size.window),
      like_(like),
      report_(std::move(report)),
      slots_(std::make_unique<Slot[]>(size.window)),
      listed_(operands),
      listedRegular_(listedRegular),
      system_(std::move(system)) {
#ifdef BCKINFO_HAVE_ARCHIVE
  // Under a limit on the address space (ulimit -v), the threads' stacks and
  // their allocators' arenas take what is left of it, and libarchive, were
  // it loaded when the first archive is met, would find no room: a worker
  // that meets one would leave it to the run, and the run would find none
  // either. It is loaded first, where the run may meet one at all.
  if (platform::addressSpaceLimited()) (void)container::Archive::load();
#endif
  workingDirectory_ = platform::workingDirectory();
  if (operands.size() >= kOperandsToList && !listedRegular_) {
    try {
      lister_ = system_.startThread([this] {
        platform::ownDescriptorTable();
        // A listing holds a descriptor for a while: where the threads
        // share one table, a name for one of the process's descriptors,
        // opened at its turn, could meet it.
        if (std::none_of(operands_.begin(), operands_.end(),
                         [this](const char* operand) { return namesProcessDescriptor(operand); })) {
          listed_.learn(abandoned_);
        }
      });
    } catch (const std::exception&) {
      // Each operand is looked at alone.
    }
  }
  try {
    mostWorkers_ = size.most;
    workerStates_ = std::make_unique<Worker[]>(mostWorkers_);
    workers_.reserve(mostWorkers_);
  } catch (const std::bad_alloc&) {
    mostWorkers_ = 0;
  }
  while (workers_.size() < std::min(size.threads, mostWorkers_)) {
    const std::size_t started = workers_.size();
    addWorker();
    if (workers_.size() == started) break;
  }
  // As many workers as could be started; with none, the run reads
  // everything itself.
  if (workers_.empty()) {
    mostWorkers_ = 0;
    stopClaiming();
  }
}

void ReadAhead::addWorker() {
  if (workers_.size() >= mostWorkers_) return;
  try {
    workers_.push_back(system_.startThread([this, &worker = workerStates_[workers_.size()]] { work(worker); }));
  } catch (const std::exception&) {
    mostWorkers_ = workers_.size();  // no more threads to be had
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
  if (lister_.joinable()) lister_.join();
}

bool ReadAhead::namesProcessDescriptor(const char* operand) const {
  return platform::namesOwnDescriptors(operand, workingDirectory_);
}

ReadAhead::State ReadAhead::classify(std::size_t j) const {
  const char* operand = operands_[j];
  if (std::strcmp(operand, "-") == 0 || namesProcessDescriptor(operand)) {
    return kHold;
  }
  if (listedRegular_) return kRegular;
  switch (listed_.kindOf(j)) {
    case ListedKinds::kRegular:
      return kRegular;
    case ListedKinds::kDirectory:
      return kDeferred;
    case ListedKinds::kOther:
      return kHold;
    case ListedKinds::kUnknown:
      break;
  }
  const platform::FileStatus status = platform::statusAheadOfTurn(operand, workingDirectory_);
  if (status.error != 0 || status.kind == platform::FileKind::Directory) {
    return kDeferred;  // it holds nothing up: opening it says what it is
  }
  return status.kind == platform::FileKind::Regular ? kRegular : kHold;
}

template <typename Ready>
bool ReadAhead::waitUntil(Ready ready) {
  for (int spin = 0; spin < kSpins; ++spin) {
    if (ready()) return true;
    if (abandoned_.load()) return false;
    platform::pauseInSpin();
  }
  wakeRun(kNobody);
  std::unique_lock lock(sleep_);
  sleepers_.fetch_add(1);
  while (!ready() && !abandoned_.load()) {
    wake_.wait(lock);
  }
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
  wakeRun(kNobody);
  std::unique_lock lock(sleep_);
  for (;;) {
    // The wake-up point is set before the last look at passed_: release()
    // stores passed_ before it reads the point, so either this look sees
    // the operand passed, or release() sees the point and notifies, under
    // the lock held from here until the wait.
    if (wakeAt < roomWakeAt_.load()) roomWakeAt_.store(wakeAt);
    if (j < passed_.load() + window_ || abandoned_.load()) break;
    system_.beforeSleepForRoom();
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

bool ReadAhead::claim(std::size_t& first, std::size_t& count, bool waitsForRoom) {
  std::size_t next = next_.load();
  for (;;) {
    if ((next & kStopped) != 0 || next >= operands_.size()) return false;
    count = std::min(kOperandsClaimed, operands_.size() - next);
    if (next + count > passed_.load() + window_) {
      if (!waitsForRoom || !waitForRoom(next + count - 1)) return false;
      next = next_.load();
    } else if (next_.compare_exchange_weak(next, next + count)) {
      first = next;
      return true;
    }
  }
}

void ReadAhead::stopClaiming() {
  next_.fetch_or(kStopped);
  wakeSleepers();
  std::lock_guard lock(runSleep_);
  runWake_.notify_one();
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

// Looks at each of the operands claimed, and marks what it is; then moves
// clear_ on once for them all.
void ReadAhead::lookAt(std::size_t first, std::size_t count, State* kinds) {
  for (std::size_t k = 0; k < count; ++k) {
    kinds[k] = classify(first + k);
    slotOf(first + k).mark.store(markOf(first + k, kinds[k]));
  }
  advanceClear();
  wakeSleepers();
  for (std::size_t k = 0; k < count; ++k) {
    if (kinds[k] != kRegular) wakeRun(first + k);
  }
}

void ReadAhead::mark(std::size_t operand, State state) {
  slotOf(operand).mark.store(markOf(operand, state));
  if (state != kDone) {
    advanceClear();
  }
  wakeSleepers();
  if (state != kRegular) wakeRun(operand);
}

// Marks this worker as one that may hold a file, unless opening is
// paused, in which case it waits. False: abandoned.
bool ReadAhead::startOpening(Worker& worker) {
  for (;;) {
    worker.holdsFile.store(true);
    if (!openingPaused_.load()) return true;
    worker.holdsFile.store(false);
    wakeSleepers();
    if (!waitUntil([&] { return !openingPaused_.load(); })) return false;
  }
}

void ReadAhead::pauseOpening() {
  openingPaused_.store(true);
  waitUntil([&] {
    return std::none_of(workerStates_.get(), workerStates_.get() + workers_.size(),
                        [](const Worker& worker) { return worker.holdsFile.load(); });
  });
}

void ReadAhead::resumeOpening() {
  openingPaused_.store(false);
  wakeSleepers();
}

void ReadAhead::reportAhead(std::size_t j, saveset::Input& input, saveset::Decoder& decoder,
                            std::chrono::steady_clock::duration* opening) {
  Slot& slot = slotOf(j);
  const char* operand = operands_[j];
  State result = kDeferred;
  const auto started = opening != nullptr ? system_.now() : std::chrono::steady_clock::time_point{};
  const int error = input.openRegularFile(operand);
  if (opening != nullptr) *opening += system_.now() - started;
  if (error == 0) {
    bool held = false;
    try {
      slot.recording.clear();
      output::Console console(slot.recording, like_, kMostHeld);
      const cli::Reported outcome = report_(console, input, decoder, operand);
      console.out().flush();
      slot.ok = outcome.whole;
      slot.found = outcome.found;
      // Too large to hold, or what a second try may not meet: the run
      // reads it again at its turn.
      held = console.out().error() == 0 && !outcome.momentary;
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
  mark(j, result);
}

void ReadAhead::work(Worker& worker) {
  platform::ownDescriptorTable();
  saveset::Input input;
  saveset::Decoder decoder;
  State kinds[kOperandsClaimed];
  for (std::size_t first = 0, count = 0; claim(first, count, true);) {
    // All of them are looked at before any is opened: by then those
    // claimed before them have been looked at too, most likely, and
    // opening waits for nobody.
    lookAt(first, count, kinds);
    for (std::size_t k = 0; k < count; ++k) {
      if (kinds[k] != kRegular) continue;
      if (!waitForOperandsBefore(first + k) || !startOpening(worker)) return;
      reportAhead(first + k, input, decoder);
      worker.holdsFile.store(false);
    }
  }
  wakeRun(kNobody);
}

// While operand i is not ready, the run reports the next few operands
// itself, as a worker would. It waits only for workers looking at the
// operands they have claimed, which waits on nothing; an operand that
// must wait for the run to pass one before it, the run leaves to be
// opened at its turn.
std::size_t ReadAhead::helpAhead(std::chrono::steady_clock::duration& reading) {
  std::size_t first = 0;
  std::size_t count = 0;
  if (!claim(first, count, false)) return 0;
  State kinds[kOperandsClaimed];
  lookAt(first, count, kinds);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t j = first + k;
    if (kinds[k] != kRegular) continue;
    // Until the operands before it are looked at, or one of them is found
    // to hold up those after it.
    const auto clearOrHeld = [&] {
      const std::size_t clear = clear_.load();
      if (clear >= j) return true;
      const std::uint64_t mark = slotOf(clear).mark.load();
      return belongsTo(mark, clear) && stateOf(mark) == kHold;
    };
    if (!waitUntil(clearOrHeld) || clear_.load() < j || openingPaused_.load()) {
      mark(j, kDeferred);
      continue;
    }
    reportAhead(j, helperInput_, helperDecoder_, &reading);
  }
  return count;
}

bool ReadAhead::readyForRun(std::size_t i) const {
  const std::uint64_t mark = slots_[i % window_].mark.load();
  return (belongsTo(mark, i) && stateOf(mark) != kRegular) || leftToRun(i);
}

void ReadAhead::wakeRun(std::size_t marked) {
  const std::size_t waitsFor = runWaitsFor_.load();
  if (waitsFor == kNobody || (marked != kNobody && marked < waitsFor + window_ / 4) || !readyForRun(waitsFor)) {
    return;
  }
  std::lock_guard lock(runSleep_);
  runWake_.notify_one();
}

ReadAhead::Taken ReadAhead::take(std::size_t i) {
  Slot& slot = slotOf(i);
  while (!readyForRun(i)) {
    std::chrono::steady_clock::duration reading{};
    const std::size_t helped = helpAhead(reading);
    if (helped == 0) break;
    // Twice in turn, lest a moment's delay (a page fault, the processor
    // taken away) count as a slow disk.
    slowReads_ = reading > helped * kSlowRead ? slowReads_ + 1 : 0;
    if (slowReads_ >= 2) {
      addWorker();
      slowReads_ = 0;
    }
  }
  if (!readyForRun(i)) {
    // The run writes far faster than the workers read: rather than spin
    // or be woken for each operand, it sleeps until a quarter of the
    // window is ready, or until a worker is about to wait itself.
    std::unique_lock lock(runSleep_);
    runWaitsFor_.store(i);
    while (!readyForRun(i)) {
      runWake_.wait(lock);
    }
    runWaitsFor_.store(kNobody);
  }
  const std::uint64_t mark = slot.mark.load();
  if (belongsTo(mark, i) && stateOf(mark) == kDone) {
    return {&slot.recording, slot.ok, slot.found};
  }
  return {nullptr, true, {}};
}

void ReadAhead::release(std::size_t i) {
  Slot& slot = slotOf(i);
  if (slot.recording.output.capacity() > kMostHeld) slot.recording = {};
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
