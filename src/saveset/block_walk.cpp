#include "saveset/block_walk.h"

#include <algorithm>

#include "saveset/checksums.h"

namespace bckinfo::saveset {
namespace {

// Reading::Headers reads this much at a block's start (its header and the
// first record headers) and at least this much at a record header further
// on (a file record's data, the record after it).
constexpr std::size_t kHeadRead = 512;
constexpr std::size_t kRecordRead = 256;
// A rest of a block at most this long is read whole, with the next block's start.
constexpr std::size_t kTailRead = 2048;
// Reading::Whole reads this many blocks at a time from a file; a large
// file is read in chunks of as many blocks by a thread of its own.
constexpr std::size_t kBlocksARead = 8;
constexpr std::size_t kBlocksAChunk = 8;

}  // namespace

BlockWalk::BlockWalk(BlockSource& source, Reading reading)
    : source_(&source), whole_(reading == Reading::Whole || !source.seekable() || !source.size()) {}

BlockWalk::BlockWalk() = default;

Bytes BlockWalk::fetch(std::size_t at, std::size_t count) {
  if (at >= block_.present) return {};
  count = std::min(count, block_.present - at);
  if (whole_) return bytes_.subspan(at, count);
  if (at >= windowAt_ && at - windowAt_ <= window_.size() && count <= window_.size() - (at - windowAt_)) {
    return window_.subspan(at - windowAt_, count);
  }
  // The rest of a block is mostly its last record header and filler: read
  // with the next block's start, in one read.
  const std::size_t rest = block_.present - at;
  const std::size_t ahead = rest <= kTailRead ? rest + kHeadRead : 0;
  window_ = source_->read(blockOffset_ + at, std::min(std::max(count, kRecordRead), rest), ahead);
  windowAt_ = at;
  return window_.first(std::min(count, window_.size()));
}

const WalkedBlock* BlockWalk::next() {
  if (done_ || source_ == nullptr) return nullptr;
  if (blockSize_ == 0) {
    // Block 1's header gives the size of every block.
    const Bytes head = source_->read(0, kBlockHeaderSize);
    std::optional<BlockHeader> first;
    if (head.size() == kBlockHeaderSize) {
      first = decodeBlockHeader(head.first<kBlockHeaderSize>());
      blockSize_ = first->BLOCKSIZE;
      crcs_ = (first->FLAGS & kBlockFlagNoCrc) == 0;
    }
    if (blockSize_ < kSmallestBlock || blockSize_ > kLargestBlock) {
      // Nothing to walk by: one block of the bytes there are, and the end.
      done_ = true;
      block_ = WalkedBlock{};
      block_.offset = 0;
      block_.position = 1;
      block_.present = head.size();
      block_.header = first;
      block_.problem = first ? BlockProblem::BlockSize : BlockProblem::Cut;
      if (first) block_.checksumGood = headerChecksum(head) == first->CHECKSUM;
      return &block_;
    }
    fileData_.reserve(blockSize_);
    if (whole_) {
      source_->readAheadInChunks(blockSize_, kBlocksAChunk, crcs_);
    } else {
      source_->expectBlockStarts(blockSize_);
    }
  }
  const std::uint64_t offset = block_.position * std::uint64_t{blockSize_};
  const std::uint64_t position = block_.position + 1;
  std::size_t present;
  if (whole_) {
    bytes_ = source_->read(offset, blockSize_, source_->seekable() ? kBlocksARead * blockSize_ : blockSize_);
    present = bytes_.size();
  } else {
    const std::uint64_t size = *source_->size();
    present = offset >= size ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(blockSize_, size - offset));
    window_ = present == 0 ? Bytes{} : source_->read(offset, std::min(kHeadRead, present));
    windowAt_ = 0;
    if (window_.size() < std::min(kHeadRead, present)) present = window_.size();
  }
  if (present == 0 && source_->error() == 0) {
    done_ = true;
    return nullptr;
  }
  block_.offset = offset;
  block_.position = position;
  block_.present = present;
  blockOffset_ = offset;
  decode();
  if (block_.problem == BlockProblem::Cut || block_.problem == BlockProblem::ReadError) done_ = true;
  return &block_;
}

const WalkedBlock& BlockWalk::take(Bytes block, std::uint64_t offset) {
  if (blockSize_ == 0) {
    blockSize_ = static_cast<std::uint32_t>(std::min<std::size_t>(block.size(), kLargestBlock));
    if (block.size() >= kBlockHeaderSize) {
      const BlockHeader first = decodeBlockHeader(block.first<kBlockHeaderSize>());
      if (first.BLOCKSIZE >= kSmallestBlock && first.BLOCKSIZE <= kLargestBlock) blockSize_ = first.BLOCKSIZE;
      crcs_ = (first.FLAGS & kBlockFlagNoCrc) == 0;
    }
    fileData_.reserve(blockSize_);
  }
  block_.offset = offset;
  block_.position += 1;
  block_.present = block.size();
  bytes_ = block;
  whole_ = true;
  decode();
  return block_;
}

void BlockWalk::decode() {
  WalkedBlock& b = block_;
  b.records.clear();
  fileData_.clear();
  b.header.reset();
  b.checksumGood = false;
  b.crc = whole_ ? (crcs_ ? CrcState::Mismatch : CrcState::NotStored) : CrcState::NotRead;
  b.problem = BlockProblem::None;
  b.problemAt = 0;
  // What follows a closing redundancy block may be a copy's padding to
  // whole sectors: no block at all.
  if (afterRedundancy_ && source_ != nullptr && allPadding()) {
    b.problem = BlockProblem::Padding;
    return;
  }
  afterRedundancy_ = false;
  const Bytes head = fetch(0, kBlockHeaderSize);
  const bool whole = b.present == blockSize_;
  const BlockProblem shortProblem = source_ != nullptr && source_->error() != 0 ? BlockProblem::ReadError : BlockProblem::Cut;
  if (head.size() < kBlockHeaderSize) {
    b.problem = b.present < blockSize_ ? shortProblem : BlockProblem::BlockSize;
    return;
  }
  b.header = decodeBlockHeader(head.first<kBlockHeaderSize>());
  // Computed ahead by the threads reading a large file, else here.
  const std::optional<BlockSums> sums = source_ != nullptr && whole ? source_->sumsAt(b.offset) : std::nullopt;
  b.checksumGood = (sums ? sums->checksum : headerChecksum(head)) == b.header->CHECKSUM;
  if (whole_ && crcs_ && whole) {
    b.crc = (sums ? sums->crc : blockCrc(bytes_)) == b.header->CRC ? CrcState::Verified : CrcState::Mismatch;
  }
  const bool redundancy = b.redundancy();
  if (b.present < blockSize_ && source_ != nullptr) {
    b.problem = shortProblem;
  } else if (!b.checksumGood) {
    b.problem = BlockProblem::HeaderChecksum;
  } else if (b.crc == CrcState::Mismatch && whole) {
    b.problem = BlockProblem::Crc;
  } else if (!whole || (!redundancy && b.header->BLOCKSIZE != blockSize_)) {
    b.problem = BlockProblem::BlockSize;
  } else if (b.header->NUMBER != b.position) {
    b.problem = BlockProblem::Number;
  }
  afterRedundancy_ = redundancy && b.problem == BlockProblem::None;
  const bool readable = b.problem == BlockProblem::None || (b.problem == BlockProblem::Cut && b.checksumGood);
  if (readable && !redundancy) walkRecords();
}

// Whether the block's bytes present are all 0x00 or all 0x1A (the end of
// file mark some copies pad with). A block's header never starts so, so
// this reads no more than the header's start of one that is not.
bool BlockWalk::allPadding() {
  constexpr std::uint8_t kSubstitute = 0x1a;
  const Bytes start = fetch(0, std::min<std::size_t>(kBlockHeaderSize, block_.present));
  if (start.empty() || (start[0] != 0 && start[0] != kSubstitute)) return false;
  const std::uint8_t pad = start[0];
  for (std::uint8_t byte : start) {
    if (byte != pad) return false;
  }
  for (std::size_t at = start.size(); at < block_.present;) {
    const Bytes piece = fetch(at, block_.present - at);
    if (piece.empty()) return false;
    for (std::uint8_t byte : piece) {
      if (byte != pad) return false;
    }
    at += piece.size();
  }
  block_.padByte = pad;
  return true;
}

void BlockWalk::walkRecords() {
  WalkedBlock& b = block_;
  const std::size_t end = blockSize_;
  std::size_t at = b.header->SIZE;
  // The first fault found in the block is the one it is reported for.
  const auto overrun = [&b](std::size_t where) {
    if (b.problem != BlockProblem::None) return;
    b.problem = BlockProblem::RecordOverrun;
    b.problemAt = where;
  };
  if (at < kBlockHeaderSize || at > end) {
    overrun(at);
    return;
  }
  while (at != end) {
    if (end - at < kRecordHeaderSize || at > b.present || b.present - at < kRecordHeaderSize) {
      overrun(at);
      return;
    }
    const Bytes raw = fetch(at, kRecordHeaderSize);
    if (raw.size() < kRecordHeaderSize) return;
    const RecordHeader header = decodeRecordHeader(raw.first<kRecordHeaderSize>());
    const std::size_t dataAt = at + kRecordHeaderSize;
    if (header.RSIZE > end - dataAt) {
      overrun(at);
      return;
    }
    if (header.RTYPE == kFillerRecord) return;
    if (header.RSIZE > b.present - dataAt) return;  // cut inside it
    WalkedRecord record{header, at, {}};
    if (header.RTYPE == kFileRecord) {
      const Bytes data = fetch(dataAt, header.RSIZE);
      const std::size_t start = fileData_.size();
      fileData_.insert(fileData_.end(), data.begin(), data.end());  // never beyond the block size reserved
      record.data = Bytes(fileData_.data() + start, data.size());
    }
    b.records.push_back(record);
    at = dataAt + header.RSIZE;
  }
}

}  // namespace bckinfo::saveset
