#include "cli/repair_copy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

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
constexpr std::uint64_t kMostCopied = 64 << 20;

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

RepairCopy::RepairCopy(const char* directory, const saveset::Saveset& saveset, const RepairFor& subject)
    : directory_(directory),
      subject_(subject),
      mend_(saveset.summary.XORSIZE.value_or(0)),
      copiesRanges_(subject.operandItself && subject.undone == nullptr && subject.fd >= 0) {
  while (directory_.size() > 1 && directory_.back() == '/') directory_.pop_back();
  name_ = repair::safeName(saveset.summary.SSNAME.value_or(saveset::Bytes{}), baseName(subject.label),
                           saveset.block ? saveset.block->VOLNUM : 1);
}

RepairCopy::~RepairCopy() { platform::discardNewFile(file_); }

std::string RepairCopy::pathOf(const std::string& name) const {
  return directory_ == "/" ? "/" + name : directory_ + "/" + name;
}

void RepairCopy::take(const saveset::WalkedBlock& block, bool crcs) {
  crcs_ = crcs;
  mend_.take(block, crcs);
  write();
}

void RepairCopy::write() {
  for (const repair::Piece& piece : mend_.pieces()) {
    if (error_ != 0) return;
    // A block handed on as walked was verified as it was read; one made
    // by the mend is verified here.
    if (!piece.from && !sealed(piece.bytes, crcs_)) verified_ = false;
    if (!opened_ && mayHoldBack() && piece.bytes.size() <= kMostHeldBack - heldBack_.size() &&
        piece.offset == heldBack_.size()) {
      heldBack_.insert(heldBack_.end(), piece.bytes.begin(), piece.bytes.end());
      continue;
    }
    if (!open()) return;
    if (copiesRanges_ && piece.from && pendingCount_ > 0 &&
        (piece.offset != pendingTo_ + pendingCount_ || *piece.from != pendingFrom_ + pendingCount_ ||
         pendingCount_ >= kMostCopied)) {
      copyPending();  // which may find that the system does not copy them
    }
    if (copiesRanges_ && piece.from) {
      if (pendingCount_ == 0) {
        pendingTo_ = piece.offset;
        pendingFrom_ = *piece.from;
      }
      pendingCount_ += piece.bytes.size();
      continue;
    }
    copyPending();
    if (error_ == 0) error_ = platform::writeAt(file_.fd, piece.bytes.data(), piece.bytes.size(), piece.offset);
  }
}

void RepairCopy::copyPending() {
  if (pendingCount_ == 0 || error_ != 0) return;
  const std::uint64_t count = pendingCount_;
  pendingCount_ = 0;
  error_ = platform::copyRange(subject_.fd, pendingFrom_, file_.fd, pendingTo_, count);
  if (error_ != ENOSYS && error_ != EXDEV && error_ != EINVAL && error_ != EOPNOTSUPP) return;
  // The system will not copy between these files: the bytes go through
  // the program, from now on as they are walked.
  copiesRanges_ = false;
  error_ = 0;
  const std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[kCompareChunk]);
  for (std::uint64_t done = 0; done < count && error_ == 0;) {
    const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, kCompareChunk));
    const std::ptrdiff_t n = platform::readAt(subject_.fd, chunk.get(), part, pendingFrom_ + done);
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      break;
    }
    error_ = platform::writeAt(file_.fd, chunk.get(), static_cast<std::size_t>(n), pendingTo_ + done);
    done += static_cast<std::uint64_t>(n);
  }
}

// Makes the file, with the bytes held back in it.
bool RepairCopy::open() {
  if (opened_) return error_ == 0;
  opened_ = true;
  error_ = platform::createNewFile(directory_.c_str(), file_);
  if (error_ == 0 && !heldBack_.empty()) error_ = platform::writeAt(file_.fd, heldBack_.data(), heldBack_.size(), 0);
  heldBack_ = {};
  return error_ == 0;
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
  if (opened_) copyPending();
  outcome.name = name_;
  outcome.path = pathOf(name_);
  if (subject_.undone != nullptr) outcome.undone = subject_.undone->form;
  const auto done = [&](Kind kind) {
    outcome.kind = kind;
    platform::discardNewFile(file_);
    return outcome;
  };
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
  if (error_ != 0) {
    outcome.why = std::string("cannot write into ") + directory_ + ": " + std::strerror(error_);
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
      outcome.why = std::string("cannot write into ") + directory_ + ": " + std::strerror(error);
      return done(Kind::WriteFailed);
    }
  }
  outcome.why = "every name from " + name_ + " to " + repair::numberedName(name_, kMostNames) + " is taken";
  return done(Kind::WriteFailed);
}

}  // namespace bckinfo::cli
