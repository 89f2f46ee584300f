#pragma once

// The redundancy (XOR) block of a group: bytes 12-35, 40-43, 48-253 and
// 256 to the end are the byte-wise XOR of the group's data blocks. Bytes
// 0-11 (SIZE, OPSYS, SUBSYS, APPLIC, NUMBER), the CRC (36-39), FLAGS
// (44-47, copied) and the header checksum (254-255) are the block's own.
//
//   GroupParity parity(blockSize);
//   for each data block of the group: parity.add(block);
//   bool holds = parity.matches(redundancyBlock);
//
// Blocks shorter than the block size add what they hold.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "saveset/bytes.h"

namespace bckinfo::saveset {

// Whether byte offset of a block is one the XOR covers.
constexpr bool parityCovers(std::size_t offset) {
  return offset >= 12 && !(offset >= 36 && offset < 40) && !(offset >= 44 && offset < 48) &&
         !(offset >= 254 && offset < 256);
}

class GroupParity {
 public:
  explicit GroupParity(std::size_t blockSize) : sum_(blockSize, 0) {}

  // XORs a data block's bytes into the group's sum.
  void add(Bytes block);
  // Starts a new group.
  void clear();
  // Whether redundancy's covered bytes equal the sum: the group is as its
  // redundancy block says. A redundancy block shorter than the block size
  // never matches.
  bool matches(Bytes redundancy) const { return sumMatches(sum_, redundancy); }
  // The same for a sum made elsewhere.
  static bool sumMatches(Bytes sum, Bytes redundancy);
  // The sum: XORed with a group's redundancy block and every data block
  // but one, it is that one's covered bytes.
  const std::vector<std::uint8_t>& sum() const { return sum_; }

 private:
  std::vector<std::uint8_t> sum_;
};

}  // namespace bckinfo::saveset
