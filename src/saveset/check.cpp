#include "saveset/check.h"

namespace bckinfo::saveset {

void SavesetCheck::closeGroup(bool redundancyGood) {
  if (redundancyGood && badInGroup_ == 1 && badFault_) result_.faults[*badFault_].restorable = true;
  dataInGroup_ = 0;
  badInGroup_ = 0;
  badFault_.reset();
}

void SavesetCheck::take(const WalkedBlock& block, bool crcs) {
  if (block.problem == BlockProblem::Padding) {
    result_.paddingBytes += block.present;
    result_.paddingByte = block.padByte;
    return;
  }
  result_.paddingBytes = 0;  // what came before was no padding, but more saveset
  result_.crcs = crcs;
  if (block.crc == CrcState::NotRead) result_.crcsRead = false;
  result_.end = block.offset + block.present;
  if (block.problem == BlockProblem::Cut || block.problem == BlockProblem::ReadError) {
    lastCut_ = true;
    result_.cutBlock = block.position;
    if (block.problem == BlockProblem::ReadError) {
      // A read that failed: the block is bad, and nothing after it is known.
      ++result_.badBlocks;
      if (result_.faults.size() < CheckResult::kMostFaults) {
        result_.faults.push_back({block.position, block.offset, block.problem, 0, false, false});
      }
    }
    return;
  }
  // A header that fails its checksum does not say what the block is; its
  // place in the group does.
  const bool redundancy = block.header && block.checksumGood
                              ? block.redundancy()
                              : groupSize_ != 0 && dataInGroup_ >= groupSize_;
  const bool bad = block.problem != BlockProblem::None;
  if (bad) {
    ++result_.badBlocks;
    if (result_.faults.size() < CheckResult::kMostFaults) {
      result_.faults.push_back({block.position, block.offset, block.problem, block.problemAt, redundancy, false});
      if (!redundancy) badFault_ = result_.faults.size() - 1;
    } else if (!redundancy) {
      badFault_.reset();
    }
  }
  if (redundancy) {
    ++result_.redundancyBlocks;
    closeGroup(!bad);
  } else {
    ++result_.dataBlocks;
    ++dataInGroup_;
    if (bad) ++badInGroup_;
  }
}

CheckResult SavesetCheck::finish() {
  CheckResult result = result_;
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
  }
  return result;
}

}  // namespace bckinfo::saveset
