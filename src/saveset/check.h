#pragma once

// Whether a saveset is whole, from its walked blocks: every block's
// problem, and the redundancy (XOR) blocks' groups. A bad data block can be
// restored when it is the only bad data block of its group and the group's
// redundancy block is good: the XOR of the group's other blocks and the
// redundancy block is the block.
//
//   SavesetCheck check(groupSize);
//   for each block: check.take(block);
//   CheckResult result = check.finish();

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "saveset/block_walk.h"

namespace bckinfo::saveset {

struct CheckFault {
  std::uint64_t block;   // its position, counting from 1
  std::uint64_t offset;  // in the saveset
  BlockProblem what;
  std::size_t at = 0;    // RecordOverrun: the record's offset in the block
  bool redundancy = false;
  bool restorable = false;
};

struct CheckResult {
  enum class Verdict : std::uint8_t { Intact, Damaged, Cut };
  Verdict verdict = Verdict::Intact;
  std::uint64_t dataBlocks = 0;
  std::uint64_t redundancyBlocks = 0;
  bool crcs = true;          // the saveset carries block CRCs
  bool crcsRead = true;      // every block was read whole and its CRC verified
  std::uint64_t badBlocks = 0;
  std::vector<CheckFault> faults;  // the first kMostFaults of them
  // Cut: where the saveset ends, and whether inside a block, before the
  // closing redundancy block, or after a group inside a file's data.
  std::uint64_t end = 0;
  bool insideBlock = false;
  bool insideFile = false;
  std::uint64_t cutBlock = 0;  // insideBlock: its position
  // Bytes after the closing redundancy block that are a copy's padding
  // (all paddingByte), not part of the saveset.
  std::uint64_t paddingBytes = 0;
  std::uint8_t paddingByte = 0;

  static constexpr std::size_t kMostFaults = 100;
};

class SavesetCheck {
 public:
  explicit SavesetCheck(std::uint16_t groupSize) : groupSize_(groupSize) {}

  void take(const WalkedBlock& block, bool crcs);
  // The last file's data stop before its end: a saveset that ends on a
  // group's boundary, every block good, is cut all the same.
  void lastFileIncomplete() { lastFileIncomplete_ = true; }
  CheckResult finish();

 private:
  void closeGroup(bool redundancyGood);

  std::uint16_t groupSize_;
  CheckResult result_;
  std::uint64_t dataInGroup_ = 0;
  std::uint64_t badInGroup_ = 0;
  std::optional<std::size_t> badFault_;  // index of the group's bad data block among the faults
  bool lastCut_ = false;
  bool lastFileIncomplete_ = false;
};

}  // namespace bckinfo::saveset
