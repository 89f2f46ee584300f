#pragma once

// A saveset block by block: each block's header, what its two checksums
// say, and its records, as plain values.
//
//   BlockWalk walk(source, BlockWalk::Reading::Headers);
//   while (const WalkedBlock* block = walk.next()) { ... }
//
// All blocks have the size that block 1's header gives. Reading::Headers
// reads only each block's header and its record headers (and the data of
// file records), at offsets where the source allows it; Reading::Whole
// reads every byte and verifies the block CRC. The header checksum is
// verified either way.
//
// Nothing stops the walk but the end of the bytes: a block whose header
// checksum or CRC does not match, whose size or NUMBER is not the one
// expected, or whose records run past its end, is handed on with its
// problem, and the walk goes on at the next block boundary. A block's
// records are handed on only when nothing is wrong with it. A source of
// tape records hands in each block itself, with take().
//
// Held at most: the source's buffer, and one block's file records.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "saveset/block_source.h"
#include "saveset/bytes.h"
#include "saveset/records.h"

namespace bckinfo::saveset {

// Record types of the blocks after the summary.
constexpr std::uint16_t kFillerRecord = 0;
constexpr std::uint16_t kFileRecord = 3;
constexpr std::uint16_t kFileDataRecord = 4;

// What is wrong with a block, the first found in this order.
enum class BlockProblem : std::uint8_t {
  None,
  Cut,             // the saveset ends inside it
  ReadError,       // a read failed inside it
  HeaderChecksum,  // the header checksum does not match
  Crc,             // the block CRC does not match
  BlockSize,       // its BLOCKSIZE (or its length on tape) is not the saveset's
  Number,          // its NUMBER is not its position
  RecordOverrun,   // a record runs past the end of the block
  Padding,         // after a good redundancy block, bytes all 0x00 or all 0x1A to the end: no block
};

enum class CrcState : std::uint8_t {
  Verified,
  Mismatch,
  NotRead,    // Reading::Headers
  NotStored,  // the saveset was written without block CRCs
};

struct WalkedRecord {
  RecordHeader header;
  std::size_t offset;  // in its block
  Bytes data;          // a file record's data; empty for every other type
};

struct WalkedBlock {
  std::uint64_t offset = 0;    // in the saveset
  std::uint64_t position = 0;  // counting from 1, redundancy blocks included
  std::size_t present = 0;     // bytes of it the saveset holds
  std::optional<BlockHeader> header;  // when its 256 bytes are there
  bool checksumGood = false;
  CrcState crc = CrcState::NotRead;
  BlockProblem problem = BlockProblem::None;
  std::size_t problemAt = 0;  // RecordOverrun: the record's offset in the block
  std::uint8_t padByte = 0;   // Padding: the byte
  std::vector<WalkedRecord> records;

  // A redundancy block by its header; a header that fails its checksum says nothing.
  bool redundancy() const { return header && checksumGood && header->APPLIC == kRedundancyBlock; }
};

class BlockWalk {
 public:
  enum class Reading : std::uint8_t { Headers, Whole };

  // A walk that reads from source. crcs: the saveset carries block CRCs
  // (FLAGS bit 0 of block 1 clear).
  BlockWalk(BlockSource& source, Reading reading);
  // A walk whose blocks are handed in, one at a time (tape records).
  BlockWalk();

  // The next block, valid until the next call; null at the end.
  const WalkedBlock* next();
  // Decodes block, the next one of the saveset, read whole at offset.
  const WalkedBlock& take(Bytes block, std::uint64_t offset);

  // The block size of the saveset (block 1's), 0 before block 1.
  std::uint32_t blockSize() const { return blockSize_; }
  bool crcs() const { return crcs_; }

 private:
  Bytes fetch(std::size_t at, std::size_t count);
  void decode();
  void walkRecords();
  bool allPadding();

  BlockSource* source_ = nullptr;
  bool whole_ = true;
  bool done_ = false;
  std::uint32_t blockSize_ = 0;
  bool crcs_ = true;
  bool afterRedundancy_ = false;  // the block before was a good redundancy block
  WalkedBlock block_;
  Bytes bytes_;          // Whole: the block's bytes present
  std::uint64_t blockOffset_ = 0;
  Bytes window_;         // Headers: the bytes last read of the block
  std::size_t windowAt_ = 0;
  std::vector<std::uint8_t> fileData_;  // the block's file records' data
};

}  // namespace bckinfo::saveset
