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
// Nothing stops the walk but the end of the saveset: a block whose header
// checksum or CRC does not match, whose size is not the saveset's, or
// whose records run past its end, is handed on with its problem, and the
// walk goes on at the next block boundary. Where each block belongs is its
// NUMBER's to say (a skipped or repeated block), which the check decides;
// the walk hands on each block's header, and its records when nothing is
// wrong with it. The same block twice in a row (a tape record read again)
// is handed on as Repeated, without its records.
//
// The saveset ends where no block follows: bytes that are not a block of
// it, with none in the kTrailingLook bytes after them, are handed on as
// one Trailing block that says how many bytes follow, and are not read
// further.
//
// A framed source (a tape's data file) gives each block as one record of
// its own, whatever its length: the blocks then lie one after another,
// each as long as its record (a short one is cut, a long one of the wrong
// size), and what follows a redundancy block without being a block of the
// saveset is trailing record by record, with no look ahead.
//
// Held at most: the source's buffer (kTrailingLook for the look past the
// end), and one block's file records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bytes/source.h"
#include "saveset/bytes.h"
#include "saveset/records.h"

namespace bckinfo::saveset {

using bytes::BlockSums;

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
  RecordOverrun,   // a record runs past the end of the block
  Repeated,        // the block before it again, byte for byte (its header, CRC included)
  Trailing,        // no block: the bytes after the saveset's last block
  // Found by the check, from the blocks around:
  Missing,         // NUMBER skips it
  Number,          // its NUMBER is not where it lies, nor a skip past blocks lost
  Parity,          // a redundancy block that is not the XOR of its group
  GroupSize,       // a group of another size than the summary's
};

// Bytes the walk looks at past a block that is not one, for a block of the
// saveset after them, before it takes them to be no part of it.
constexpr std::size_t kTrailingLook = 1 << 20;
// The most blocks a NUMBER may skip to be taken for where its block
// belongs (blocks lost before it), rather than for a wrong NUMBER.
constexpr std::uint32_t kMostSkipped = 65536;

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
  Bytes bytes;                // Reading::Whole: the bytes present
  std::vector<WalkedRecord> records;
  // Trailing: the bytes from offset to the end (the size when known, else
  // those looked at, and trailingMore), how many were looked at, and the
  // one byte they all are (0x00 or 0x1A), when they are all one.
  std::uint64_t trailingBytes = 0;
  bool trailingMore = false;
  std::size_t trailingExamined = 0;
  std::optional<std::uint8_t> padByte;
  // Summed by a thread reading ahead, which XORs the blocks between those
  // that close a group (redundancy blocks by their headers): where this
  // one closes one, the XOR of the blocks since the last that did (or
  // since offset 0), valid until the next block.
  bool summedAhead = false;
  std::optional<Bytes> groupSum;

  // A redundancy block by its header; a header that fails its checksum says nothing.
  bool redundancy() const { return header && checksumGood && header->APPLIC == kRedundancyBlock; }
  // The header can be trusted to say what the block is and where it belongs.
  bool headerTrusted() const { return header && checksumGood && header->NUMBER != 0; }
};

class BlockWalk {
 public:
  enum class Reading : std::uint8_t { Headers, Whole };

  // A walk that reads from source.
  BlockWalk(bytes::Source& source, Reading reading);

  // The next block, valid until the next call; null at the end.
  const WalkedBlock* next();

  // The block size of the saveset (block 1's), 0 before block 1.
  std::uint32_t blockSize() const { return blockSize_; }
  bool crcs() const { return crcs_; }

 private:
  Bytes fetch(std::size_t at, std::size_t count);
  const WalkedBlock* nextRecord();
  void readBlock();
  void readHeader(Bytes head);
  void decode();
  void walkRecords();
  bool follows(const BlockHeader& header) const;
  bool startsBlock(Bytes head) const;
  bool noBlockFollows();
  void trailing(Bytes looked);

  bytes::Source* source_;
  bool framed_;
  bool whole_ = true;
  bool done_ = false;
  std::uint32_t blockSize_ = 0;
  bool crcs_ = true;
  bool afterRedundancy_ = false;  // the block before was a good redundancy block
  bool endNext_ = false;          // no block follows this one: what does is trailing
  bool trailingRecords_ = false;  // framed: the records since the last block are trailing
  std::uint64_t followsUntil_ = 0;  // a look past a bad block found a block here
  std::uint32_t lastNumber_ = 0;  // the NUMBER of the last block whose header was trusted
  std::array<std::uint8_t, kBlockHeaderSize> lastHeader_{};
  bool lastHeaderKept_ = false;
  WalkedBlock block_;
  Bytes bytes_;          // Whole: the block's bytes present
  std::uint64_t blockOffset_ = 0;
  Bytes window_;         // Headers: the bytes last read of the block
  std::size_t windowAt_ = 0;
  std::vector<std::uint8_t> fileData_;  // the block's file records' data
};

}  // namespace bckinfo::saveset
