// The diagnosis of transfer damage: each form found by its evidence, and
// undone byte for byte; nothing found where the evidence is not certain.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "saveset/input.h"
#include "saveset_builder.h"
#include "transfer/crlf_search.h"
#include "transfer/diagnose.h"
#include "transfers.h"
#include "undone.h"

namespace bckinfo::testing {
namespace {

using transfer::Diagnosis;
using transfer::Form;

using Blocks = MovedSpec;
const auto blockedSaveset = movedSaveset;

std::optional<Diagnosis> diagnosed(const ByteVector& bytes, bool pipe = false, bool putBackLost = false) {
  saveset::Input input;
  input.openMemory(bytes, !pipe);
  return transfer::diagnose(input, putBackLost);
}

struct FormCase {
  const char* what;
  Blocks blocks;
  std::function<ByteVector(const ByteVector&)> transfer;
  Form form;
  bool readThrough;
};

TEST(TransferDiagnosis, EachFormIsFoundAndUndoneByteForByte) {
  const auto framed = [](std::size_t size) { return [size](const ByteVector& b) { return recordFramed(b, size); }; };
  const FormCase cases[] = {
      {"LF -> CR LF", {}, lfToCrLf, Form::LfToCrLf, true},
      {"LF -> CR LF, data with CR LF", {.crLfInData = true}, lfToCrLf, Form::LfToCrLf, true},
      {"LF -> CR LF, no CRCs", {.crcs = false}, lfToCrLf, Form::LfToCrLf, true},
      {"LF -> CR LF, blocks of 32256", {.blockSize = 32256}, lfToCrLf, Form::LfToCrLf, true},
      {"bare LF -> CR LF, data without CR LF", {}, bareLfToCrLf, Form::LfToCrLf, true},
      {"bare LF -> CR LF, data with CR LF", {.crLfInData = true}, bareLfToCrLf, Form::BareLfToCrLf, true},
      {"record framing, even blocks", {}, framed(8192), Form::RecordFraming, true},
      {"record framing, odd blocks", {.blockSize = 8191}, framed(8191), Form::RecordFraming, true},
      {"record framing, no CRCs", {.crcs = false}, framed(8192), Form::RecordFraming, true},
      {"CR LF -> LF", {.crLfInData = true}, crLfToLf, Form::CrLfToLf, false},
      {"CR LF -> LF, no CRCs", {.crcs = false, .crLfInData = true}, crLfToLf, Form::CrLfToLf, false},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ByteVector original = blockedSaveset(c.blocks);
    const ByteVector stored = c.transfer(original);
    ASSERT_NE(stored, original);
    for (bool pipe : {false, true}) {
      const std::optional<Diagnosis> found = diagnosed(stored, pipe);
      ASSERT_TRUE(found);
      EXPECT_EQ(found->form, c.form);
      EXPECT_EQ(found->readThrough, c.readThrough);
      EXPECT_EQ(found->blockSize, c.blocks.blockSize);
      EXPECT_EQ(found->crcs, c.blocks.crcs);
      // Every block of the undone form verified, to the end; CR LF -> LF's
      // headers looked for in the first blocks.
      EXPECT_EQ(found->blocksVerified, c.readThrough ? original.size() / c.blocks.blockSize : transfer::kBlocksExamined);
      EXPECT_GT(found->bytesChanged, 0u);
      if (c.readThrough) {
        EXPECT_EQ(undone(stored, *found), original);
      }
    }
  }
}

TEST(TransferDiagnosis, NothingIsFoundWithoutCertainEvidence) {
  const ByteVector intact = blockedSaveset({});
  ByteVector flipped = lfToCrLf(intact);
  flipped[9000] ^= 0x40;  // block 2 damaged besides
  ByteVector damagedHeader = lfToCrLf(intact);
  damagedHeader[20] ^= 1;
  const struct {
    const char* what;
    ByteVector bytes;
  } cases[] = {
      {"an intact saveset", intact},
      {"a saveset damaged, not by a transfer", [&] { ByteVector b = intact; b[9000] ^= 1; return b; }()},
      {"LF -> CR LF and a block damaged besides", flipped},
      {"block 1's header damaged", damagedHeader},
      {"text", ByteVector(5000, 'x')},
      {"text with CR LF", lfToCrLf(ByteVector(5000, '\n'))},
      {"empty", {}},
      {"one byte", {0x0a}},
      {"LF -> CR LF of a saveset cut in block 1", [&] {
         ByteVector b = lfToCrLf(intact);
         b.resize(3000);
         return b;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(diagnosed(c.bytes));
    EXPECT_FALSE(diagnosed(c.bytes, true));
  }
}

// Copies made by a text tool's unix2dos, of savesets whose file data hold
// CR LF pairs of their own: each block's own pairs decided by its CRC (or,
// past the bound, by its group's parity when it is the one block of its
// group so left), the copy read through as the saveset was; where neither
// tells, the blocks left undecided are named and nothing is read through.
TEST(TransferDiagnosis, OwnCrLfPairsAreToldByTheBlockCrcs) {
  using transfer::Undecided;
  using transfer::UndecidedBlock;
  const struct {
    const char* what;
    OwnPairsSpec spec;
    Form form;
    std::vector<std::pair<std::uint32_t, Undecided>> undecided;
  } cases[] = {
      {"no pairs of their own", {.ownPairs = 0}, Form::LfToCrLf, {}},
      {"one pair a block", {.ownPairs = 1}, Form::BareLfToCrLf, {}},
      {"three pairs a block", {.ownPairs = 3}, Form::BareLfToCrLf, {}},
      {"three pairs a block, blocks of 32256", {.blockSize = 32256, .dataBlocks = 4, .ownPairs = 3}, Form::BareLfToCrLf, {}},
      {"three pairs a block among lines ending in LF", {.ownPairs = 3, .lineLength = 40}, Form::BareLfToCrLf, {}},
      {"two pairs a block, blocks of 32256 of lines", {.blockSize = 32256, .dataBlocks = 4, .ownPairs = 2, .lineLength = 72},
       Form::BareLfToCrLf, {}},
      {"one block past the bound, told by its group's parity",
       {.ownPairs = 1, .crowdedBlocks = {5}, .crowdedPairs = 6}, Form::BareLfToCrLf, {}},
      {"two blocks of a group past the bound",
       {.dataBlocks = 8, .ownPairs = 0, .crowdedBlocks = {3, 6}, .crowdedPairs = 5}, Form::BareLfToCrLf,
       {{3, Undecided::OverBound}, {6, Undecided::OverBound}}},
      {"two blocks past the bound, the others' choices then unconfirmed",
       {.dataBlocks = 8, .ownPairs = 1, .crowdedBlocks = {3, 6}, .crowdedPairs = 5}, Form::BareLfToCrLf,
       {{1, Undecided::Unconfirmed}, {2, Undecided::Unconfirmed}, {3, Undecided::OverBound}, {4, Undecided::Unconfirmed},
        {5, Undecided::Unconfirmed}, {6, Undecided::OverBound}, {7, Undecided::Unconfirmed}, {8, Undecided::Unconfirmed},
        {9, Undecided::Unconfirmed}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ByteVector original = savesetWithOwnPairs(c.spec).bytes;
    const ByteVector stored = bareLfToCrLf(original);
    for (bool pipe : {false, true}) {
      const std::optional<Diagnosis> found = diagnosed(stored, pipe);
      ASSERT_TRUE(found);
      EXPECT_EQ(found->form, c.form);
      std::vector<std::pair<std::uint32_t, Undecided>> undecided;
      for (const UndecidedBlock& u : found->undecided) undecided.emplace_back(u.number, u.why);
      EXPECT_EQ(undecided, c.undecided);
      EXPECT_EQ(found->readThrough, c.undecided.empty());
      EXPECT_EQ(found->bytesChanged, stored.size() - original.size());
      if (found->readThrough) {
        EXPECT_EQ(found->blocksVerified, original.size() / c.spec.blockSize);
        EXPECT_EQ(undone(stored, *found), original);
      }
    }
  }
}

// The search where a copy made every CR LF an LF: which LFs of a block's
// copy had a CR before them, among every LF of it, each block decided by
// its CRC alone (the bound is the search's: more than three pairs, or a
// block without CRCs, are left to the caller, undecided).
TEST(CrLfSearch, PutsBackTheCrsACrLfToLfCopyTookOut) {
  using transfer::Choice;
  const struct {
    const char* what;
    OwnPairsSpec spec;
    Choice choice;  // of every block holding pairs
  } cases[] = {
      {"one pair a block, among LFs alone", {.ownPairs = 1}, Choice::One},
      {"two pairs a block", {.ownPairs = 2}, Choice::One},
      {"three pairs a block among lines ending in LF", {.ownPairs = 3, .lineLength = 40}, Choice::One},
      {"three pairs a block, blocks of 32256 of lines",
       {.blockSize = 32256, .dataBlocks = 3, .ownPairs = 3, .lineLength = 72}, Choice::One},
      {"more pairs than the bound", {.dataBlocks = 3, .ownPairs = 4}, Choice::None},
      {"no CRCs to choose by", {.dataBlocks = 3, .ownPairs = 2, .crcs = false}, Choice::WithoutCrcs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WholeSaveset built = savesetWithOwnPairs(c.spec);
    transfer::CrLfSearch search(c.spec.blockSize);
    std::size_t decided = 0;
    for (const BuiltBlock& b : built.blocks) {
      const ByteVector block(built.bytes.begin() + static_cast<std::ptrdiff_t>(b.offset),
                             built.bytes.begin() + static_cast<std::ptrdiff_t>(b.offset + c.spec.blockSize));
      const ByteVector copy = crLfToLf(block);
      if (copy.size() == block.size()) continue;
      std::vector<std::size_t> sites;
      for (std::size_t i = 0; i < copy.size(); ++i) {
        if (copy[i] == 0x0a) sites.push_back(i);
      }
      const transfer::BlockChoice got =
          search.search(copy, sites, block.size() - copy.size(), b.number, c.spec.crcs);
      ASSERT_EQ(got.choice, c.choice) << "block " << b.number;
      if (got.choice != Choice::One) continue;
      ByteVector rebuilt;
      search.build(copy, got.kept, rebuilt);
      EXPECT_EQ(rebuilt, block) << "block " << b.number;
      ++decided;
    }
    if (c.choice == Choice::One) {
      EXPECT_GT(decided, 0u);
    }
  }
}

// Every CR LF made an LF, and asked to be put back: each block's CRs lost
// placed by its CRC among its LFs, its group's parity confirming the
// choice; a block that lost more than the search looks for is named, and
// the copy is not read through.
TEST(TransferDiagnosis, CrsLostArePutBackWhereTheBlockCrcsPlaceThem) {
  using transfer::Undecided;
  const struct {
    const char* what;
    OwnPairsSpec spec;
    std::vector<std::pair<std::uint32_t, Undecided>> undecided;
  } cases[] = {
      {"one pair a block", {.ownPairs = 1}, {}},
      {"three pairs a block among lines ending in LF", {.ownPairs = 3, .lineLength = 40}, {}},
      {"two pairs a block, blocks of 32256 of lines", {.blockSize = 32256, .dataBlocks = 4, .ownPairs = 2, .lineLength = 72}, {}},
      {"one block that lost more than the bound", {.ownPairs = 0, .crowdedBlocks = {3}, .crowdedPairs = 5},
       {{3, Undecided::OverBound}}},
      {"the same among blocks whose choices its group then cannot confirm",
       {.ownPairs = 1, .crowdedBlocks = {3}, .crowdedPairs = 5},
       {{1, Undecided::Unconfirmed}, {2, Undecided::Unconfirmed}, {3, Undecided::OverBound},
        {4, Undecided::Unconfirmed}, {5, Undecided::Unconfirmed}, {6, Undecided::Unconfirmed},
        {7, Undecided::Unconfirmed}, {8, Undecided::Unconfirmed}, {9, Undecided::Unconfirmed},
        {10, Undecided::Unconfirmed}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ByteVector original = savesetWithOwnPairs(c.spec).bytes;
    const ByteVector stored = crLfToLf(original);
    for (bool pipe : {false, true}) {
      const std::optional<Diagnosis> asStored = diagnosed(stored, pipe);
      ASSERT_TRUE(asStored);
      EXPECT_FALSE(asStored->readThrough);  // unless asked
      const std::optional<Diagnosis> found = diagnosed(stored, pipe, true);
      ASSERT_TRUE(found);
      EXPECT_EQ(found->form, Form::CrLfToLf);
      std::vector<std::pair<std::uint32_t, Undecided>> undecided;
      for (const transfer::UndecidedBlock& u : found->undecided) undecided.emplace_back(u.number, u.why);
      EXPECT_EQ(undecided, c.undecided);
      EXPECT_EQ(found->readThrough, c.undecided.empty());
      if (found->readThrough) {
        EXPECT_EQ(found->bytesChanged, original.size() - stored.size());
        EXPECT_EQ(undone(stored, *found), original);
      }
    }
  }
}

// A pair of a block's own in its header (here its CRC), where the choice
// moves the stored CRC, the zeroed fields and the header checksum with it.
TEST(TransferDiagnosis, AnOwnPairInABlockHeader) {
  WholeSaveset built = savesetWithOwnPairs({.dataBlocks = 4, .ownPairs = 1});
  const BuiltBlock& block = built.blocks[1];
  const auto crcHoldsAPair = [&] {
    for (std::size_t i = 36; i < 39; ++i) {
      if (built.bytes[block.offset + i] == 0x0d && built.bytes[block.offset + i + 1] == 0x0a) return true;
    }
    return false;
  };
  // A byte of the last record's filler changed until the CRC holds CR LF.
  for (std::uint32_t tweak = 0; !crcHoldsAPair(); ++tweak) {
    built.bytes[block.offset + 8190] = static_cast<std::uint8_t>(tweak);
    built.bytes[block.offset + 8191] = static_cast<std::uint8_t>(tweak >> 8);
    sealBlock(built.bytes, block.offset, 8192, true);
  }
  sealRedundancyBlocks(built, 8192, true);
  const ByteVector stored = bareLfToCrLf(built.bytes);
  const std::optional<Diagnosis> found = diagnosed(stored);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->form, Form::BareLfToCrLf);
  EXPECT_TRUE(found->readThrough);
  EXPECT_EQ(undone(stored, *found), built.bytes);
}

// A form that fails further on is not that form: every LF made CR LF
// undone where the data held CR LF of their own, and a unix2dos copy with a
// bit flipped past the first blocks.
TEST(TransferDiagnosis, AFormThatFailsFurtherOnIsNotNamed) {
  const ByteVector original = savesetWithOwnPairs({.ownPairs = 1}).bytes;
  ByteVector flipped = bareLfToCrLf(original);
  flipped[flipped.size() - 3000] ^= 0x10;
  EXPECT_FALSE(diagnosed(flipped));
  EXPECT_FALSE(diagnosed(flipped, true));
  // Every LF made CR LF, with the pairs of its own: undone as such, not as
  // a unix2dos copy.
  const std::optional<Diagnosis> found = diagnosed(lfToCrLf(original));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->form, Form::LfToCrLf);
  EXPECT_EQ(undone(lfToCrLf(original), *found), original);
}

// A saveset of fewer blocks than are examined: all of them verify.
TEST(TransferDiagnosis, ASavesetShorterThanTheBlocksExamined) {
  const ByteVector original = blockedSaveset({.dataBlocks = 1});
  const std::optional<Diagnosis> found = diagnosed(lfToCrLf(original));
  ASSERT_TRUE(found);
  ASSERT_LT(original.size() / 8192, transfer::kBlocksExamined);
  EXPECT_EQ(found->blocksVerified, original.size() / 8192);
  // Without CRCs two headers in sequence are the least evidence.
  EXPECT_TRUE(diagnosed(lfToCrLf(blockedSaveset({.dataBlocks = 1, .crcs = false}))));
}

// What is read from a pipe that is no saveset in any form: no more than
// the decoder read.
TEST(TransferDiagnosis, ReadsNothingMoreWhenNoFormFitsTheStart) {
  const ByteVector text(100000, 'x');
  struct Counted final : bytes::Pull {
    const ByteVector& bytes;
    std::size_t pulled = 0;
    explicit Counted(const ByteVector& from) : bytes(from) {}
    std::ptrdiff_t pull(std::uint8_t* to, std::size_t count, int&) override {
      const std::size_t n = std::min(count, bytes.size() - pulled);
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pulled), n, to);
      pulled += n;
      return static_cast<std::ptrdiff_t>(n);
    }
  } source(text);
  saveset::Input input;
  input.openPull(source);
  ASSERT_TRUE(input.bytesAt(0, 256));
  EXPECT_FALSE(transfer::diagnose(input));
  EXPECT_EQ(source.pulled, 256u);
}

}  // namespace
}  // namespace bckinfo::testing
