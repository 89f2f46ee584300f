#pragma once

// Which CR LF pairs of a block's copy were the block's own, where a text
// tool made every LF not after a CR into CR LF: the block as it was is
// its copy with the CR of some of those pairs taken out, and the block's
// length says how many stay. The choice is made by the block's CRC.
//
// At a fixed length the CRC-32 is affine in the message's bits: the CRC
// of a choice is that of zeros of the length XORed with each byte's
// contribution at its place. A kept CR shifts everything after it by one
// place, so with the contributions of the block's prefixes at shifts 0 to
// 3 computed once, a choice costs a few XORs; choices of three pairs are
// met in the middle (a set of the first pair's terms, looked up for each
// second and third), within a budget of lookups that grows with the block
// size. A choice that meets the CRC is built and checked whole.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "saveset/bytes.h"

namespace bckinfo::transfer {

// The most CR LF pairs of its own a block may hold and still be decided.
constexpr std::size_t kMostOwnPairs = 3;

enum class Choice : std::uint8_t {
  One,          // exactly one choice verifies
  None,         // no choice verifies: the block is not this copy of one
  Several,      // two or more verify: not to be told apart
  OverBudget,   // more choices than the search may try
  WithoutCrcs,  // a choice to make, and no CRC to make it by
};

struct BlockChoice {
  Choice choice;
  std::vector<std::size_t> kept;  // One: the sites whose CR stays, ascending
  std::size_t tried = 0;          // choices looked at
};

class CrLfSearch {
 public:
  explicit CrLfSearch(std::uint32_t blockSize);

  // dropped: the block's copy with the CR of every such pair taken out (at
  // least blockSize - keep bytes); sites: the places in dropped of those
  // pairs' LFs, ascending; keep: how many of their CRs stay (at most
  // kMostOwnPairs). The block is block number of a saveset of blockSize
  // bytes, with CRCs or not. A choice that meets the CRC is built and
  // checked whole before it counts.
  BlockChoice search(saveset::Bytes dropped, std::span<const std::size_t> sites, std::size_t keep, std::uint32_t number,
                     bool crcs);

  // The block that keeping the CRs before the LFs at kept gives, or its
  // first count bytes.
  void build(saveset::Bytes dropped, std::span<const std::size_t> kept, std::vector<std::uint8_t>& into,
             std::size_t count = SIZE_MAX) const;

 private:
  std::uint32_t advance(std::uint32_t r) const { return (r >> 8) ^ table_[r & 0xff]; }
  std::uint32_t times(std::uint32_t a, std::uint32_t b) const;
  // Byte b's contribution at place p of a block.
  std::uint32_t at(std::size_t p, std::uint8_t b) const;

  std::uint32_t size_;
  std::uint32_t table_[256];
  std::vector<std::uint32_t> power_;  // power_[n]: x^(8n) mod P, n zero bytes' shift
  std::vector<std::uint32_t> crAt_;   // crAt_[n]: a CR's contribution with n bytes after it
  std::uint32_t zeros_;               // the CRC of size_ zero bytes
  std::vector<std::uint8_t> candidate_;
};

}  // namespace bckinfo::transfer
