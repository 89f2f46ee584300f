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
// The sums a thread reading ahead computes of each block; a redundancy
// block by its header closes a group.
bytes::BlockSums blockSums(Bytes block, bool crcs) {
  const std::uint16_t checksum = headerChecksum(block);
  const bool closes = checksum == le16(block.subspan<kHeaderChecksumOffset, 2>()) &&
                      le16(block.subspan<6, 2>()) == kRedundancyBlock;  // APPLIC
  return {crcs ? blockCrc(block) : 0, checksum, closes};
}

}  // namespace

BlockWalk::BlockWalk(bytes::Source& source, Reading reading)
    : source_(&source),
      framed_(source.framed()),
      whole_(framed_ || reading == Reading::Whole || !source.seekable() || !source.size()) {}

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
  window_ = source_->at(blockOffset_ + at, std::min(std::max(count, kRecordRead), rest), ahead);
  windowAt_ = at;
  return window_.first(std::min(count, window_.size()));
}

const WalkedBlock* BlockWalk::next() {
  if (done_) return nullptr;
  if (framed_) return nextRecord();
  if (blockSize_ == 0) {
    // Block 1's header gives the size of every block.
    const Bytes head = source_->at(0, kBlockHeaderSize);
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
    source_->expectBlocks(blockSize_, whole_, blockSums, crcs_, whole_);
  }
  blockOffset_ = block_.position * std::uint64_t{blockSize_};
  // Block 1 is held until the next is asked for, for a look past it.
  source_->release(blockOffset_);
  block_.offset = blockOffset_;
  block_.position += 1;
  if (endNext_) {
    const Bytes looked = source_->at(blockOffset_, kTrailingLook);
    if (looked.empty()) {
      done_ = true;
      return nullptr;
    }
    trailing(looked);
    return &block_;
  }
  readBlock();
  if (block_.present == 0 && source_->error() == 0) {
    done_ = true;
    return nullptr;
  }
  decode();
  const BlockProblem p = block_.problem;
  if (p == BlockProblem::Cut || p == BlockProblem::ReadError || p == BlockProblem::Trailing) done_ = true;
  return &block_;
}

// Reads the block at blockOffset_: the bytes present, whole or its start.
void BlockWalk::readBlock() {
  std::size_t present;
  if (whole_) {
    // Block 1 is read with the blocks after it, so that a look at their
    // headers (for a transfer's damage) finds them held.
    const std::size_t ahead = source_->seekable() ? kBlocksARead * blockSize_ : blockSize_;
    bytes_ = source_->at(blockOffset_, blockOffset_ == 0 ? ahead : blockSize_, ahead);
    bytes_ = bytes_.first(std::min<std::size_t>(bytes_.size(), blockSize_));
    present = bytes_.size();
  } else {
    const std::uint64_t size = *source_->size();
    present = blockOffset_ >= size ? 0
                                   : static_cast<std::size_t>(std::min<std::uint64_t>(blockSize_, size - blockOffset_));
    window_ = present == 0 ? Bytes{} : source_->at(blockOffset_, std::min(kHeadRead, present));
    windowAt_ = 0;
    if (window_.size() < std::min(kHeadRead, present)) present = window_.size();
  }
  block_.present = present;
}

// The next record of a framed source, whole, as the next block, whatever
// is wrong with the one before.
const WalkedBlock* BlockWalk::nextRecord() {
  const std::uint64_t offset = block_.offset + block_.present;
  const std::optional<Bytes> record = source_->record(offset);
  if (!record) {
    done_ = true;
    return nullptr;
  }
  if (blockSize_ == 0) {
    // Block 1's header gives the size of every block; without one that
    // does, its record does.
    blockSize_ = static_cast<std::uint32_t>(std::min<std::size_t>(record->size(), kLargestBlock));
    if (record->size() >= kBlockHeaderSize) {
      const BlockHeader first = decodeBlockHeader(record->first<kBlockHeaderSize>());
      if (first.BLOCKSIZE >= kSmallestBlock && first.BLOCKSIZE <= kLargestBlock) blockSize_ = first.BLOCKSIZE;
      crcs_ = (first.FLAGS & kBlockFlagNoCrc) == 0;
    }
    fileData_.reserve(blockSize_);
    // The records after the first may be read ahead, with their sums.
    source_->expectBlocks(blockSize_, true, blockSums, crcs_, true);
  }
  block_.offset = offset;
  block_.position += 1;
  block_.present = record->size();
  bytes_ = *record;
  decode();
  return &block_;
}

// Whether h, a header whose checksum is good, is that of a block of this
// saveset that may come next: of the saveset's block size (a redundancy
// block's may be 0), numbered near the last block (the check says whether
// it is in its place).
bool BlockWalk::follows(const BlockHeader& h) const {
  if (h.NUMBER == 0 || (h.APPLIC != kRedundancyBlock && h.BLOCKSIZE != blockSize_)) return false;
  // Block 1 again begins another saveset.
  if (h.NUMBER == 1) return lastNumber_ == 0;
  return (h.NUMBER > lastNumber_ ? h.NUMBER - lastNumber_ : lastNumber_ - h.NUMBER) <= kMostSkipped;
}

bool BlockWalk::startsBlock(Bytes head) const {
  if (head.size() < kBlockHeaderSize) return false;
  const BlockHeader h = decodeBlockHeader(head.first<kBlockHeaderSize>());
  return headerChecksum(head) == h.CHECKSUM && follows(h);
}

// Looks past the block at hand, which is no block of the saveset, for one
// that is; none in kTrailingLook bytes and the saveset has ended. Marks
// the block Trailing when the block before closed the saveset; else it is
// a bad block, and what comes after it trailing when more than it is
// there. The look takes the source's buffer, so the block is read again.
bool BlockWalk::noBlockFollows() {
  if (blockOffset_ < followsUntil_) return false;  // looked at before: a block comes
  const Bytes looked = source_->at(blockOffset_, kTrailingLook);
  if (source_->error() != 0) {
    readBlock();
    return false;
  }
  for (std::size_t at = blockSize_; at < looked.size() && kBlockHeaderSize <= looked.size() - at; at += blockSize_) {
    if (startsBlock(looked.subspan(at, kBlockHeaderSize))) {
      followsUntil_ = blockOffset_ + at;
      readBlock();
      return false;
    }
  }
  if (afterRedundancy_) {
    trailing(looked);
    return true;
  }
  if (looked.size() > blockSize_) endNext_ = true;
  readBlock();
  return false;
}

void BlockWalk::trailing(Bytes looked) {
  WalkedBlock& b = block_;
  b.problem = BlockProblem::Trailing;
  b.header.reset();
  b.records.clear();
  b.trailingExamined = looked.size();
  b.padByte.reset();
  constexpr std::uint8_t kSubstitute = 0x1a;
  if (!looked.empty() && (looked[0] == 0 || looked[0] == kSubstitute) &&
      std::all_of(looked.begin(), looked.end(), [&](std::uint8_t byte) { return byte == looked[0]; })) {
    b.padByte = looked[0];
  }
  const std::optional<std::uint64_t> size = framed_ ? std::nullopt : source_->size();
  if (size && *size >= b.offset) {
    // A size an archive declares may be short of what is there.
    b.trailingBytes = std::max<std::uint64_t>(*size - b.offset, looked.size());
    b.trailingMore = false;
  } else {
    b.trailingBytes = looked.size();
    b.trailingMore = !framed_ && looked.size() == kTrailingLook;
  }
  b.present = looked.size();
  done_ = !framed_;
  afterRedundancy_ = false;
}

// The block's header and what its checksums say, from head, its first bytes.
void BlockWalk::readHeader(Bytes head) {
  WalkedBlock& b = block_;
  b.header.reset();
  b.checksumGood = false;
  b.summedAhead = false;
  b.groupSum.reset();
  b.crc = whole_ ? (crcs_ ? CrcState::Mismatch : CrcState::NotStored) : CrcState::NotRead;
  if (head.size() < kBlockHeaderSize) return;
  b.header = decodeBlockHeader(head.first<kBlockHeaderSize>());
  // Computed ahead by the threads reading a large file, else here.
  const bool whole = b.present == blockSize_;
  const std::optional<BlockSums> sums = whole ? source_->sumsAt(b.offset) : std::nullopt;
  b.checksumGood = (sums ? sums->checksum : headerChecksum(head)) == b.header->CHECKSUM;
  // A walk of the blocks' starts takes only their header checksums so.
  if (sums && whole_) {
    b.summedAhead = true;
    if (sums->closes) b.groupSum = source_->groupSumAt(b.offset);
  }
  if (whole_ && crcs_ && whole) {
    b.crc = (sums ? sums->crc : blockCrc(bytes_)) == b.header->CRC ? CrcState::Verified : CrcState::Mismatch;
  }
}

void BlockWalk::decode() {
  WalkedBlock& b = block_;
  b.records.clear();
  fileData_.clear();
  b.problem = BlockProblem::None;
  b.problemAt = 0;
  b.bytes = {};
  Bytes head = fetch(0, kBlockHeaderSize);
  readHeader(head);
  if (b.position > 1 && !(b.checksumGood && follows(*b.header))) {
    // No block of the saveset: what is after it says whether the saveset
    // went on, or ended before it.
    if (!framed_) {
      if (noBlockFollows()) return;
      head = fetch(0, kBlockHeaderSize);
      readHeader(head);
    } else if (afterRedundancy_ || trailingRecords_) {
      trailing(bytes_);
      trailingRecords_ = true;  // until a record starts a block again
      return;
    }
  }
  trailingRecords_ = false;
  afterRedundancy_ = false;
  if (whole_) b.bytes = bytes_;
  const bool whole = b.present == blockSize_;
  const BlockProblem shortProblem = source_->error() != 0 ? BlockProblem::ReadError : BlockProblem::Cut;
  if (!b.header) {
    b.problem = b.present < blockSize_ ? shortProblem : BlockProblem::BlockSize;
    return;
  }
  const bool redundancy = b.redundancy();
  const bool repeated = b.checksumGood && lastHeaderKept_ && std::equal(lastHeader_.begin(), lastHeader_.end(), head.begin());
  if (b.present < blockSize_) {
    // A tape record shorter than a block is a cut when it is the last.
    b.problem = shortProblem;
  } else if (!b.checksumGood) {
    b.problem = BlockProblem::HeaderChecksum;
  } else if (b.crc == CrcState::Mismatch && whole) {
    b.problem = BlockProblem::Crc;
  } else if (!whole || (!redundancy && b.header->BLOCKSIZE != blockSize_)) {
    b.problem = BlockProblem::BlockSize;
  } else if (repeated) {
    b.problem = BlockProblem::Repeated;
  }
  if (b.headerTrusted()) {
    std::copy(head.begin(), head.begin() + kBlockHeaderSize, lastHeader_.begin());
    lastHeaderKept_ = true;
    lastNumber_ = b.header->NUMBER;
  }
  afterRedundancy_ = redundancy && b.problem == BlockProblem::None;
  const bool readable = b.problem == BlockProblem::None || (b.problem == BlockProblem::Cut && b.checksumGood);
  if (readable && !redundancy) walkRecords();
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
