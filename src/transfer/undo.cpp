/*
 * Reads a stored copy forward and hands out its bytes with the transfer's change undone, through
 * one loop per way of undoing. The loops draw on one input buffer that next() refills, and keep
 * their place (a CR held back, the rest of a record, the next kept offset) between calls, so the
 * result does not depend on how a reader splits its requests.
 */
#include "transfer/undo.h"

#include <algorithm>
#include <cstring>

namespace bckinfo::transfer {
namespace {

constexpr std::size_t kReadUnit = 16384;

}  // namespace

Undone::Undone(Form form, bytes::Source& stored, std::span<const std::uint64_t> keptCrs, bool releasing)
    : form_(form), stored_(stored), releasing_(releasing || stored.seekable()), keptCrs_(keptCrs) {
  in_.resize(kReadUnit);
}

// Bytes got before a failed read are returned as usual; the failure shows as -1 on the following
// call, while 0 is the plain end.
std::ptrdiff_t Undone::pull(std::uint8_t* to, std::size_t count, int& error) {
  const std::size_t got = read(to, count);
  if (got == 0 && this->error() != 0) {
    error = this->error();
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

// The next stored byte, or -1 at the end or after a failed read, which ended_ makes final.
// Advancing storedAt_ is left to the callers.
int Undone::next() {
  if (inAt_ == inEnd_) {
    if (ended_) return -1;
    inAt_ = 0;
    // Copied: another reader of the source may come between two reads.
    const bytes::Bytes got = stored_.at(readAt_, in_.size());
    inEnd_ = got.size();
    if (inEnd_ == 0) {
      ended_ = true;
      return -1;
    }
    std::memcpy(in_.data(), got.data(), inEnd_);
    readAt_ += inEnd_;
    if (releasing_) stored_.release(readAt_);
  }
  return in_[inAt_++];
}

std::size_t Undone::read(std::uint8_t* to, std::size_t count) {
  switch (form_) {
    case Form::LfToCrLf:
    case Form::BareLfToCrLf: return readLf(to, count);
    case Form::RecordFraming: return readFramed(to, count);
    case Form::CrLfToLf: return readLost(to, count);
  }
  return 0;
}

// Every CR LF became LF: a CR goes back before each LF the diagnosis
// placed one before (none: as stored).
std::size_t Undone::readLost(std::uint8_t* to, std::size_t count) {
  std::size_t n = 0;
  while (n < count) {
    if (inAt_ == inEnd_) {
      if (next() < 0) break;
      --inAt_;
    }
    if (!crPutBack_ && keptAt(storedAt_)) {
      to[n++] = kCr;
      // Stays set when to is full here, so the next call goes on with the LF instead of a second
      // CR.
      crPutBack_ = true;
      ++removed_;
      continue;
    }
    // The bytes up to the next place a CR goes back, as they are.
    std::size_t run = std::min(inEnd_ - inAt_, count - n);
    // An offset equal to storedAt_ is passed over, or run would be 0 and the same CR put back
    // again. With offset 1 listed, A LF B gives A, then CR, then LF B.
    std::size_t after = keptNext_;
    while (after < keptCrs_.size() && keptCrs_[after] <= storedAt_) ++after;
    if (after < keptCrs_.size()) {
      run = static_cast<std::size_t>(std::min<std::uint64_t>(run, keptCrs_[after] - storedAt_));
    }
    std::memcpy(to + n, in_.data() + inAt_, run);
    n += run;
    inAt_ += run;
    storedAt_ += run;
    crPutBack_ = false;
  }
  return n;
}

// Moves forward only, so keptCrs_ must ascend and at must not go back between calls.
bool Undone::keptAt(std::uint64_t at) {
  while (keptNext_ < keptCrs_.size() && keptCrs_[keptNext_] < at) ++keptNext_;
  return keptNext_ < keptCrs_.size() && keptCrs_[keptNext_] == at;
}

// Every LF became CR LF, or (BareLfToCrLf) every LF not after a CR did.
std::size_t Undone::readLf(std::uint8_t* to, std::size_t count) {
  const bool bare = form_ == Form::BareLfToCrLf;
  std::size_t n = 0;
  while (n < count) {
    if (!pendingCr_ && inAt_ < inEnd_) {
      // The bytes up to the next CR, as they are.
      const std::uint8_t* from = in_.data() + inAt_;
      const std::size_t most = std::min(inEnd_ - inAt_, count - n);
      const auto* cr = static_cast<const std::uint8_t*>(std::memchr(from, kCr, most));
      const std::size_t run = cr != nullptr ? static_cast<std::size_t>(cr - from) : most;
      if (run > 0) {
        std::memcpy(to + n, from, run);
        n += run;
        inAt_ += run;
        storedAt_ += run;
        before_ = from[run - 1];
        continue;
      }
    }
    const int b = next();
    if (b < 0) {
      if (pendingCr_) to[n++] = kCr;  // a CR at the very end
      pendingCr_ = false;
      break;
    }
    const std::uint64_t at = storedAt_++;
    if (pendingCr_) {
      pendingCr_ = false;
      if (b == kLf) {
        to[n++] = kLf;
        before_ = kLf;
        ++removed_;
        continue;
      }
      // The held CR had no LF after it, so it is data. CR CR LF thus becomes CR LF under LfToCrLf,
      // but stays whole under BareLfToCrLf, where before_ now keeps the second CR.
      to[n++] = kCr;
      before_ = kCr;
      --inAt_;  // b is looked at again
      --storedAt_;
      continue;
    }
    if (b == kCr && !(bare && (before_ == kCr || keptAt(at)))) {
      pendingCr_ = true;
    } else {
      to[n++] = static_cast<std::uint8_t>(b);
      before_ = static_cast<std::uint8_t>(b);
    }
  }
  return n;
}

std::size_t Undone::readFramed(std::uint8_t* to, std::size_t count) {
  std::size_t n = 0;
  while (n < count) {
    if (recordLeft_ == 0) {
      if (padNext_) {
        padNext_ = false;
        if (next() < 0) break;
        ++removed_;
        continue;
      }
      const int low = next();
      const int high = low < 0 ? -1 : next();
      if (high < 0) break;
      recordLeft_ = static_cast<std::size_t>(low) | static_cast<std::size_t>(high) << 8;
      // The bytes 01 7e give 32257, which is odd, so one pad byte is dropped once the record is
      // out.
      padNext_ = (recordLeft_ & 1u) != 0;
      removed_ += 2;
      continue;
    }
    if (inAt_ == inEnd_) {
      const int b = next();
      if (b < 0) break;
      --inAt_;
    }
    const std::size_t piece = std::min({count - n, recordLeft_, inEnd_ - inAt_});
    std::memcpy(to + n, in_.data() + inAt_, piece);
    inAt_ += piece;
    n += piece;
    recordLeft_ -= piece;
  }
  return n;
}

}  // namespace bckinfo::transfer
