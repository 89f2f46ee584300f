#pragma once

// Whether a saveset is whole, from its walked blocks: every block's
// problem, where each belongs by its NUMBER, and its redundancy (XOR)
// blocks' groups.
//
//   SavesetCheck check(groupSize);
//   for each block: check.take(block);
//   CheckResult result = check.finish();
//
// A block's NUMBER says where it belongs: one that skips numbers says
// blocks were lost before it, when the block after it goes on from it (a
// block whose NUMBER fits neither is one wrongly numbered, at its place).
// So a block is judged with the next one in hand; it is copied then, and
// only then.
//
// Each group of the summary's group size of data blocks (the last may be
// shorter) is closed by a redundancy block, which is checked to be their
// XOR when every data block of the group was read whole and verified. A
// bad or missing data block can be restored when it is the only one of its
// group and the group's redundancy block is good: the XOR of the group's
// other blocks and the redundancy block is the block.
//
// A group's XOR is taken from the walk where a thread reading ahead made
// it (WalkedBlock::groupSum): when the group begins with the first block
// after one that closed the last, and every block up to its redundancy
// block was summed ahead, in turn. A block read twice inside it is XORed
// out again; anything else that breaks the run leaves the group's parity
// unchecked, as a group with a bad block is. Else its blocks are XORed here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "saveset/block_walk.h"
#include "saveset/parity.h"

namespace bckinfo::saveset {

struct CheckFault {
  std::uint64_t block;   // its NUMBER: where it belongs in the saveset
  std::uint64_t offset;  // in the copy (Missing: where it would lie)
  BlockProblem what;
  std::size_t at = 0;    // RecordOverrun: the record's offset in the block; GroupSize: the group's data blocks
  bool redundancy = false;
  bool restorable = false;
  std::uint64_t firstBlock = 0;  // Parity: the group's data blocks
  std::uint64_t lastBlock = 0;
};

struct CheckResult {
  enum class Verdict : std::uint8_t { Intact, Damaged, Cut };
  Verdict verdict = Verdict::Intact;
  std::uint64_t dataBlocks = 0;        // the saveset's, those missing included
  std::uint64_t redundancyBlocks = 0;
  std::uint16_t groupSize = 0;         // the summary's
  bool crcs = true;          // the saveset carries block CRCs
  bool crcsRead = true;      // every block was read whole and its CRC verified
  std::uint64_t badBlocks = 0;
  std::vector<CheckFault> faults;  // the first kMostFaults of them
  // Files the listing finds incomplete though no block says why.
  std::uint64_t incompleteFiles = 0;
  // Cut: where the saveset ends, and whether inside a block, before the
  // closing redundancy block, or after a group inside a file's data.
  std::uint64_t end = 0;
  bool insideBlock = false;
  bool insideFile = false;
  std::uint64_t cutBlock = 0;  // insideBlock: its NUMBER
  // Bytes after the saveset's last block that are no part of it: how many
  // (at least, when more), how many were looked at, and the one byte they
  // all are (0x00 or 0x1A) when they are.
  std::uint64_t trailingBytes = 0;
  bool trailingMore = false;
  std::uint64_t trailingExamined = 0;
  std::optional<std::uint8_t> trailingPad;

  // The trailing bytes are a copy's padding: all one pad byte, after a
  // whole saveset.
  bool padded() const { return trailingBytes != 0 && trailingPad && verdict == Verdict::Intact; }

  static constexpr std::size_t kMostFaults = 100;
};

class SavesetCheck {
 public:
  explicit SavesetCheck(std::uint16_t groupSize) : groupSize_(groupSize) {}

  void take(const WalkedBlock& block, bool crcs);
  // The last file's data stop before its end: a saveset that ends on a
  // group's boundary, every block good, is cut all the same.
  void lastFileIncomplete() { lastFileIncomplete_ = true; }
  // A file before the last is incomplete.
  void fileIncomplete() { ++result_.incompleteFiles; }
  CheckResult finish();

 private:
  // A block as judged: where it belongs, what it is, what is wrong.
  struct Placed {
    std::uint64_t number;
    std::uint64_t offset;
    BlockProblem problem;
    std::size_t at;
    bool redundancy;  // by its header; by its place when the header says nothing
    Bytes bytes;      // read whole: for the parity
    bool atBoundary = false;        // the first block after one that closed a group, summed ahead
    std::optional<Bytes> groupSum;  // it closes a group: the XOR summed ahead since the last
  };
  // ahead: the block was taken now (not held for its place), with what the
  // sums made ahead say of it.
  Placed placed(const WalkedBlock& block, std::uint64_t number, bool ahead = false) const;
  void resolve(std::optional<std::uint32_t> nextNumber);
  // A block taken inside the open group that is none of its data blocks
  // (read twice, or out of its place); closes: it closed a group as summed ahead.
  void outOfGroup(Bytes bytes, bool closes);
  void place(const Placed& p);
  void placeData(const Placed& p);
  void placeRedundancy(const Placed& p);
  std::optional<std::size_t> fault(const Placed& p, bool restorable);
  void closeGroup(bool redundancyGood);
  void shortGroupFollowed();

  std::uint16_t groupSize_;
  CheckResult result_;
  std::uint64_t expected_ = 1;  // the NUMBER the next block should have
  // A block whose place waits for the next block's NUMBER, with its bytes.
  std::optional<WalkedBlock> pending_;
  std::vector<std::uint8_t> pendingBytes_;
  // The block a cut was found in, while a block may still follow (a tape
  // record shorter than a block is a cut only when it is the last).
  std::optional<Placed> cut_;
  std::uint64_t trailingTaken_ = 0;  // Trailing blocks taken, which a later block shows to be bad blocks
  std::uint64_t trailingStart_ = 0;

  std::uint64_t dataInGroup_ = 0;
  std::uint64_t badInGroup_ = 0;
  std::uint64_t groupFirst_ = 0;
  std::optional<std::size_t> badFault_;  // index of the group's bad data block among the faults
  std::optional<GroupParity> parity_;
  bool groupVerified_ = true;            // every data block of the group read whole and verified
  // The sums made ahead: every block taken since the last that closed a
  // group was summed ahead and follows the one before it; the last block
  // taken closed one; where the next should lie.
  bool aheadRun_ = true;
  bool afterCloser_ = true;
  std::uint64_t nextOffset_ = 0;
  bool takenAtBoundary_ = false;       // of the block being taken
  std::optional<Bytes> takenGroupSum_;
  bool aheadGroup_ = false;   // the open group's XOR is the one summed ahead (parity_: what to XOR out of it)
  bool aheadBroken_ = false;  // something taken in the group that the XOR summed ahead cannot answer for
  bool aheadOut_ = false;     // a block was XORed out of it (parity_)
  std::optional<Placed> shortGroup_;     // a redundancy block that closed a group short of its size
  std::size_t shortGroupSize_ = 0;
  bool lastCut_ = false;
  bool lastFileIncomplete_ = false;
};

}  // namespace bckinfo::saveset
