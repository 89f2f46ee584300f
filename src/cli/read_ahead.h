#pragma once

// Operands reported ahead of their turn by a small pool of threads, while
// the run writes them out in order.
//
// A worker takes the next few operands, and only when it knows one to be
// a regular file (from its folder's listing, see listed_kinds.h, or else
// from stat()) does it open it (by its whole name), read it and write its
// report into a recording. While the next report is not ready, the run
// takes operands too, as a worker does, but never waits on a worker that
// may be waiting on it. Anything else ("-", a FIFO, a tape or other
// device, a name for one of the process's own descriptors such as
// /dev/stdin or /proc/self/fd/N) is left to the run, at its turn, and no
// worker opens an operand after it until the run has passed it: a FIFO
// still holds back every operand after it, and a device is never opened
// early. An open that fails ahead of its turn (no descriptors left, a file
// gone) is not reported either: the run opens that operand again at its
// turn and says what it finds. So the run writes, byte for byte and in the
// same order on both streams, what it writes one operand at a time.
//
// What the pool holds is bounded: at most window operands, each report at
// most kMostHeld bytes. A report that grows beyond that (a tape image of
// many savesets, a dump of thousands of items) is dropped and left to the
// run, which writes it as it reads. Should the pool run out of memory or
// threads, it stops taking operands and the run reads the rest itself.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "cli/listed_kinds.h"
#include "cli/operand_report.h"
#include "output/console.h"
#include "saveset/decode.h"
#include "saveset/input.h"

namespace bckinfo::cli {

class ReadAhead {
 public:
  struct Size {
    std::size_t threads = 0;  // 0: no pool, every operand at its turn
    std::size_t window = 0;   // operands held at most
    std::size_t most = 0;     // threads the pool may grow to while its reads wait on a disk
  };
  // The pool for a run of operands: none for a few, and no more threads
  // than descriptors free to spare.
  // dumps: the reports are field-by-field dumps, far more work each.
  static Size sizeFor(std::size_t operands, bool dumps);

  // The most bytes of one operand's report (both streams) held for it.
  static constexpr std::size_t kMostHeld = 16384;

  // Reports an opened operand into console. Called by the workers, each
  // with its own input and decoder. Out of memory, the report is not what
  // the run would write.
  using Report =
      std::function<cli::Reported(output::Console&, saveset::Input&, saveset::Decoder&, const char* operand)>;

  // What the pool asks of the system, given by its caller: the run passes
  // real(); a test passes its own, to make the faults the pool must
  // survive (no threads to be had, a worker slow to fall asleep, reads that
  // seem to wait on a disk) happen when it wants them.
  struct System {
    // Starts a thread running body; throws std::system_error (as
    // std::thread does) when none can be started.
    std::function<std::thread(std::function<void()> body)> startThread;
    // Called by a worker, under the pool's lock, between its last look at
    // the window and its sleep until there is room in it.
    std::function<void()> beforeSleepForRoom;
    // The time, to tell reads from the page cache from reads that wait.
    std::function<std::chrono::steady_clock::time_point()> now;
    static System real();
  };

  // Starts size.threads workers, or as many as can be started (none: the
  // run reads every operand itself). listedRegular: every operand was a
  // regular file in its directory's listing a moment ago (a tree walk's
  // files), and is not looked at again before it is opened.
  ReadAhead(std::span<char* const> operands, Size size, const output::Console& like, Report report, System system,
            bool listedRegular = false);
  // The workers stop at once, wherever the run has got to.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  struct Taken {
    const output::Recording* recording;  // null: the run reports the operand itself
    bool ok;
    Found found;
  };
  // Operand i's report, once it is ready; operands are taken in order.
  Taken take(std::size_t i);
  // The run is done with operand i: workers may go on past it.
  void release(std::size_t i);

  // The run's own open failed for want of descriptors: until resumeOpening(),
  // the workers open nothing, and pauseOpening() returns once they have
  // closed every file they held.
  void pauseOpening();
  void resumeOpening();

 private:
  enum State : std::uint8_t {
    kRegular = 1,  // a regular file, being reported
    kHold,         // not a regular file: at its turn, and nothing after it is opened before
    kDeferred,     // reported at its turn (missing, a directory, an open that failed)
    kDone,         // its recording is ready
  };
  // Operand i's slot is shared with i + window, i + 2 window and so on; its
  // mark says whose it is now and how far that operand has come.
  struct alignas(64) Slot {
    std::atomic<std::uint64_t> mark{0};  // 0: nobody's yet
    output::Recording recording;         // written by its worker alone until kDone
    bool ok = false;
    Found found;
  };
  static std::uint64_t markOf(std::size_t operand, State state) { return (operand + 1) << 3 | state; }
  static bool belongsTo(std::uint64_t mark, std::size_t operand) { return mark >> 3 == operand + 1; }
  static State stateOf(std::uint64_t mark) { return static_cast<State>(mark & 7); }

  // Waiting: a short spin, since most waits are for another thread's
  // system call, then sleep until something changes. Those who change a
  // mark, passed_, next_ or the opening pause wake the sleepers, if there
  // are any. Returns false, and at once, once the pool is abandoned.
  template <typename Ready>
  bool waitUntil(Ready ready);
  void wakeSleepers();
  // Until operand j's slot is free: the run has passed the operand before
  // it there. False: abandoned.
  bool waitForRoom(std::size_t j);

  // Operands are taken in order until the pool stops taking them; the
  // run then reads those not taken itself.
  // A worker takes a few operands at a time.
  static constexpr std::size_t kOperandsClaimed = 16;
  // Takes the next few operands, once they fit in the window, or, unless
  // waitsForRoom, only if they do now.
  bool claim(std::size_t& first, std::size_t& count, bool waitsForRoom);
  void stopClaiming();
  std::size_t claimed() const { return next_.load() & ~kStopped; }
  bool leftToRun(std::size_t i) const { return (next_.load() & kStopped) != 0 && i >= claimed(); }

  struct alignas(64) Worker {
    std::atomic<bool> holdsFile{false};  // it may have a file open
  };
  void work(Worker& worker);
  // One more worker, if the pool may have one. Called by the run alone.
  void addWorker();
  // The operands the run reported in its place (0: none it could take),
  // and the time their opens and first reads took.
  std::size_t helpAhead(std::chrono::steady_clock::duration& reading);
  // Whether the run may go on to operand i: it is reported, or left to
  // the run.
  bool readyForRun(std::size_t i) const;
  // Wakes the run, if it sleeps and what it waits for is ready, once a
  // quarter of the window beyond it is done too (marked: the operand just
  // marked), or whenever (kNobody) the caller is about to wait itself.
  void wakeRun(std::size_t marked);
  // opening: if given, the time the open and the first read took is added.
  void reportAhead(std::size_t j, saveset::Input& input, saveset::Decoder& decoder,
                   std::chrono::steady_clock::duration* opening = nullptr);
  bool startOpening(Worker& worker);
  // Whether operand names one of the process's own descriptors, or what
  // the process is (/dev/stdin, /proc/self/fd/3): what it opens differs
  // between the run and a worker.
  bool namesProcessDescriptor(const char* operand) const;
  State classify(std::size_t j) const;
  bool waitForOperandsBefore(std::size_t j);
  // Moves clear_ on past every operand now known not to hold back those
  // after it.
  void advanceClear();
  void lookAt(std::size_t first, std::size_t count, State* kinds);
  void mark(std::size_t operand, State state);
  Slot& slotOf(std::size_t i) { return slots_[i % window_]; }

  std::span<char* const> operands_;
  std::size_t window_;
  const output::Console& like_;
  Report report_;
  std::unique_ptr<Slot[]> slots_;
  // What the operands are, from their directories' listings, for a run
  // of enough of them; learnt on a thread of its own while the pool reads.
  static constexpr std::size_t kOperandsToList = 64;
  ListedKinds listed_;
  bool listedRegular_;
  std::thread lister_;
  static constexpr std::size_t kStopped = ~(SIZE_MAX >> 1);  // in next_: no operand is taken any more
  alignas(64) std::atomic<std::size_t> next_{0};    // the next operand a worker takes, and kStopped
  alignas(64) std::atomic<std::size_t> passed_{0};  // operands the run is done with
  alignas(64) std::atomic<std::size_t> clear_{0};   // no operand before this holds back those after it
  std::mutex sleep_;
  std::condition_variable wake_;
  alignas(64) std::atomic<std::size_t> sleepers_{0};
  std::condition_variable roomWake_;
  alignas(64) std::atomic<std::size_t> roomWakeAt_{SIZE_MAX};  // passed_ at which to wake those waiting for room
  static constexpr std::size_t kNobody = SIZE_MAX;
  std::mutex runSleep_;
  std::condition_variable runWake_;
  alignas(64) std::atomic<std::size_t> runWaitsFor_{kNobody};  // the operand the run sleeps for
  std::atomic<bool> abandoned_{false};
  std::atomic<bool> openingPaused_{false};
  std::string workingDirectory_;         // for the relative names of the process's own descriptors
  System system_;
  saveset::Input helperInput_;
  saveset::Decoder helperDecoder_;
  std::unique_ptr<Worker[]> workerStates_;  // for size.most workers
  std::size_t mostWorkers_ = 0;
  int slowReads_ = 0;  // the run's helps in turn that read slowly
  std::vector<std::thread> workers_;
};

}  // namespace bckinfo::cli
