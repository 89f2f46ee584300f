/*
 * Tests bytes against what a saveset's block must hold, in layers from cheap to complete.
 * firstBlockHeader learns the block size and CRC use from block 1; callers pass these to the other
 * tests for each later block. headerFits is the shared core, and blockFits adds the exact length
 * and the CRC. No state is kept between calls.
 */
#include "transfer/block_check.h"

#include "saveset/checksums.h"
#include "saveset/decode.h"
#include "saveset/records.h"

namespace bckinfo::transfer {

using saveset::kDataBlock;
using saveset::kLargestBlock;
using saveset::kRedundancyBlock;
using saveset::kSmallestBlock;

bool headerFits(saveset::Bytes header, std::uint32_t number, std::uint32_t blockSize) {
  if (header.size() < saveset::kBlockHeaderSize) return false;
  const saveset::BlockHeader h = saveset::decodeBlockHeader(header.first<saveset::kBlockHeaderSize>());
  if (h.SIZE != saveset::kBlockHeaderSize || h.NUMBER != number || h.CHECKSUM != saveset::headerChecksum(header)) {
    return false;
  }
  if (h.APPLIC == kRedundancyBlock) return true;
  return h.APPLIC == kDataBlock && h.BLOCKSIZE == blockSize && saveset::knownStructureLevel(h.STRUCLEV);
}

bool headerInPlace(saveset::Bytes header, std::uint32_t number, std::uint32_t blockSize) {
  if (header.size() < saveset::kBlockHeaderSize) return false;
  const std::span<const std::uint8_t, saveset::kBlockHeaderSize> raw = header.first<saveset::kBlockHeaderSize>();
  // Read straight from its offset, as the other fields are, so nothing else is decoded.
  const std::uint16_t applic = saveset::le16(raw.subspan<6, 2>());
  return saveset::le16(raw.subspan<0, 2>()) == saveset::kBlockHeaderSize && saveset::le32(raw.subspan<8, 4>()) == number &&
         (applic == kRedundancyBlock || saveset::le32(raw.subspan<40, 4>()) == blockSize);
}

bool firstBlockHeader(saveset::Bytes header, FirstBlock& first) {
  if (header.size() < saveset::kBlockHeaderSize) return false;
  const saveset::BlockHeader h = saveset::decodeBlockHeader(header.first<saveset::kBlockHeaderSize>());
  // No size is known yet, so the header is held to its own BLOCKSIZE; only the range limits that
  // value.
  if (h.BLOCKSIZE < kSmallestBlock || h.BLOCKSIZE > kLargestBlock || !headerFits(header, 1, h.BLOCKSIZE)) {
    return false;
  }
  // Written only on success; a set no-CRC flag gives crcs false.
  first = {h.BLOCKSIZE, (h.FLAGS & saveset::kBlockFlagNoCrc) == 0};
  return true;
}

bool blockFits(saveset::Bytes block, std::uint32_t number, std::uint32_t blockSize, bool crcs) {
  if (block.size() != blockSize || !headerFits(block, number, blockSize)) return false;
  // Without CRCs, damage past the header goes unnoticed here.
  if (!crcs) return true;
  // headerFits has already refused fewer than 256 bytes, which this fixed-size view requires.
  const saveset::BlockHeader h = saveset::decodeBlockHeader(block.first<saveset::kBlockHeaderSize>());
  return h.CRC == saveset::blockCrc(block);
}

}  // namespace bckinfo::transfer
