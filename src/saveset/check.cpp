#include "saveset/check.h"

#include <algorithm>
#include <utility>

namespace bckinfo::saveset {

void SavesetCheck::take(const WalkedBlock& block, bool crcs) {
  if (block.problem == BlockProblem::Trailing) {
    resolve(std::nullopt);
    if (trailingTaken_++ == 0) {
      result_.trailingPad = block.padByte;
      trailingStart_ = block.offset;
    } else if (result_.trailingPad != block.padByte) {
      result_.trailingPad.reset();
    }
    result_.trailingBytes += block.trailingBytes;
    result_.trailingMore = block.trailingMore;
    result_.trailingExamined += block.trailingExamined;
    return;
  }
  if (trailingTaken_ != 0) {
    // A block of the saveset after them: what looked like bytes after its
    // end were blocks that are not (tape records).
    const std::uint64_t records = std::exchange(trailingTaken_, 0);
    for (std::uint64_t i = 0; i < records; ++i) {
      place(Placed{expected_, trailingStart_, BlockProblem::HeaderChecksum, 0, false, {}, false, std::nullopt});
    }
    result_.trailingBytes = 0;
    result_.trailingMore = false;
    result_.trailingExamined = 0;
    result_.trailingPad.reset();
  }
  // Whether the XOR summed ahead covers the run since the last block
  // that closed a group.
  aheadRun_ = aheadRun_ && block.summedAhead && block.offset == nextOffset_;
  nextOffset_ = block.offset + block.present;
  takenAtBoundary_ = aheadRun_ && afterCloser_;
  takenGroupSum_ = aheadRun_ ? block.groupSum : std::nullopt;
  const bool closes = block.summedAhead && block.groupSum.has_value();
  afterCloser_ = closes;
  if (closes) aheadRun_ = true;
  result_.crcs = crcs;
  if (block.crc == CrcState::NotRead) result_.crcsRead = false;
  result_.end = block.offset + block.present;
  if (cut_) {
    // A block after the one found cut: that one was a tape record shorter
    // than a block.
    Placed cut = *std::exchange(cut_, std::nullopt);
    lastCut_ = false;
    cut.problem = BlockProblem::BlockSize;
    place(cut);
  }
  const std::optional<std::uint32_t> number =
      block.headerTrusted() ? std::optional<std::uint32_t>(block.header->NUMBER) : std::nullopt;
  if (block.problem == BlockProblem::Repeated) {
    resolve(number ? std::optional<std::uint32_t>(*number + 1) : std::nullopt);
    outOfGroup(block.bytes, closes);
    ++result_.badBlocks;
    fault(Placed{*number, block.offset, BlockProblem::Repeated, 0, block.redundancy(), {}, false, std::nullopt}, true);
    return;
  }
  resolve(number);
  if (block.problem == BlockProblem::Cut || block.problem == BlockProblem::ReadError) {
    lastCut_ = true;
    const bool inPlace = number && *number >= expected_ && *number - expected_ <= kMostSkipped;
    result_.cutBlock = inPlace ? *number : expected_;
    const Placed cut = placed(block, result_.cutBlock);
    if (block.problem == BlockProblem::ReadError) {
      // A read that failed: the block is bad, and nothing after it is known.
      ++result_.badBlocks;
      fault(cut, false);
    } else {
      cut_ = cut;
    }
    return;
  }
  if (!number || *number == expected_) {
    place(placed(block, expected_, true));
    return;
  }
  // Its place is decided by the block after it.
  pending_ = block;
  pending_->groupSum.reset();
  pending_->records.clear();
  pendingBytes_.assign(block.bytes.begin(), block.bytes.end());
  pending_->bytes = Bytes(pendingBytes_.data(), pendingBytes_.size());
}

void SavesetCheck::outOfGroup(Bytes bytes, bool closes) {
  if (!aheadGroup_ || dataInGroup_ == 0) return;
  if (closes || !parity_ || bytes.size() != parity_->sum().size()) {
    aheadBroken_ = true;
  } else {
    parity_->add(bytes);  // in the XOR summed ahead, and no block of the group
    aheadOut_ = true;
  }
}

SavesetCheck::Placed SavesetCheck::placed(const WalkedBlock& block, std::uint64_t number, bool ahead) const {
  Placed p{number, block.offset, block.problem, block.problemAt, false, {}, false, std::nullopt};
  if (ahead) {
    p.atBoundary = takenAtBoundary_;
    p.groupSum = takenGroupSum_;
  }
  p.redundancy = block.header && block.checksumGood ? block.redundancy()
                                                    : groupSize_ != 0 && dataInGroup_ >= groupSize_;
  // The bytes the parity takes: a block read whole, nothing wrong with it.
  const bool verified = block.crc == CrcState::Verified || block.crc == CrcState::NotStored;
  if (verified && block.problem == BlockProblem::None) p.bytes = block.bytes;
  return p;
}

void SavesetCheck::resolve(std::optional<std::uint32_t> nextNumber) {
  if (!pending_) return;
  const WalkedBlock& block = *pending_;
  const std::uint64_t n = block.header->NUMBER;
  const std::uint64_t e = expected_;
  if (n > e && n - e <= kMostSkipped && (!nextNumber || *nextNumber == n + 1)) {
    // Blocks lost before it: each a bad block at its place.
    for (std::uint64_t k = e; k < n; ++k) {
      place(Placed{k, block.offset, BlockProblem::Missing, 0, groupSize_ != 0 && dataInGroup_ >= groupSize_, {}, false, std::nullopt});
    }
    place(placed(block, n));
  } else if (n < e && nextNumber && *nextNumber == e) {
    // A block out of its place, those around it in theirs: an extra one.
    outOfGroup(pendingBytes_.size() == block.present ? Bytes(pendingBytes_.data(), pendingBytes_.size()) : Bytes(),
               block.redundancy());
    ++result_.badBlocks;
    fault(Placed{n, block.offset, BlockProblem::Number, 0, block.redundancy(), {}, false, std::nullopt}, false);
  } else {
    Placed p = placed(block, e);
    if (p.problem == BlockProblem::None) {
      p.problem = BlockProblem::Number;
      p.bytes = {};
    }
    place(p);
  }
  pending_.reset();
}

void SavesetCheck::place(const Placed& p) {
  expected_ = p.number + 1;
  if (p.redundancy) {
    placeRedundancy(p);
  } else {
    placeData(p);
  }
}

std::optional<std::size_t> SavesetCheck::fault(const Placed& p, bool restorable) {
  if (result_.faults.size() >= CheckResult::kMostFaults) return std::nullopt;
  result_.faults.push_back({p.number, p.offset, p.problem, p.at, p.redundancy, restorable});
  return result_.faults.size() - 1;
}

void SavesetCheck::shortGroupFollowed() {
  if (!shortGroup_) return;
  Placed closing = *std::exchange(shortGroup_, std::nullopt);
  closing.problem = BlockProblem::GroupSize;
  closing.at = shortGroupSize_;
  ++result_.badBlocks;
  fault(closing, false);
}

void SavesetCheck::closeGroup(bool redundancyGood) {
  if (redundancyGood && badInGroup_ == 1 && badFault_) result_.faults[*badFault_].restorable = true;
  dataInGroup_ = 0;
  badInGroup_ = 0;
  badFault_.reset();
  groupVerified_ = true;
  aheadGroup_ = false;
  aheadBroken_ = false;
  aheadOut_ = false;
  if (parity_) parity_->clear();
}

void SavesetCheck::placeData(const Placed& p) {
  shortGroupFollowed();
  const bool bad = p.problem != BlockProblem::None;
  if (groupSize_ != 0 && dataInGroup_ >= groupSize_) {
    // The group is full: its redundancy block belongs here, and is not.
    if (!bad) {
      Placed misplaced = p;
      misplaced.problem = BlockProblem::GroupSize;
      misplaced.at = static_cast<std::size_t>(dataInGroup_);  // the group size, at most 65535
      ++result_.badBlocks;
      fault(misplaced, false);
    }
    closeGroup(false);
  }
  if (dataInGroup_ == 0) {
    groupFirst_ = p.number;
    aheadGroup_ = p.atBoundary;
  }
  ++result_.dataBlocks;
  ++dataInGroup_;
  if (bad) {
    ++result_.badBlocks;
    ++badInGroup_;
    badFault_ = fault(p, false);
  }
  if (groupSize_ == 0 || !groupVerified_) return;
  if (p.bytes.empty()) {
    groupVerified_ = false;
    return;
  }
  if (!parity_) parity_.emplace(p.bytes.size());
  if (parity_->sum().size() != p.bytes.size()) {
    groupVerified_ = false;
    return;
  }
  if (!aheadGroup_) parity_->add(p.bytes);
}

void SavesetCheck::placeRedundancy(const Placed& p) {
  shortGroupFollowed();
  ++result_.redundancyBlocks;
  bool good = p.problem == BlockProblem::None;
  // The XOR summed ahead, with what was XORed out of it where anything was.
  std::optional<Bytes> aheadSum;
  if (aheadGroup_ && good && groupVerified_ && parity_) {
    if (aheadBroken_ || !p.groupSum || p.groupSum->size() != parity_->sum().size()) {
      groupVerified_ = false;
    } else if (aheadOut_) {
      parity_->add(*p.groupSum);
    } else {
      aheadSum = p.groupSum;
    }
  }
  if (!good) {
    ++result_.badBlocks;
    fault(p, false);
  } else if (groupSize_ != 0 && groupVerified_ && dataInGroup_ != 0 && !p.bytes.empty() && parity_ &&
             !(aheadSum ? GroupParity::sumMatches(*aheadSum, p.bytes) : parity_->matches(p.bytes))) {
    // Every block of the group verified, and the XOR of them is not this
    // one: the group is not what was written (without CRCs, which block
    // of it is not known).
    Placed mismatch = p;
    mismatch.problem = BlockProblem::Parity;
    ++result_.badBlocks;
    if (const std::optional<std::size_t> at = fault(mismatch, false)) {
      result_.faults[*at].firstBlock = groupFirst_;
      result_.faults[*at].lastBlock = groupFirst_ + dataInGroup_ - 1;
    }
    good = false;
  }
  const std::uint64_t size = dataInGroup_;
  closeGroup(good);
  if (good && groupSize_ != 0 && size < groupSize_) {
    // Only the last group may be shorter.
    shortGroup_ = p;
    shortGroupSize_ = static_cast<std::size_t>(size);
  }
}

CheckResult SavesetCheck::finish() {
  resolve(std::nullopt);
  CheckResult result = result_;
  result.groupSize = groupSize_;
  if (lastCut_) {
    result.verdict = CheckResult::Verdict::Cut;
    result.insideBlock = true;
  } else if (result.dataBlocks + result.redundancyBlocks == 0 || (groupSize_ != 0 && dataInGroup_ != 0)) {
    result.verdict = CheckResult::Verdict::Cut;
  } else if (result.badBlocks != 0) {
    result.verdict = CheckResult::Verdict::Damaged;
  } else if (lastFileIncomplete_) {
    result.verdict = CheckResult::Verdict::Cut;
    result.insideFile = true;
  } else if (result.incompleteFiles != 0) {
    result.verdict = CheckResult::Verdict::Damaged;
  }
  // Files a bad block took data from are known incomplete for that.
  if (result.badBlocks != 0 || lastCut_) result.incompleteFiles = 0;
  return result;
}

}  // namespace bckinfo::saveset
