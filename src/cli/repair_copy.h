#pragma once

// --repair: the copy of one saveset written into the directory as its
// blocks are walked, mended where its checksums prove the mend, and named
// only once it is whole (see repair/mend.h, repair/safe_name.h).
//
// The writing is done by a thread of the copy's own, so that the walk goes
// on while the system copies and writes: the walk hands it runs of the
// operand's unchanged bytes, for the system to copy, and the bytes it made
// or read otherwise, gathered into larger writes; each is started on its
// way to the disk once written, so that the flush before the copy is named
// has little left to wait for. What waits for it is bounded.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "repair/mend.h"
#include "report/repair_report.h"
#include "saveset/block_walk.h"
#include "saveset/check.h"
#include "saveset/decode.h"
#include "transfer/forms.h"

namespace bckinfo::cli {

// Where the blocks walked come from, for the copy.
struct RepairFor {
  std::string_view label;                        // the operand, or the member: its base name is the fallback name
  const transfer::Diagnosis* undone = nullptr;   // read through a transfer's damage undone
  bool operandItself = false;                    // the operand's own bytes, from their start
  int fd = -1;  // operandItself: the file they are read from, for the system to copy them
};

// Writes into one new file, in order, on a thread of its own where there
// are threads (else at once): runs copied by the system from a file (or
// through the program where it will not), and bytes given.
class FileWriter {
 public:
  FileWriter(int to, int from);
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void copy(std::uint64_t to, std::uint64_t from, std::uint64_t count);
  void write(std::uint64_t to, std::vector<std::uint8_t> bytes);
  // An empty buffer of at least capacity bytes for the next write: one
  // that a write before gave back, where there is one.
  std::vector<std::uint8_t> spare(std::size_t capacity);
  // Waits for what was handed on; the error number of the first write
  // that failed, 0 when none did.
  int finish();
  // Whether a write failed already (nothing more needs handing on).
  bool failed();

 private:
  struct Job {
    std::uint64_t to;
    std::uint64_t from;
    std::uint64_t count;
    std::vector<std::uint8_t> bytes;  // a write; else a copy from the file
  };
  void hand(Job job);
  int run(Job& job);  // the error number, or 0
  void work();
  // Starts what was written on its way to the disk, on a thread of its own.
  void startFlushes();

  int to_;
  int from_;
  bool copies_ = true;  // the system has not refused to copy between the files
  bool flushing_ = false;  // a thread starts the flushes
  std::mutex lock_;
  std::condition_variable changed_;  // the writer waits for jobs
  std::condition_variable room_;     // the one that hands them on waits for room
  std::condition_variable flush_;    // the flusher waits for what to start
  std::deque<Job> jobs_;
  std::size_t writesWaiting_ = 0;  // jobs of bytes among jobs_
  std::vector<std::vector<std::uint8_t>> spares_;  // the buffers of writes done
  bool stop_ = false;
  bool finished_ = false;  // every job is done: the last flush is started, and the flusher stops
  int error_ = 0;
  std::uint64_t unflushedFrom_ = UINT64_MAX;  // written, not yet started on its way to the disk
  std::uint64_t unflushedTo_ = 0;
  std::thread thread_;
  std::thread flusher_;
};

class RepairCopy {
 public:
  // left: set, and nothing done in the directory, should the copy have to
  // be written or named (a report made ahead of its turn); null: it is.
  RepairCopy(const char* directory, const saveset::Saveset& saveset, const RepairFor& subject, bool* left = nullptr);
  ~RepairCopy();
  RepairCopy(const RepairCopy&) = delete;
  RepairCopy& operator=(const RepairCopy&) = delete;

  void take(const saveset::WalkedBlock& block, bool crcs);
  // check: the verdict on the blocks as walked.
  report::RepairOutcome finish(const saveset::CheckResult& check);
  // The copy would have to be written or named, ahead of its turn: the
  // rest of the walk makes no difference.
  bool leftToTurn() const { return left_ != nullptr && *left_; }

 private:
  void write();
  bool open();
  // The unchanged bytes waiting to be copied by the system, at their
  // place in the copy, and in the operand; the bytes waiting to be
  // written, at their place.
  void copyPending();
  void writeGathered();
  // Waits for the writer: the error number of the first write that failed.
  int drain();
  bool failed();
  // The copy may turn out to be the operand's own bytes: held back first
  // (unchanged runs of a file cost nothing to hold: they are copied from
  // it once a mend shows the copy is needed).
  bool mayHoldBack() const { return subject_.operandItself && subject_.undone == nullptr; }
  std::string pathOf(const std::string& name) const;
  // Whether the file at path holds the bytes the new file holds.
  bool sameBytes(const std::string& path) const;

  std::string directory_;
  std::string name_;
  RepairFor subject_;
  repair::SavesetMend mend_;
  bool crcs_ = true;
  platform::NewFile file_;
  std::optional<FileWriter> writer_;
  bool opened_ = false;
  std::vector<std::uint8_t> heldBack_;  // the copy's first bytes, before its file is made
  bool copiesRanges_ = false;           // the system may copy the operand's unchanged bytes
  std::uint64_t pendingTo_ = 0;
  std::uint64_t pendingFrom_ = 0;
  std::uint64_t pendingCount_ = 0;
  std::vector<std::uint8_t> gathered_;
  std::uint64_t gatheredAt_ = 0;
  int error_ = 0;
  bool verified_ = true;
  bool* left_ = nullptr;
};

}  // namespace bckinfo::cli
