#include "transfer/undo.h"

#include <algorithm>
#include <cstring>

#include "transfer/block_check.h"

namespace bckinfo::transfer {
namespace {

constexpr std::size_t kReadUnit = 16384;
// BareLfToCrLf: the choices tried for one block, at most.
constexpr std::size_t kMostChoices = 4096;

std::ptrdiff_t pullUndone(void* context, std::uint8_t* to, std::size_t count, int& error) {
  Undone& undone = *static_cast<Undone*>(context);
  const std::size_t got = undone.read(to, count);
  if (got == 0 && undone.error() != 0) {
    error = undone.error();
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

}  // namespace

Undone::Undone(Form form, Original& original, std::uint32_t blockSize, bool crcs)
    : form_(form), original_(original), blockSize_(blockSize), crcs_(crcs) {
  in_.resize(form == Form::BareLfToCrLf ? 2 * std::size_t{blockSize} + kReadUnit : kReadUnit);
}

saveset::PullSource Undone::pullSource() { return {&pullUndone, this}; }

int Undone::next() {
  if (inAt_ == inEnd_) {
    if (ended_) return -1;
    inAt_ = 0;
    inEnd_ = original_.read(in_.data(), in_.size());
    if (inEnd_ == 0) {
      ended_ = true;
      return -1;
    }
  }
  return in_[inAt_++];
}

std::size_t Undone::read(std::uint8_t* to, std::size_t count) {
  switch (form_) {
    case Form::LfToCrLf: return readLf(to, count);
    case Form::BareLfToCrLf: return readBareLf(to, count);
    case Form::RecordFraming: return readFramed(to, count);
    case Form::CrLfToLf: break;
  }
  // As stored.
  std::size_t n = 0;
  for (int b; n < count && (b = next()) >= 0;) to[n++] = static_cast<std::uint8_t>(b);
  return n;
}

std::size_t Undone::readLf(std::uint8_t* to, std::size_t count) {
  std::size_t n = 0;
  while (n < count) {
    const int b = next();
    if (b < 0) {
      if (pendingCr_) to[n++] = kCr;  // a CR at the very end
      pendingCr_ = false;
      break;
    }
    if (pendingCr_) {
      pendingCr_ = false;
      if (b == kLf) {
        to[n++] = kLf;
        ++removed_;
        continue;
      }
      to[n++] = kCr;
      --inAt_;  // b is looked at again
      continue;
    }
    if (b == kCr) {
      pendingCr_ = true;
    } else {
      to[n++] = static_cast<std::uint8_t>(b);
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

bool Undone::fillStored(std::size_t need) {
  if (inEnd_ - inAt_ >= need) return true;
  if (inAt_ > 0) {
    std::memmove(in_.data(), in_.data() + inAt_, inEnd_ - inAt_);
    inEnd_ -= inAt_;
    inAt_ = 0;
  }
  while (!ended_ && inEnd_ < need) {
    const std::size_t got = original_.read(in_.data() + inEnd_, in_.size() - inEnd_);
    if (got == 0) ended_ = true;
    inEnd_ += got;
  }
  return inEnd_ >= need;
}

// The choices for a block, in order of how many CR LFs each takes
// otherwise than the rest: the CR dropped at every one, kept at every
// one, then each with one exception, two, and so on, as far as the budget
// goes.
class Choices {
 public:
  explicit Choices(std::size_t sites) : sites_(sites) {}

  // The next choice, into keep (one flag a site); false when none is left.
  bool next(std::vector<bool>& keep) {
    if (tries_ == kMostChoices) return false;
    if (!inverted_) {
      if (!advance()) return false;
    }
    keep.assign(sites_, inverted_);
    for (std::size_t at : exceptions_) keep[at] = !inverted_;
    inverted_ = !inverted_;
    ++tries_;
    return true;
  }

 private:
  // The next set of exceptions: the next combination of their count, or
  // the first of one more.
  bool advance() {
    if (!started_) {
      started_ = true;
      return true;
    }
    const std::size_t count = exceptions_.size();
    for (std::size_t i = count; i-- > 0;) {
      if (exceptions_[i] < sites_ - (count - i)) {
        ++exceptions_[i];
        for (std::size_t j = i + 1; j < count; ++j) exceptions_[j] = exceptions_[j - 1] + 1;
        return true;
      }
    }
    if (count == sites_) return false;
    exceptions_.resize(count + 1);
    for (std::size_t j = 0; j <= count; ++j) exceptions_[j] = j;
    return true;
  }

  std::size_t sites_;
  std::vector<std::size_t> exceptions_;
  bool started_ = false;
  bool inverted_ = false;
  std::size_t tries_ = 0;
};

// The next block: the stored bytes with each CR LF not after a CR taken
// as an LF or as a CR LF, as the first choice whose block verifies has it.
void Undone::undoBlock() {
  const std::size_t size = blockSize_;
  fillStored(2 * size + 2);
  const std::uint8_t* stored = in_.data() + inAt_;
  const std::size_t storedCount = inEnd_ - inAt_;
  std::vector<std::uint8_t> all;   // with every such CR dropped
  std::vector<std::size_t> after;  // after[i]: stored bytes used for all[0..i]
  std::vector<std::size_t> sites;  // where in all an LF lost its CR
  all.reserve(size);
  after.reserve(size);
  std::uint8_t before = before_;
  for (std::size_t i = 0; i < storedCount && all.size() < size;) {
    if (stored[i] == kCr && i + 1 < storedCount && stored[i + 1] == kLf && before != kCr) {
      sites.push_back(all.size());
      all.push_back(kLf);
      i += 2;
    } else {
      all.push_back(stored[i]);
      i += 1;
    }
    before = all.back();
    after.push_back(i);
  }
  block_.clear();
  blockAt_ = 0;
  if (all.empty()) return;
  ++number_;
  // The block a choice gives, and how many bytes of all it takes.
  std::size_t taken = 0;
  bool split = false;  // the block ends with a kept CR, its LF begins the next
  const auto build = [&](const std::vector<bool>& keep, std::vector<std::uint8_t>& into) {
    into.resize(size);
    split = false;
    std::size_t out = 0;
    taken = 0;
    const auto copyTo = [&](std::size_t end) {
      const std::size_t n = std::min(end - taken, size - out);
      std::memcpy(into.data() + out, all.data() + taken, n);
      out += n;
      taken += n;
    };
    for (std::size_t site = 0; site < sites.size() && out < size && !split; ++site) {
      copyTo(sites[site]);
      if (out < size && keep[site]) {
        into[out++] = kCr;
        split = out == size;
      }
    }
    if (out < size && !split) copyTo(all.size());
    into.resize(out);
  };
  std::vector<bool> keep(sites.size(), false);
  bool found = all.size() < size;  // the end: what is there, as it is
  if (!found) {
    Choices choices(sites.size());
    std::vector<std::uint8_t> candidate;
    while (!found && choices.next(keep)) {
      build(keep, candidate);
      found = blockFits(candidate, number_, blockSize_, crcs_);
      if (!crcs_) break;  // without CRCs the data cannot tell
    }
  }
  if (!found) {
    ++unresolved_;
    keep.assign(sites.size(), false);
  }
  build(keep, block_);
  const std::size_t used = (taken == 0 ? 0 : after[taken - 1]) + (split ? 1 : 0);
  std::size_t dropped = 0;
  for (std::size_t s = 0; s < sites.size() && sites[s] < taken; ++s) {
    if (!keep[s]) ++dropped;
  }
  removed_ += dropped;
  if (used == 0) return;
  before_ = stored[used - 1];
  inAt_ += used;
}

std::size_t Undone::readBareLf(std::uint8_t* to, std::size_t count) {
  if (blockAt_ == block_.size()) undoBlock();
  const std::size_t piece = std::min(count, block_.size() - blockAt_);
  std::memcpy(to, block_.data() + blockAt_, piece);
  blockAt_ += piece;
  return piece;
}

}  // namespace bckinfo::transfer
