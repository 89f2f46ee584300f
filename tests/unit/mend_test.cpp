// The mend of a saveset from its walked blocks: every damage it mends gives
// back the saveset as written, byte for byte; every damage it cannot mend
// gives nothing and says why.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bytes/source.h"
#include "repair/mend.h"
#include "saveset/block_walk.h"
#include "saveset/check.h"
#include "saveset/input.h"
#include "saveset_builder.h"
#include "transfers.h"
#include "undone.h"

namespace bckinfo::testing {
namespace {

using repair::MendResult;
using repair::Unmended;

// What a mend reports, beside the bytes a caller would have written by putting each piece where it
// says it belongs.
struct Mended {
  MendResult result;
  ByteVector copy;  // the pieces, each at its offset
};

// Feeds the saveset to the mend one walked block at a time and collects the pieces after each
// step, so the tests see the copy as it grows and not only the end of it.
Mended mend(const ByteVector& bytes, std::uint16_t groupSize) {
  bytes::Memory source{saveset::Bytes(bytes)};
  saveset::BlockWalk walk(source, saveset::BlockWalk::Reading::Whole);
  repair::SavesetMend mend(groupSize);
  Mended out;
  const auto keep = [&] {
    for (const repair::Piece& piece : mend.pieces()) {
      // The copy grows to the furthest piece end seen and never shrinks, so pieces may come in any
      // order. A piece of 2048 bytes at offset 4096 makes it 6144 long; one at 2048 afterwards
      // fills its place without a resize.
      if (out.copy.size() < piece.offset + piece.bytes.size()) out.copy.resize(piece.offset + piece.bytes.size());
      std::copy(piece.bytes.begin(), piece.bytes.end(), out.copy.begin() + static_cast<long>(piece.offset));
    }
  };
  while (const saveset::WalkedBlock* block = walk.next()) {
    mend.take(*block, walk.crcs());
    keep();
  }
  // finish() comes before the last keep(), so that pieces which are ready only once the walk has
  // ended reach the copy too.
  out.result = mend.finish();
  keep();
  return out;
}

// The checker's verdict on the same kind of walk. It shares no state with mend(), so it can judge
// both a damaged saveset and the copy made from it.
saveset::CheckResult check(const ByteVector& bytes, std::uint16_t groupSize) {
  bytes::Memory source{saveset::Bytes(bytes)};
  saveset::BlockWalk walk(source, saveset::BlockWalk::Reading::Whole);
  saveset::SavesetCheck check(groupSize);
  while (const saveset::WalkedBlock* block = walk.next()) check.take(*block, walk.crcs());
  return check.finish();
}

// erase() and repeat() cut and insert this many bytes, so they fit only savesets built by
// pristine().
constexpr std::uint32_t kBlock = 2048;
// Counts data blocks only: the redundancy block takes the next number, so 1-5 are closed by 6 and
// 7-11 by 12.
constexpr std::uint16_t kGroup = 5;

// Builds the undamaged saveset the cases start from. A group of 0 leaves out the redundancy
// blocks, and crcs set to false leaves out the CRCs.
WholeSaveset pristine(bool crcs = true, std::uint16_t group = kGroup) {
  WholeSavesetSpec spec{.name = "MEND.BCK", .blockSize = kBlock, .groupSize = group, .crcs = crcs};
  for (std::uint32_t i = 0; i < 3; ++i) {
    spec.files.push_back({.name = "[MEND]FILE" + std::to_string(i) + ".DAT;1", .fid = {30 + i, 1, 0}, .usedBlocks = 12,
                          .firstFreeByte = 40});
  }
  return wholeSaveset(spec);
}

// The offset of the built block numbered number.
std::size_t at(const WholeSaveset& built, std::uint32_t number) {
  // Offsets are those of the saveset as built. After a change that moves bytes they hold only for
  // what lies before it, so a case flips first and erases later.
  for (const BuiltBlock& b : built.blocks) {
    if (b.number == number) return b.offset;
  }
  // A number that was not built fails the test without stopping it; the 0 only gives the caller an
  // offset to go on with.
  ADD_FAILURE() << "no block " << number;
  return 0;
}

// XOR with a value other than zero changes whatever byte is there: 0x00 becomes 0x5a, and 0x5a
// becomes 0x00. A second flip at the same place would undo the first.
void flip(ByteVector& bytes, std::size_t offset) { bytes[offset] ^= 0x5a; }
// Each block behind the erased one moves down by 2048 bytes but keeps its NUMBER, which leaves a
// gap in the numbering.
void erase(ByteVector& bytes, std::size_t offset) {
  bytes.erase(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + kBlock));
}
// The second copy goes right behind the first and is read from as, which must be another vector
// than bytes: inserting a vector's own range into itself is undefined.
void repeat(ByteVector& bytes, std::size_t offset, const ByteVector& as) {
  bytes.insert(bytes.begin() + static_cast<long>(offset + kBlock), as.begin() + static_cast<long>(offset),
               as.begin() + static_cast<long>(offset + kBlock));
}
ByteVector append(ByteVector bytes, const std::string& tail) {
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// The lists hold block numbers: data blocks made anew, redundancy blocks made anew, and surplus
// copies left out. A case names only what it expects; the rest must come out empty or 0.
struct MendCase {
  const char* what;
  std::function<ByteVector(const WholeSaveset&)> damage;
  std::vector<std::uint64_t> rebuilt{};
  std::vector<std::uint64_t> recomputed{};
  std::vector<std::uint64_t> dropped{};
  std::uint64_t trailing = 0;
};

TEST(SavesetMend, EachDamageItMendsGivesTheSavesetAsWritten) {
  const WholeSaveset built = pristine();
  ASSERT_GT(built.dataBlocks, 2u * kGroup);  // groups 1-5, 7-11, and a short last one
  // Turns a change made in place into one made on a fresh copy, so no case sees another's damage.
  // change is captured by value because the returned function outlives this call.
  const auto damaged = [&](std::function<void(ByteVector&)> change) {
    return [change](const WholeSaveset& b) {
      ByteVector bytes = b.bytes;
      change(bytes);
      return bytes;
    };
  };
  const MendCase cases[] = {
      {"nothing wrong", damaged([](ByteVector&) {})},
      {"a data byte of a block", damaged([&](ByteVector& b) { flip(b, at(built, 8) + 1000); }), {8}},
      {"a header byte of a block (its own fields from a neighbour)",
       damaged([&](ByteVector& b) { flip(b, at(built, 9) + 60); }), {9}},
      {"its NUMBER (its place says it)", damaged([&](ByteVector& b) { flip(b, at(built, 9) + 8); }), {9}},
      {"its CRC field alone", damaged([&](ByteVector& b) { flip(b, at(built, 3) + 37); }), {3}},
      {"block 1, the summary's", damaged([&](ByteVector& b) { flip(b, at(built, 1) + 300); }), {1}},
      {"the last data block of a group", damaged([&](ByteVector& b) { flip(b, at(built, 5) + 2000); }), {5}},
      {"a block lost", damaged([&](ByteVector& b) { erase(b, at(built, 8)); }), {8}},
      {"the first block of a group lost", damaged([&](ByteVector& b) { erase(b, at(built, 7)); }), {7}},
      {"a block in each group", damaged([&](ByteVector& b) {
         // Blocks 2 and 10 are in different groups, so each group has one bad block and its own
         // redundancy block to rebuild it from.
         flip(b, at(built, 2) + 700);
         flip(b, at(built, 10) + 700);
       }),
       {2, 10}},
      {"a redundancy block's data", damaged([&](ByteVector& b) { flip(b, at(built, 6) + 900); }), {}, {6}},
      {"a redundancy block's header", damaged([&](ByteVector& b) { flip(b, at(built, 6) + 100); }), {}, {6}},
      {"a redundancy block lost", damaged([&](ByteVector& b) { erase(b, at(built, 12)); }), {}, {12}},
      {"the closing redundancy block's data",
       damaged([&](ByteVector& b) { flip(b, at(built, built.blocks.back().number) + 900); }), {}, {built.blocks.back().number}},
      {"the closing redundancy block's header (taken by its place for data)",
       damaged([&](ByteVector& b) { flip(b, at(built, built.blocks.back().number) + 50); }), {}, {built.blocks.back().number}},
      {"a block read twice", damaged([&](ByteVector& b) { repeat(b, at(built, 4), built.bytes); }), {}, {}, {4}},
      {"a redundancy block read twice", damaged([&](ByteVector& b) { repeat(b, at(built, 6), built.bytes); }), {}, {}, {6}},
      {"a block read bad, then read again whole", damaged([&](ByteVector& b) {
         // The copy goes in behind block 4, so the flip hits the first reading and the second
         // stays whole. Nothing needs rebuilding then: 4 is expected as dropped, not as rebuilt.
         repeat(b, at(built, 4), built.bytes);
         flip(b, at(built, 4) + 1500);
       }),
       {}, {}, {4}},
      {"bytes after the saveset", [](const WholeSaveset& b) { return append(b.bytes, "junk at end\n"); }, {}, {}, {}, 12},
      {"padding after the saveset", [](const WholeSaveset& b) { return append(b.bytes, std::string(5000, '\0')); }, {}, {}, {}, 5000},
  };
  for (const MendCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ByteVector input = c.damage(built);
    const Mended got = mend(input, kGroup);
    ASSERT_TRUE(got.result.whole()) << static_cast<int>(got.result.unmended) << " at " << got.result.block;
    EXPECT_EQ(got.copy, built.bytes);
    EXPECT_EQ(got.result.size, built.bytes.size());
    EXPECT_EQ(got.result.rebuilt, c.rebuilt);
    EXPECT_EQ(got.result.recomputed, c.recomputed);
    EXPECT_EQ(got.result.dropped, c.dropped);
    EXPECT_EQ(got.result.trailingBytes, c.trailing);
    // Bytes after the saveset count as a change as well, since the copy ends without them; only
    // the case with nothing wrong expects false.
    EXPECT_EQ(got.result.changed(), input != built.bytes);
  }
}

TEST(SavesetMend, TransferFormsReadThroughAreTheSavesetAsWritten) {
  const MovedSpec spec{.blockSize = 8192, .dataBlocks = 12, .crLfInData = true};
  const ByteVector original = movedSaveset(spec);
  // stored is the saveset as a transfer left it, and form names what undone() has to take back
  // before the mend can walk its blocks.
  const struct {
    const char* what;
    ByteVector stored;
    transfer::Form form;
  } forms[] = {
      {"LF -> CR LF", lfToCrLf(original), transfer::Form::LfToCrLf},
      {"record framing", recordFramed(original, spec.blockSize), transfer::Form::RecordFraming},
      {"record framing and padding", padded(recordFramed(original, spec.blockSize), 300, 0), transfer::Form::RecordFraming},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.what);
    ByteVector read = undone(f.stored, f.form);
    // A block of it bad besides: mended as in the file.
    read[3 * spec.blockSize + 4000] ^= 1;
    const Mended got = mend(read, 10);
    ASSERT_TRUE(got.result.whole()) << static_cast<int>(got.result.unmended) << " at " << got.result.block;
    EXPECT_EQ(got.copy, original);
    // The changed byte is at 3 * 8192 + 4000 = 28576, between 24576 and 32767, which is the fourth
    // block.
    EXPECT_EQ(got.result.rebuilt, std::vector<std::uint64_t>{4});
  }
}

// damage takes no argument because the cases start from different savesets. block and other are
// the numbers expected in the result, 0 where there is none to name, and group is the size the
// mend is told.
struct UnmendedCase {
  const char* what;
  std::function<ByteVector()> damage;
  Unmended why;
  std::uint64_t block;
  std::uint64_t other = 0;
  std::uint16_t group = kGroup;
};

TEST(SavesetMend, WhatCannotBeMendedGivesNothingAndSaysWhy) {
  const WholeSaveset built = pristine();
  // Without CRCs a changed byte shows only as a group that disagrees with its redundancy block.
  // Which block is bad stays unknown, so that case expects 12, the redundancy block, and not 8.
  const WholeSaveset noCrcs = pristine(false);
  const WholeSaveset noGroups = pristine(true, 0);
  // from is held by reference, so the savesets must outlive the cases; change is copied, as its
  // argument is gone after the call.
  const auto changed = [](const WholeSaveset& from, std::function<void(ByteVector&)> change) {
    return [&from, change] {
      ByteVector bytes = from.bytes;
      change(bytes);
      return bytes;
    };
  };
  const std::uint32_t lastNumber = built.blocks.back().number;
  const UnmendedCase cases[] = {
      {"cut inside a block", changed(built, [&](ByteVector& b) { b.resize(at(built, 9) + 1000); }), Unmended::Cut, 9},
      {"cut before the closing redundancy block", changed(built, [&](ByteVector& b) { b.resize(at(built, lastNumber)); }),
       Unmended::Cut, 0},
      {"cut before a group's redundancy block", changed(built, [&](ByteVector& b) { b.resize(at(built, 12)); }),
       Unmended::Cut, 0},
      {"two bad blocks in a group", changed(built, [&](ByteVector& b) {
         // Both blocks belong to group 7-11, and one redundancy block can give back only one of
         // them.
         flip(b, at(built, 8) + 800);
         flip(b, at(built, 10) + 800);
       }),
       Unmended::TwoBad, 8, 10},
      {"a bad block and a lost one in a group", changed(built, [&](ByteVector& b) {
         flip(b, at(built, 8) + 800);
         // Erased after the flip, and further on, so the offset of block 8 is not disturbed.
         erase(b, at(built, 10));
       }),
       Unmended::TwoBad, 8, 10},
      {"a bad block and its redundancy block", changed(built, [&](ByteVector& b) {
         flip(b, at(built, 8) + 800);
         flip(b, at(built, 12) + 800);
       }),
       Unmended::TwoBad, 8, 12},
      {"without CRCs, a data byte changed", changed(noCrcs, [&](ByteVector& b) { flip(b, at(noCrcs, 8) + 800); }),
       Unmended::Parity, 12},
      {"without CRCs, a block lost", changed(noCrcs, [&](ByteVector& b) { erase(b, at(noCrcs, 8)); }), Unmended::NoCrcs, 8},
      {"without redundancy blocks, a bad block", changed(noGroups, [&](ByteVector& b) { flip(b, at(noGroups, 4) + 800); }),
       Unmended::NoRedundancy, 4, 0, 0},
      {"two blocks swapped", changed(built, [&](ByteVector& b) {
         // The two ranges touch but do not overlap, as swap_ranges requires: the first ends where
         // block 9 begins. Both blocks stay whole, only their places are wrong.
         std::swap_ranges(b.begin() + static_cast<long>(at(built, 8)), b.begin() + static_cast<long>(at(built, 9)),
                          b.begin() + static_cast<long>(at(built, 9)));
       }),
       Unmended::OutOfPlace, 8, 10},
      {"a redundancy block resealed over other bytes", changed(built, [&](ByteVector& b) {
         flip(b, at(built, 8) + 800);
         flip(b, at(built, 12) + 900);
         // Sealing has to follow the flip: the redundancy block then looks whole although its data
         // is wrong. The fault shows only when block 8, rebuilt from it, does not match its own
         // CRC.
         sealBlock(b, at(built, 12), kBlock, true);
       }),
       Unmended::RebuiltCrc, 8},
      {"nothing but a header", [] { return blockHeader({.APPLIC = 1, .NUMBER = 1, .BLOCKSIZE = 100}); }, Unmended::Malformed, 1},
  };
  for (const UnmendedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Mended got = mend(c.damage(), c.group);
    EXPECT_EQ(got.result.unmended, c.why);
    EXPECT_EQ(got.result.block, c.block);
    EXPECT_EQ(got.result.other, c.other);
    // Pieces may have been handed out before the fault was met, so the copy need not be empty; it
    // must not pass for the whole saveset.
    EXPECT_TRUE(got.copy.empty() || got.copy != built.bytes);
  }
}

TEST(SavesetMend, AGroupSizeNoRedundancyBlockClosesIsACut) {
  // A summary that claims groups of 65,535 blocks, of a saveset written
  // without redundancy blocks: its blocks are no whole group.
  const WholeSaveset built = pristine(true, 0);
  const Mended got = mend(built.bytes, 65535);
  EXPECT_EQ(got.result.unmended, Unmended::Cut);  // no redundancy block closes the claimed group
  // The group left open runs from the first block to the last one there is, far short of the
  // 65,535 claimed.
  EXPECT_EQ(got.result.first, 1u);
  EXPECT_EQ(got.result.last, built.dataBlocks);
}

TEST(SavesetMend, AMendedSavesetChecksIntact) {
  const WholeSaveset built = pristine();
  ByteVector bytes = built.bytes;
  flip(bytes, at(built, 3) + 1200);
  erase(bytes, at(built, 9));
  // Shows first that the checker sees this damage; otherwise its verdict on the mended copy would
  // prove nothing.
  ASSERT_EQ(check(bytes, kGroup).verdict, saveset::CheckResult::Verdict::Damaged);
  const Mended got = mend(bytes, kGroup);
  ASSERT_TRUE(got.result.whole());
  EXPECT_EQ(check(got.copy, kGroup).verdict, saveset::CheckResult::Verdict::Intact);
}

}  // namespace
}  // namespace bckinfo::testing
