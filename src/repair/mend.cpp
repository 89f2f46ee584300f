/*
 * Puts walked blocks at the places their NUMBERs give and mends bad ones group by group. take()
 * settles a block's number and kind, stands in a missing block for each number skipped, and calls
 * placeData() or placeRedundancy(). These share the open group's state: its count, the XOR of its
 * good data blocks and at most one bad data block, which waits for a good redundancy block before
 * build() can make it again. The first failure stays in result_ and later blocks are ignored.
 * finish() comes last and judges a group left open.
 */
#include "repair/mend.h"

#include <algorithm>

#include "saveset/checksums.h"
#include "saveset/records.h"

namespace bckinfo::repair {

using saveset::BlockProblem;
using saveset::Bytes;
using saveset::CrcState;
using saveset::WalkedBlock;

namespace {

// Header fields of a block that are its own, not its group's XOR.
constexpr std::size_t kNumberOffset = 8;
constexpr std::size_t kApplicOffset = 6;
constexpr std::size_t kFlagsOffset = 44;
constexpr std::size_t kOwnFieldsEnd = 12;  // SIZE, OPSYS, SUBSYS, APPLIC, NUMBER
constexpr std::size_t kFlagsSize = 4;

void putLe(std::vector<std::uint8_t>& block, std::size_t at, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) block[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t le32At(Bytes block, std::size_t at) {
  return static_cast<std::uint32_t>(block[at]) | static_cast<std::uint32_t>(block[at + 1]) << 8 |
         static_cast<std::uint32_t>(block[at + 2]) << 16 | static_cast<std::uint32_t>(block[at + 3]) << 24;
}

// The block's bytes as walked: verified, or written without CRCs and its
// header checksum good.
bool verified(const WalkedBlock& block) {
  return block.problem == BlockProblem::None && (block.crc == CrcState::Verified || block.crc == CrcState::NotStored);
}

}  // namespace

// Keeps the first reason only; finish() sets unmended back to None to replace one. Pieces made
// earlier in the same call are dropped too.
void SavesetMend::fail(Unmended why, std::uint64_t block, std::uint64_t other) {
  if (!result_.whole()) return;
  result_.unmended = why;
  result_.block = block;
  result_.other = other;
  pieces_.clear();
}

// NUMBERs start at 1: with 8192-byte blocks, block 3 goes to offset 16384, computed in 64 bits.
void SavesetMend::emit(std::uint64_t number, Bytes bytes, std::optional<std::uint64_t> from) {
  pieces_.push_back({(number - 1) * std::uint64_t{blockSize_}, bytes, from});
}

void SavesetMend::take(const WalkedBlock& block, bool crcs) {
  pieces_.clear();
  if (!result_.whole()) return;
  if (block.problem == BlockProblem::Trailing) {
    ended_ = true;
    result_.trailingBytes += block.trailingBytes;
    result_.trailingMore = block.trailingMore;
    return;
  }
  if (ended_) {
    // Bytes that were no block of the saveset, and then a block of it.
    fail(Unmended::Malformed, expected_);
    return;
  }
  // The first block fixes the block size and whether CRCs count for the whole saveset; crcs of
  // later calls is not looked at.
  if (blockSize_ == 0) {
    crcs_ = crcs;
    blockSize_ = block.header && block.checksumGood ? block.header->BLOCKSIZE : 0;
    if (blockSize_ < saveset::kSmallestBlock || blockSize_ > saveset::kLargestBlock) {
      fail(block.problem == BlockProblem::Cut ? Unmended::Cut : Unmended::Malformed, 1);
      return;
    }
    result_.blockSize = blockSize_;
    parity_.emplace(blockSize_);
  }
  const bool trusted = block.headerTrusted();
  const std::uint64_t number = trusted ? block.header->NUMBER : expected_;
  switch (block.problem) {
    case BlockProblem::Cut: fail(Unmended::Cut, number); return;
    case BlockProblem::ReadError: fail(Unmended::ReadError, number); return;
    case BlockProblem::Repeated:
      // When this block was bad, placeData() already counted it and moved expected_ past it, so
      // the second reading only has to join the XOR and go out as a piece.
      if (bad_ && bad_->number == number && block.bytes.size() == blockSize_) {
        // Read again, and this time whole: the block it failed to be.
        bad_.reset();
        parity_->add(block.bytes);
        emit(number, block.bytes);  // not verified as walked: verified as written
        lastData_.assign(block.bytes.begin(), block.bytes.begin() + saveset::kBlockHeaderSize);
      }
      result_.dropped.push_back(number);
      return;
    case BlockProblem::None:
    case BlockProblem::Crc:
    case BlockProblem::HeaderChecksum: break;
    default: fail(Unmended::Malformed, number); return;
  }
  if (block.problem == BlockProblem::None && !verified(block)) {
    fail(Unmended::NotRead, number);
    return;
  }
  // The limit also bounds the loop below, which places a missing block for each number skipped:
  // with 5 expected and 8 read, these are 5, 6 and 7.
  if (number < expected_ || number - expected_ > saveset::kMostSkipped) {
    fail(Unmended::OutOfPlace, number, expected_);
    return;
  }
  // The blocks it skips were lost: each a bad block at its place.
  while (expected_ < number && result_.whole()) {
    const bool redundancyPlace = groupSize_ != 0 && dataInGroup_ >= groupSize_;
    if (redundancyPlace) {
      placeRedundancy(nullptr, expected_, false);
    } else {
      placeData(nullptr, expected_, false);
    }
  }
  if (!result_.whole()) return;
  const bool good = block.problem == BlockProblem::None;
  // Without a good header checksum the place decides. A block with a bad header that closes a
  // short group is therefore taken for data here; finish() sorts that out.
  const bool redundancy = block.header && block.checksumGood
                              ? block.header->APPLIC == saveset::kRedundancyBlock
                              : groupSize_ != 0 && dataInGroup_ >= groupSize_;
  if (good && block.bytes.size() != blockSize_) {
    fail(Unmended::Malformed, number);
    return;
  }
  if (redundancy) {
    placeRedundancy(&block, number, good);
  } else {
    placeData(&block, number, good);
  }
}

void SavesetMend::placeData(const WalkedBlock* block, std::uint64_t number, bool good) {
  expected_ = number + 1;
  if (shortGroup_) {
    // A group before this one closed short: only the last may.
    fail(Unmended::GroupSize, number);
    return;
  }
  if (groupSize_ != 0 && dataInGroup_ >= groupSize_) {
    fail(Unmended::GroupSize, number);
    return;
  }
  if (dataInGroup_ == 0) groupFirst_ = number;
  ++dataInGroup_;
  if (good) {
    // Only good blocks enter the XOR, so it lacks exactly the group's bad one.
    parity_->add(block->bytes);
    emit(number, block->bytes, block->offset);
    lastData_.assign(block->bytes.begin(), block->bytes.begin() + saveset::kBlockHeaderSize);
    return;
  }
  if (groupSize_ == 0) {
    fail(Unmended::NoRedundancy, number);
  } else if (bad_) {
    result_.first = groupFirst_;
    fail(Unmended::TwoBad, bad_->number, number);
  } else if (!crcs_) {
    fail(Unmended::NoCrcs, number);
  } else {
    Bad bad{number, {}, false};
    // Bytes of another length can't be compared with a rebuilt block, so such a block is kept as
    // if missing.
    if (block != nullptr && block->bytes.size() == blockSize_) {
      bad.bytes.assign(block->bytes.begin(), block->bytes.end());
      bad.headerGood = block->checksumGood;
    }
    bad_ = std::move(bad);
  }
}

// Lays the block out in layers: the covered bytes, the fields the XOR doesn't give, this block's
// APPLIC and NUMBER, then both checks computed afresh. own is empty for a missing block, and like
// then supplies the fields.
bool SavesetMend::build(std::uint64_t number, const std::vector<std::uint8_t>& covered, const Block& own, bool ownGood,
                        const Block& like, std::uint16_t applic, Block& built) {
  const Block& fields = ownGood ? own : like;
  if (fields.size() < saveset::kBlockHeaderSize) {
    fail(Unmended::Malformed, number);
    return false;
  }
  built = covered;
  std::copy_n(fields.begin(), kOwnFieldsEnd, built.begin());
  std::copy_n(fields.begin() + kFlagsOffset, kFlagsSize, built.begin() + kFlagsOffset);
  // The 12 bytes copied above include APPLIC at 6 and NUMBER at 8, possibly a neighbour's, so both
  // are set again here.
  putLe(built, kApplicOffset, applic, 2);
  putLe(built, kNumberOffset, number, 4);
  // Both fields are zero while the CRC is computed; the header checksum comes last, from a block
  // already holding its CRC.
  putLe(built, saveset::kBlockCrcOffset, 0, 4);
  putLe(built, saveset::kHeaderChecksumOffset, 0, 2);
  if (crcs_) putLe(built, saveset::kBlockCrcOffset, saveset::blockCrc(built), 4);
  putLe(built, saveset::kHeaderChecksumOffset, saveset::headerChecksum(built), 2);
  if (own.size() == built.size() && crcs_ && le32At(own, saveset::kBlockCrcOffset) != le32At(built, saveset::kBlockCrcOffset)) {
    // Its own CRC field says otherwise: that field alone was hit, or
    // the block rebuilt is not the one written.
    const auto crcEnd = static_cast<std::ptrdiff_t>(saveset::kBlockCrcOffset + 4);
    const bool onlyCrc = std::equal(own.begin(), own.begin() + saveset::kBlockCrcOffset, built.begin()) &&
                         std::equal(own.begin() + crcEnd, own.end(), built.begin() + crcEnd);
    if (!onlyCrc) {
      fail(Unmended::RebuiltCrc, number);
      return false;
    }
  }
  // Walks the result as a saveset of one block. Its CRC and checksum are fresh, so this tests the
  // contents; a missing block has no CRC field to test against.
  bytes::OneRecord block(Bytes(built.data(), built.size()));
  saveset::BlockWalk walk(block, saveset::BlockWalk::Reading::Whole);
  const WalkedBlock* walked = walk.next();
  if (walked == nullptr || walked->problem != BlockProblem::None || !verified(*walked)) {
    fail(Unmended::RebuiltRecords, number);
    return false;
  }
  return true;
}

void SavesetMend::placeRedundancy(const WalkedBlock* block, std::uint64_t number, bool good) {
  expected_ = number + 1;
  if (groupSize_ == 0 && !good) {
    fail(Unmended::NoRedundancy, number);
    return;
  }
  if (shortGroup_) {
    fail(Unmended::GroupSize, number);
    return;
  }
  result_.first = groupFirst_;
  result_.last = number - 1;
  const std::vector<std::uint8_t>& sum = parity_->sum();
  if (good) {
    const Bytes redundancy = block->bytes;
    if (bad_) {
      // The group's XOR and its redundancy block give the bad block's covered bytes.
      std::vector<std::uint8_t> covered(blockSize_);
      // Data bytes 05, 03 and a bad 09 have redundancy 0F: the good ones XOR to 06, and 06 ^ 0F
      // gives 09.
      for (std::size_t i = 0; i < covered.size(); ++i) covered[i] = sum[i] ^ redundancy[i];
      const Block like = !lastData_.empty() ? lastData_ : Block(redundancy.begin(), redundancy.begin() + saveset::kBlockHeaderSize);
      if (!build(bad_->number, covered, bad_->bytes, bad_->headerGood, like, saveset::kDataBlock, rebuiltData_)) return;
      result_.rebuilt.push_back(bad_->number);
      // Uses a buffer apart from built_, since one take() can hand on both: with a group size of
      // 1, blocks 2 and 3 missing and 4 read, block 2 goes out from built_ and block 3 from here.
      emit(bad_->number, Bytes(rebuiltData_.data(), rebuiltData_.size()));
    } else if (groupSize_ != 0 && dataInGroup_ != 0 && !parity_->matches(redundancy)) {
      fail(Unmended::Parity, number);
      return;
    }
    emit(number, redundancy, block->offset);
    lastRedundancy_.assign(redundancy.begin(), redundancy.begin() + saveset::kBlockHeaderSize);
  } else {
    if (bad_) {
      result_.first = groupFirst_;
      fail(Unmended::TwoBad, bad_->number, number);
      return;
    }
    if (!crcs_) {
      fail(Unmended::NoCrcs, number);
      return;
    }
    Block own;
    bool ownGood = false;
    if (block != nullptr && block->bytes.size() == blockSize_) {
      own.assign(block->bytes.begin(), block->bytes.end());
      ownGood = block->checksumGood;
    }
    // With no bad data, the XOR is what the redundancy block covers. A data header can serve as
    // like because build() sets APPLIC.
    if (!build(number, sum, own, ownGood, !lastRedundancy_.empty() ? lastRedundancy_ : lastData_,
               saveset::kRedundancyBlock, built_)) {
      return;
    }
    result_.recomputed.push_back(number);
    emit(number, Bytes(built_.data(), built_.size()));
  }
  closeGroup();
}

void SavesetMend::closeGroup() {
  // Must come before the count is reset. With a group size of 10, closing after 7 makes the next
  // block placed fail with GroupSize.
  if (groupSize_ != 0 && dataInGroup_ < groupSize_) shortGroup_ = true;
  dataInGroup_ = 0;
  bad_.reset();
  if (parity_) parity_->clear();
}

MendResult SavesetMend::finish() {
  pieces_.clear();
  if (result_.whole() && expected_ == 1) fail(Unmended::NoBlocks, 0);
  if (result_.whole() && groupSize_ != 0 && dataInGroup_ != 0) {
    if (bad_ && bad_->number == expected_ - 1 && !bad_->bytes.empty()) {
      // The last block, bad and taken for data by its place, may be the
      // redundancy block closing a short last group: so it is when the
      // group's XOR is that block.
      Bad last = std::move(*bad_);
      bad_.reset();
      --dataInGroup_;
      const Block like = !lastRedundancy_.empty() ? lastRedundancy_ : lastData_;
      if (build(last.number, parity_->sum(), last.bytes, last.headerGood, like, saveset::kRedundancyBlock, built_)) {
        // build() accepts a block that differs in its CRC field alone. Here the CRC must match
        // too, as it is what shows this to be a redundancy block.
        if (le32At(Bytes(last.bytes.data(), last.bytes.size()), saveset::kBlockCrcOffset) !=
            le32At(Bytes(built_.data(), built_.size()), saveset::kBlockCrcOffset)) {
          // Taken for a redundancy block on its CRC's word alone.
          result_.unmended = Unmended::None;
          fail(Unmended::Cut, last.number);
        } else {
          result_.recomputed.push_back(last.number);
          emit(last.number, Bytes(built_.data(), built_.size()));
          closeGroup();
        }
      } else {
        // build() has recorded its own reason and fail() keeps the first, so it is cleared to let
        // the saveset be reported as cut short.
        result_.unmended = Unmended::None;
        result_.first = groupFirst_;
        result_.last = last.number;
        fail(Unmended::Cut, 0);
      }
    } else {
      result_.first = groupFirst_;
      result_.last = expected_ - 1;
      fail(Unmended::Cut, 0);
    }
  }
  result_.blocks = expected_ - 1;
  result_.size = result_.blocks * std::uint64_t{blockSize_};
  MendResult result = result_;
  if (!result.whole()) pieces_.clear();
  return result;
}

}  // namespace bckinfo::repair
