#pragma once

// Whether bytes are one whole block of a saveset: its header's checksum,
// the fields every block header of the saveset holds, and the block CRC
// when the saveset carries CRCs.

#include <cstdint>

#include "saveset/bytes.h"

namespace bckinfo::transfer {

// Block 1's header, when header (256 bytes) is one whose checksum
// verifies: the block size and whether the saveset carries CRCs.
struct FirstBlock {
  std::uint32_t blockSize;
  bool crcs;
};
bool firstBlockHeader(saveset::Bytes header, FirstBlock& first);

// Whether header (256 bytes) is that of the saveset's block number: its
// checksum, a SIZE of 256, that NUMBER, and for a data block the saveset's
// block size and a known structure level.
bool headerFits(saveset::Bytes header, std::uint32_t number, std::uint32_t blockSize);

// Whether header (256 bytes) lies where block number's should, by its
// fields alone (SIZE, NUMBER, and a data block's BLOCKSIZE), not its
// checksum: a look that costs next to nothing, for a saveset that passes.
bool headerInPlace(saveset::Bytes header, std::uint32_t number, std::uint32_t blockSize);

// Whether block (blockSize bytes) is block number whole: its header fits
// and, with crcs, its CRC verifies.
bool blockFits(saveset::Bytes block, std::uint32_t number, std::uint32_t blockSize, bool crcs);

}  // namespace bckinfo::transfer
