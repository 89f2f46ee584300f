#include "cli/repair_copy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

#include "repair/safe_name.h"
#include "saveset/checksums.h"

namespace bckinfo::cli {
namespace {

// Names tried before the copy is given up: NAME, then NAME.2 to NAME.kMostNames.
constexpr unsigned kMostNames = 1000;
constexpr std::size_t kCompareChunk = 1 << 20;
// The bytes of a copy held before its file is made: a saveset that ends
// within them and needs no mend (it is the operand, whole) costs no write.
constexpr std::size_t kMostHeldBack = 4 << 20;
// Unchanged bytes are handed to the system to copy in runs of at most this.
constexpr std::uint64_t kMostCopied = 16 << 20;
// Bytes written through the program are gathered into writes of at most
// this; at most so many of them wait for the writer.
constexpr std::size_t kMostGathered = 1 << 20;
constexpr std::size_t kMostWaiting = 8;
// What was written is started on its way to the disk in spans of at least
// this: each start wakes a thread.
constexpr std::uint64_t kFlushedTogether = 4 << 20;

std::string_view baseName(std::string_view label) {
  const std::size_t member = label.rfind(": ");
  if (member != std::string_view::npos) label.remove_prefix(member + 2);
  const std::size_t slash = label.find_last_of("/\\");
  return slash == std::string_view::npos ? label : label.substr(slash + 1);
}

// A block handed on to be written has both checksums right, from its bytes.
bool sealed(saveset::Bytes block, bool crcs) {
  if (block.size() < saveset::kBlockHeaderSize) return false;
  const auto field = [&](std::size_t at, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = n; i-- > 0;) v = v << 8 | block[at + i];
    return v;
  };
  if (saveset::headerChecksum(block) != field(saveset::kHeaderChecksumOffset, 2)) return false;
  return !crcs || saveset::blockCrc(block) == field(saveset::kBlockCrcOffset, 4);
}

}  // namespace

FileWriter::FileWriter(int to, int from) : to_(to), from_(from) {
  if constexpr (platform::kThreads) {
    // Without a thread to be had, each write is made as it is handed on,
    // and the one that writes starts the flushes.
    try {
      flusher_ = std::thread([this] { startFlushes(); });
      flushing_ = true;
    } catch (const std::system_error&) {
    }
    try {
      thread_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
    }
  }
}

FileWriter::~FileWriter() { finish(); }

void FileWriter::copy(std::uint64_t to, std::uint64_t from, std::uint64_t count) { hand({to, from, count, {}}); }

void FileWriter::write(std::uint64_t to, std::vector<std::uint8_t> bytes) {
  const std::uint64_t count = bytes.size();
  hand({to, 0, count, std::move(bytes)});
}

std::vector<std::uint8_t> FileWriter::spare(std::size_t capacity) {
  std::vector<std::uint8_t> bytes;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!spares_.empty()) {
      bytes = std::move(spares_.back());
      spares_.pop_back();
    }
  }
  bytes.reserve(capacity);
  return bytes;
}

void FileWriter::hand(Job job) {
  if (!thread_.joinable()) {
    if (error_ == 0) error_ = run(job);
    if (error_ == 0) platform::startWriteBack(to_, job.to, job.count);
    return;
  }
  std::unique_lock<std::mutex> hold(lock_);
  // What waits is bounded by the bytes it holds; a run to copy holds none.
  // Once at the bound, until half of it is written: one wake-up for
  // several writes.
  if (!job.bytes.empty() && writesWaiting_ >= kMostWaiting) {
    room_.wait(hold, [&] { return writesWaiting_ <= kMostWaiting / 2 || error_ != 0; });
  }
  if (error_ != 0) return;
  writesWaiting_ += !job.bytes.empty();
  jobs_.push_back(std::move(job));
  hold.unlock();
  changed_.notify_one();
}

void FileWriter::work() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [&] { return stop_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    writesWaiting_ -= !job.bytes.empty();
    if (writesWaiting_ == kMostWaiting / 2) room_.notify_one();
    const bool failed = error_ != 0;
    hold.unlock();
    const int error = failed ? 0 : run(job);
    hold.lock();
    if (!job.bytes.empty() && spares_.size() < kMostWaiting) {
      job.bytes.clear();
      spares_.push_back(std::move(job.bytes));
    }
    if (error_ == 0 && error != 0) {
      error_ = error;
      room_.notify_all();
    }
    if (error == 0 && !flushing_) {
      hold.unlock();
      platform::startWriteBack(to_, job.to, job.count);
      hold.lock();
    } else if (error == 0) {
      // Started on the way to the disk by the other thread, while this
      // one goes on writing.
      unflushedFrom_ = std::min(unflushedFrom_, job.to);
      unflushedTo_ = std::max(unflushedTo_, job.to + job.count);
      if (unflushedTo_ - unflushedFrom_ >= kFlushedTogether) flush_.notify_one();
    }
  }
}

void FileWriter::startFlushes() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    flush_.wait(hold, [&] {
      return finished_ || (unflushedTo_ > unflushedFrom_ && unflushedTo_ - unflushedFrom_ >= kFlushedTogether);
    });
    if (unflushedTo_ <= unflushedFrom_) return;
    const std::uint64_t from = std::exchange(unflushedFrom_, UINT64_MAX);
    const std::uint64_t to = std::exchange(unflushedTo_, 0);
    hold.unlock();
    platform::startWriteBack(to_, from, to - from);
    hold.lock();
  }
}

int FileWriter::run(Job& job) {
  int error = 0;
  if (!job.bytes.empty()) {
    error = platform::writeAt(to_, job.bytes.data(), job.bytes.size(), job.to);
  } else {
    error = copies_ ? platform::copyRange(from_, job.from, to_, job.to, job.count) : ENOSYS;
    if (error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP) {
      // The system will not copy between these files: the bytes go
      // through the program, from now on.
      copies_ = false;
      error = 0;
      const std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[kCompareChunk]);
      for (std::uint64_t done = 0; done < job.count && error == 0;) {
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(job.count - done, kCompareChunk));
        const std::ptrdiff_t n = platform::readAt(from_, chunk.get(), part, job.from + done);
        if (n <= 0) {
          error = n < 0 ? errno : EIO;
          break;
        }
        error = platform::writeAt(to_, chunk.get(), static_cast<std::size_t>(n), job.to + done);
        done += static_cast<std::uint64_t>(n);
      }
    }
  }
  return error;
}

int FileWriter::finish() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  if (flusher_.joinable()) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      finished_ = true;
    }
    flush_.notify_all();
    flusher_.join();
  }
  return error_;
}

bool FileWriter::failed() {
  if (!thread_.joinable()) return error_ != 0;
  std::lock_guard<std::mutex> hold(lock_);
  return error_ != 0;
}

RepairCopy::RepairCopy(const char* directory, const saveset::Saveset& saveset, const RepairFor& subject, bool* left)
    : directory_(directory),
      subject_(subject),
      mend_(saveset.summary.XORSIZE.value_or(0)),
      copiesRanges_(subject.operandItself && subject.undone == nullptr && subject.fd >= 0),
      left_(left) {
  while (directory_.size() > 1 && directory_.back() == '/') directory_.pop_back();
  name_ = repair::safeName(saveset.summary.SSNAME.value_or(saveset::Bytes{}), baseName(subject.label),
                           saveset.block ? saveset.block->VOLNUM : 1);
}

RepairCopy::~RepairCopy() {
  writer_.reset();  // before the file it writes is closed
  platform::discardNewFile(file_);
}

std::string RepairCopy::pathOf(const std::string& name) const {
  return directory_ == "/" ? "/" + name : directory_ + "/" + name;
}

void RepairCopy::take(const saveset::WalkedBlock& block, bool crcs) {
  crcs_ = crcs;
  mend_.take(block, crcs);
  write();
}

bool RepairCopy::failed() { return error_ != 0 || (writer_ && writer_->failed()); }

void RepairCopy::write() {
  for (const repair::Piece& piece : mend_.pieces()) {
    if (failed()) return;
    // A block handed on as walked was verified as it was read; one made
    // by the mend is verified here.
    if (!piece.from && !sealed(piece.bytes, crcs_)) verified_ = false;
    const bool follows = piece.from && piece.offset == pendingTo_ + pendingCount_ &&
                         *piece.from == pendingFrom_ + pendingCount_;
    if (!opened_ && mayHoldBack() && copiesRanges_ && follows && piece.offset == *piece.from) {
      pendingCount_ += piece.bytes.size();  // the operand's own bytes, at their place
      continue;
    }
    if (!opened_ && mayHoldBack() && !copiesRanges_ && piece.bytes.size() <= kMostHeldBack - heldBack_.size() &&
        piece.offset == heldBack_.size()) {
      heldBack_.insert(heldBack_.end(), piece.bytes.begin(), piece.bytes.end());
      continue;
    }
    if (!open()) return;
    if (copiesRanges_ && piece.from) {
      if (pendingCount_ > 0 && (!follows || pendingCount_ >= kMostCopied)) copyPending();
      if (pendingCount_ == 0) {
        pendingTo_ = piece.offset;
        pendingFrom_ = *piece.from;
      }
      pendingCount_ += piece.bytes.size();
      continue;
    }
    copyPending();
    if (!gathered_.empty() && (piece.offset != gatheredAt_ + gathered_.size() ||
                               piece.bytes.size() > kMostGathered - gathered_.size())) {
      writeGathered();
    }
    if (gathered_.empty()) {
      gatheredAt_ = piece.offset;
      if (gathered_.capacity() == 0) gathered_ = writer_->spare(kMostGathered);
    }
    gathered_.insert(gathered_.end(), piece.bytes.begin(), piece.bytes.end());
  }
}

void RepairCopy::copyPending() {
  if (pendingCount_ == 0 || failed()) return;
  // In runs, each started on its way to the disk once copied.
  for (std::uint64_t done = 0; done < pendingCount_;) {
    const std::uint64_t part = std::min(pendingCount_ - done, kMostCopied);
    writer_->copy(pendingTo_ + done, pendingFrom_ + done, part);
    done += part;
  }
  pendingTo_ += pendingCount_;
  pendingFrom_ += pendingCount_;
  pendingCount_ = 0;
}

void RepairCopy::writeGathered() {
  if (gathered_.empty() || failed()) return;
  writer_->write(gatheredAt_, std::move(gathered_));
  gathered_.clear();
}

// Makes the file, with the bytes held back in it.
bool RepairCopy::open() {
  if (opened_) return !failed();
  if (left_ != nullptr) {
    // Ahead of its turn: written at it.
    *left_ = true;
    error_ = EAGAIN;
    return false;
  }
  opened_ = true;
  error_ = platform::createNewFile(directory_.c_str(), file_);
  if (error_ == 0) {
    writer_.emplace(file_.fd, subject_.fd);
    if (!heldBack_.empty()) writer_->write(0, std::move(heldBack_));
  }
  heldBack_ = {};
  return !failed();
}

int RepairCopy::drain() {
  if (opened_ && writer_) {
    copyPending();
    writeGathered();
  }
  if (writer_) {
    const int error = writer_->finish();
    if (error_ == 0) error_ = error;
  }
  return error_;
}

bool RepairCopy::sameBytes(const std::string& path) const {
  int error = 0;
  const int there = platform::openForReading(path.c_str(), false, error);
  if (there < 0) return false;
  const int ours = platform::openForReading(pathOf(file_.temporary).c_str(), false, error);
  bool same = ours >= 0 && platform::statusOf(there).size == platform::statusOf(ours).size;
  const std::unique_ptr<std::uint8_t[]> a(new std::uint8_t[kCompareChunk]), b(new std::uint8_t[kCompareChunk]);
  for (std::uint64_t at = 0; same;) {
    const std::ptrdiff_t n = platform::readAt(there, a.get(), kCompareChunk, at);
    const std::ptrdiff_t m = platform::readAt(ours, b.get(), kCompareChunk, at);
    same = n == m && n >= 0 && std::memcmp(a.get(), b.get(), static_cast<std::size_t>(n)) == 0;
    if (n <= 0) break;
    at += static_cast<std::uint64_t>(n);
  }
  if (ours >= 0) platform::closeFile(ours);
  platform::closeFile(there);
  return same;
}

report::RepairOutcome RepairCopy::finish(const saveset::CheckResult& check) {
  using Kind = report::RepairOutcome::Kind;
  report::RepairOutcome outcome;
  outcome.mend = mend_.finish();
  write();
  drain();
  outcome.name = name_;
  outcome.path = pathOf(name_);
  if (subject_.undone != nullptr) outcome.undone = subject_.undone->form;
  const auto done = [&](Kind kind) {
    outcome.kind = kind;
    writer_.reset();
    platform::discardNewFile(file_);
    return outcome;
  };
  if (subject_.undone != nullptr && subject_.undone->form == transfer::Form::CrLfToLf &&
      !subject_.undone->readThrough) {
    // Read as stored: the CRs lost are not all placed.
    const std::vector<transfer::UndecidedBlock>& undecided = subject_.undone->undecided;
    outcome.why = undecided.empty() ? std::string("every CR LF became LF, and the CRs lost cannot be placed")
                                    : "block " + std::to_string(undecided.front().number) +
                                          " left undecided: the CRs it lost cannot be placed for certain";
    return done(Kind::NotWhole);
  }
  if (!outcome.mend.whole()) return done(Kind::NotWhole);
  // Every block good, and still a file's data stop short.
  if (check.verdict == saveset::CheckResult::Verdict::Cut) {
    outcome.why = "cut short inside a file's data";
    return done(Kind::NotWhole);
  }
  if (check.incompleteFiles != 0 && check.badBlocks == 0) {
    outcome.why = "a file's data are not all there, and no block says why";
    return done(Kind::NotWhole);
  }
  if (!verified_) {
    outcome.why = "a block written does not verify";
    return done(Kind::NotWhole);
  }
  if (mayHoldBack() && !outcome.mend.changed() && error_ == 0) {
    outcome.path = std::string(subject_.label);
    return done(Kind::AlreadyWhole);
  }
  open();
  if (drain() != 0) {
    outcome.why = std::string("cannot write into ") + directory_ + ": " + platform::errorText(error_);
    return done(Kind::WriteFailed);
  }
  for (unsigned n = 1; n <= kMostNames; ++n) {
    const std::string name = repair::numberedName(name_, n);
    const int error = platform::nameNewFile(file_, name);
    if (error == 0 || (error == EEXIST && sameBytes(pathOf(name)))) {
      outcome.name = name;
      outcome.path = pathOf(name);
      if (n > 1) outcome.taken = pathOf(name_);
      return done(error == 0 ? Kind::Written : Kind::AlreadyThere);
    }
    if (error != EEXIST) {
      outcome.why = std::string("cannot write into ") + directory_ + ": " + platform::errorText(error);
      return done(Kind::WriteFailed);
    }
  }
  outcome.why = "every name from " + name_ + " to " + repair::numberedName(name_, kMostNames) + " is taken";
  return done(Kind::WriteFailed);
}

}  // namespace bckinfo::cli
