// The diagnosis of transfer damage: each form found by its evidence, and
// undone byte for byte; nothing found where the evidence is not certain.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "saveset/input.h"
#include "saveset_builder.h"
#include "transfer/diagnose.h"
#include "transfer/original.h"
#include "transfer/undo.h"
#include "transfers.h"

namespace bckinfo::testing {
namespace {

using transfer::Diagnosis;
using transfer::Form;

using Blocks = MovedSpec;
const auto blockedSaveset = movedSaveset;

std::optional<Diagnosis> diagnosed(const ByteVector& bytes, bool pipe = false) {
  saveset::Input input;
  input.openMemory(bytes, !pipe);
  return transfer::diagnose(input);
}

ByteVector undone(const ByteVector& stored, const Diagnosis& found) {
  transfer::Original original(stored);
  transfer::Undone undo(found.form, original, found.blockSize, found.crcs);
  ByteVector out;
  std::uint8_t piece[1000];
  while (const std::size_t n = undo.read(piece, sizeof piece)) out.insert(out.end(), piece, piece + n);
  return out;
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
      EXPECT_EQ(found->blocksVerified, transfer::kBlocksExamined);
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

// Lines ending in CR LF and in LF alone, mixed in one block, after a
// conversion of the bare LFs: more choices than are tried, so no form is
// named (rather than a wrong one), and in bounded time.
TEST(TransferDiagnosis, TooManyChoicesInABlockNameNoForm) {
  ByteVector original = blockedSaveset({});
  const std::size_t block2 = 8192;
  for (std::size_t at = block2 + 300, line = 0; at + 2 < block2 + 8000; at += 40, ++line) {
    original[at] = line % 2 == 0 ? 0x0d : 'x';
    original[at + 1] = 0x0a;
  }
  // Sealed again as BACKUP would have written the block.
  sealBlock(original, block2, 8192, true);
  EXPECT_FALSE(diagnosed(bareLfToCrLf(original)));
  // Every LF made CR LF is still undone, whatever the data hold.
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
  std::size_t pulled = 0;
  struct Context {
    const ByteVector* bytes;
    std::size_t* pulled;
  } context{&text, &pulled};
  saveset::PullSource source{[](void* c, std::uint8_t* to, std::size_t count, int&) -> std::ptrdiff_t {
                               auto& ctx = *static_cast<Context*>(c);
                               const std::size_t n = std::min(count, ctx.bytes->size() - *ctx.pulled);
                               std::copy_n(ctx.bytes->begin() + static_cast<std::ptrdiff_t>(*ctx.pulled), n, to);
                               *ctx.pulled += n;
                               return static_cast<std::ptrdiff_t>(n);
                             },
                             &context};
  saveset::Input input;
  input.openPull(source);
  ASSERT_TRUE(input.bytesAt(0, 256));
  EXPECT_FALSE(transfer::diagnose(input));
  EXPECT_EQ(pulled, 256u);
}

}  // namespace
}  // namespace bckinfo::testing
