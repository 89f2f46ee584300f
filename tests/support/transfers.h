#pragma once

// What transfers do to a file's bytes, for tests of their diagnosis: the
// text-mode conversions, VMS variable-length record framing and padding
// at the end.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "saveset_builder.h"

namespace bckinfo::testing {

using ByteVector = std::vector<std::uint8_t>;

// A whole saveset (MOVED.BCK, three files, a redundancy block after each
// ten data blocks) for the tests of transfer damage: its data hold LFs,
// and, asked, lines of text ending in CR LF in the second data block and
// two CR LFs among binary bytes in the third. Blocks smaller than 2,048
// bytes hold file records alone.
struct MovedSpec {
  std::uint32_t blockSize = 8192;
  std::size_t dataBlocks = 4;  // about as many blocks of file data
  bool crcs = true;
  bool crLfInData = false;
};
ByteVector movedSaveset(const MovedSpec& spec);

// A whole saveset (OWN.BCK, two files, a redundancy block after each ten
// data blocks) whose file data hold, in each data block, ownPairs CR LF
// pairs of its own among binary bytes holding LFs alone: what a text
// tool's unix2dos conversion must leave as they are. The blocks numbered
// in crowdedBlocks hold crowdedPairs instead. With lineLength,
// the data are lines of text of that length ending in LF alone, as a
// stream file holds them, rather than binary bytes.
struct OwnPairsSpec {
  std::uint32_t blockSize = 8192;
  std::size_t dataBlocks = 12;
  std::size_t ownPairs = 1;
  std::vector<std::uint32_t> crowdedBlocks{};
  std::size_t crowdedPairs = 0;
  bool crcs = true;
  std::size_t lineLength = 0;
};
WholeSaveset savesetWithOwnPairs(const OwnPairsSpec& spec);

// Every LF (0x0a) becomes CR LF.
ByteVector lfToCrLf(const ByteVector& bytes);
// Every LF not after a CR becomes CR LF.
ByteVector bareLfToCrLf(const ByteVector& bytes);
// Every CR LF becomes LF.
ByteVector crLfToLf(const ByteVector& bytes);
// Each record of recordSize bytes behind its 2-byte little-endian length,
// a zero byte after an odd one.
ByteVector recordFramed(const ByteVector& bytes, std::size_t recordSize);
// count bytes of value after the end.
ByteVector padded(ByteVector bytes, std::size_t count, std::uint8_t value);

}  // namespace bckinfo::testing
