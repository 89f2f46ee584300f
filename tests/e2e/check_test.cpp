// -l and --check on whole savesets from the builder: listings equal to the
// builder's manifest, and a table of damaged copies, each with its verdict
// lines, its JSON check member and its exit status, read from a file and
// from a pipe.
#include "e2e_helpers.h"
#include "tape_builder.h"

namespace bckinfo::testing {
namespace {

constexpr std::size_t kBlock = 8192;

// The saveset of the table (its blocks of kBlock bytes).
WholeSavesetSpec checkedSpec() { return checkedSaveset(); }

void flip(ByteVector& bytes, std::size_t block, std::size_t at) { bytes[block * kBlock + at] ^= 0x04; }

void setAndSeal(ByteVector& bytes, std::size_t block, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[block * kBlock + at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  sealBlock(bytes, block * kBlock, kBlock, true);
}

struct DamageCase {
  const char* what;
  ByteVector bytes;
  std::string lines;  // the verdict and a line a bad block
  std::string json;   // the check member
  int status = 1;
};

// The blocks of a copy, taken out, repeated or put in by the tests.
ByteVector withoutBlock(const ByteVector& bytes, std::size_t block) {
  ByteVector out(bytes.begin(), bytes.begin() + static_cast<long>(block * kBlock));
  out.insert(out.end(), bytes.begin() + static_cast<long>((block + 1) * kBlock), bytes.end());
  return out;
}
ByteVector withBlockTwice(const ByteVector& bytes, std::size_t block) {
  ByteVector out(bytes.begin(), bytes.begin() + static_cast<long>((block + 1) * kBlock));
  out.insert(out.end(), bytes.begin() + static_cast<long>(block * kBlock), bytes.end());
  return out;
}
// Every block from block on numbered again from its index, and sealed: a
// copy made to look whole.
void renumberFrom(ByteVector& bytes, std::size_t block) {
  for (std::size_t b = block; b < bytes.size() / kBlock; ++b) setAndSeal(bytes, b, 8, static_cast<std::uint32_t>(b + 1));
}

// A labelled tape image whose one data file holds the saveset's blocks as
// records, the last as long as it is.
ByteVector onTape(const ByteVector& bytes) {
  TapeBuilder tape;
  tape.label(vol1Label("SITE1", "OWNER")).label(hdr1Label("CHECK.BCK", 1)).label(hdr2Label(kBlock)).mark();
  for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
    tape.record(ByteVector(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(std::min(bytes.size(), at + kBlock))));
  }
  tape.mark().label(hdr1Label("CHECK.BCK", 1, "EOF1", static_cast<long>((bytes.size() + kBlock - 1) / kBlock)));
  tape.label(hdr2Label(kBlock, "EOF2")).mark().mark();
  return tape.bytes;
}

const std::string kCheck = "Check:             ";

std::string fault(int block, std::size_t offset, const char* what, const char* restorable) {
  return "{\"block\":" + std::to_string(block) + ",\"offset\":" + std::to_string(offset) + ",\"what\":\"" + what +
         "\",\"restorable\":" + restorable + "}";
}
std::string damagedJson(int data, int redundancy, int bad, const std::string& faults) {
  return "\"check\":{\"verdict\":\"damaged\",\"data_blocks\":" + std::to_string(data) + ",\"redundancy_blocks\":" +
         std::to_string(redundancy) + ",\"bad_blocks\":" + std::to_string(bad) +
         ",\"crcs\":true,\"crcs_verified\":true,\"faults\":[" + faults + "]}";
}

std::vector<DamageCase> damageCases() {
  const ByteVector whole = wholeSaveset(checkedSpec()).bytes;
  std::vector<DamageCase> all;
  {
    ByteVector b = whole;
    flip(b, 1, 4000);
    all.push_back({"a data bit flipped", b, kCheck + "damaged, 1 bad block of 7\n  Block 2 at byte 8192: block CRC mismatch, restorable from its group\n",
                   damagedJson(5, 2, 1, fault(2, 8192, "crc", "true"))});
  }
  {
    ByteVector b = whole;
    flip(b, 4, 150);
    all.push_back({"a header bit flipped", b,
                   kCheck + "damaged, 1 bad block of 7\n  Block 5 at byte 32768: header checksum mismatch, restorable from its group\n",
                   damagedJson(5, 2, 1, fault(5, 32768, "header_checksum", "true"))});
  }
  {
    ByteVector b = whole;
    flip(b, 1, 4000);
    flip(b, 2, 7000);
    all.push_back({"two bad blocks in one group", b,
                   kCheck + "damaged, 2 bad blocks of 7\n  Block 2 at byte 8192: block CRC mismatch, not restorable\n"
                            "  Block 3 at byte 16384: block CRC mismatch, not restorable\n",
                   damagedJson(5, 2, 2, fault(2, 8192, "crc", "false") + "," + fault(3, 16384, "crc", "false"))});
  }
  {
    ByteVector b = whole;
    setAndSeal(b, 5, 40, 16384);
    all.push_back({"a block of the wrong size", b,
                   kCheck + "damaged, 1 bad block of 7\n  Block 6 at byte 40960: block size is not the saveset's, restorable from its group\n",
                   damagedJson(5, 2, 1, fault(6, 40960, "block_size", "true"))});
  }
  {
    ByteVector b = whole;
    setAndSeal(b, 4, 8, 9);
    all.push_back({"NUMBER out of sequence", b,
                   kCheck + "damaged, 1 bad block of 7\n  Block 5 at byte 32768: block NUMBER out of sequence, restorable from its group\n",
                   damagedJson(5, 2, 1, fault(5, 32768, "number", "true"))});
  }
  {
    ByteVector b = whole;
    b.resize(5 * kBlock + 1000);
    all.push_back({"cut inside a record", b, kCheck + "cut short at byte 41960, inside block 6; last whole file [T]B.DAT;1\n",
                   "\"check\":{\"verdict\":\"cut\",\"data_blocks\":4,\"redundancy_blocks\":1,\"bad_blocks\":0,\"crcs\":true,"
                   "\"crcs_verified\":true,\"end\":41960,\"inside_block\":true,\"last_whole_file\":\"[T]B.DAT;1\",\"faults\":[]}"});
  }
  {
    ByteVector b = whole;
    b.resize(6 * kBlock);
    all.push_back({"cut on a block boundary before the closing redundancy block", b,
                   kCheck + "cut short at byte 49152, before the closing redundancy block; last whole file [T]D.TXT;1\n",
                   "\"check\":{\"verdict\":\"cut\",\"data_blocks\":5,\"redundancy_blocks\":1,\"bad_blocks\":0,\"crcs\":true,"
                   "\"crcs_verified\":true,\"end\":49152,\"inside_block\":false,\"last_whole_file\":\"[T]D.TXT;1\",\"faults\":[]}"});
  }
  {
    ByteVector b = whole;
    flip(b, 3, 5000);
    all.push_back({"a redundancy block damaged", b, kCheck + "damaged, 1 bad block of 7\n  Redundancy block 4 at byte 24576: block CRC mismatch\n",
                   damagedJson(5, 2, 1, fault(4, 24576, "crc", "false"))});
  }
  // Where blocks belong is their NUMBERs' to say: one lost or read twice
  // is that one, and every other block is in its place.
  all.push_back({"a block lost (a tape record skipped)", withoutBlock(whole, 4),
                 kCheck + "damaged, 1 bad block of 7\n  Block 5 at byte 32768: missing, restorable from its group\n",
                 damagedJson(5, 2, 1, fault(5, 32768, "missing", "true"))});
  all.push_back({"a redundancy block lost", withoutBlock(whole, 3),
                 kCheck + "damaged, 1 bad block of 7\n  Redundancy block 4 at byte 24576: missing\n",
                 damagedJson(5, 2, 1, fault(4, 24576, "missing", "false"))});
  all.push_back({"a block read twice", withBlockTwice(whole, 4),
                 kCheck + "damaged, 1 bad block of 7\n  Block 5 at byte 40960: the block before it again, to be dropped\n",
                 damagedJson(5, 2, 1, fault(5, 40960, "repeated", "true"))});
  // Copies resealed to look whole: the groups give them away.
  {
    ByteVector b = withoutBlock(whole, 4);
    renumberFrom(b, 4);
    all.push_back({"a block dropped, the rest renumbered", b,
                   kCheck + "damaged, 1 bad block of 6\n  Redundancy block 6 at byte 40960: does not match its group, blocks 5 to 5\n",
                   damagedJson(4, 2, 1, R"({"block":6,"offset":40960,"what":"parity","restorable":false,"first_block":5,"last_block":5})")});
  }
  {
    ByteVector b = withoutBlock(whole, 3);
    renumberFrom(b, 3);
    all.push_back({"a redundancy block dropped, the rest renumbered", b,
                   kCheck + "damaged, 1 bad block of 6\n  Block 4 at byte 24576: a data block where a redundancy block belongs, after a group of 3\n",
                   damagedJson(5, 1, 1, R"({"block":4,"offset":24576,"what":"group_size","restorable":false,"group_blocks":3})")});
  }
  {
    ByteVector b = whole;
    setAndSeal(b, 1, 4, 2u << 16);  // APPLIC (bytes 6-7) of block 2: a redundancy block
    all.push_back({"a data block marked as a redundancy block", b,
                   kCheck + "damaged, 2 bad blocks of 7\n  Redundancy block 2 at byte 8192: does not match its group, blocks 1 to 1\n"
                            "  Redundancy block 4 at byte 24576: does not match its group, blocks 3 to 3\n",
                   damagedJson(4, 3, 2, R"({"block":2,"offset":8192,"what":"parity","restorable":false,"first_block":1,"last_block":1},)"
                                        R"({"block":4,"offset":24576,"what":"parity","restorable":false,"first_block":3,"last_block":3})")});
  }
  // Bytes after a whole saveset are no part of it, and do not cut it.
  const std::string intact = kCheck + "intact, 5 data blocks and 2 redundancy blocks, every block CRC and header checksum verified\n";
  const std::string intactJson = "\"check\":{\"verdict\":\"intact\",\"data_blocks\":5,\"redundancy_blocks\":2,\"bad_blocks\":0,"
                                 "\"crcs\":true,\"crcs_verified\":true,";
  {
    ByteVector b = whole;
    b.push_back('\n');
    all.push_back({"a newline after the saveset", b, intact + "  After the saveset's last block: 1 byte that is not the saveset's\n",
                   intactJson + R"("trailing":{"bytes":1,"more":false,"examined":1,"pad_byte":null},"faults":[]})", 0});
  }
  {
    ByteVector b = whole;
    for (char c : std::string("junk at end\n")) b.push_back(static_cast<std::uint8_t>(c));
    all.push_back({"text after the saveset", b, intact + "  After the saveset's last block: 12 bytes that are not the saveset's\n",
                   intactJson + R"("trailing":{"bytes":12,"more":false,"examined":12,"pad_byte":null},"faults":[]})", 0});
  }
  {
    // Zeros where the last group was: the saveset is cut, and they are no padding.
    ByteVector b = whole;
    std::fill(b.begin() + 4 * kBlock, b.end(), std::uint8_t{0});
    all.push_back({"zeros in place of the last group", b,
                   kCheck + "cut short at byte 32768, inside a file's data; last whole file [T]B.DAT;1\n"
                            "  After the saveset's last block: 24576 bytes, all zero\n",
                   "\"check\":{\"verdict\":\"cut\",\"data_blocks\":3,\"redundancy_blocks\":1,\"bad_blocks\":0,\"crcs\":true,"
                   "\"crcs_verified\":true,\"end\":32768,\"inside_block\":false,\"last_whole_file\":\"[T]B.DAT;1\","
                   R"("trailing":{"bytes":24576,"more":false,"examined":24576,"pad_byte":0},"faults":[]})"});
  }
  return all;
}

// Without block CRCs a redundancy block is all that can tell a changed
// data byte: the group is bad, which block of it is not known.
TEST(Check, WithoutCrcsParityFindsTheBadGroup) {
  ScratchFolder folder;
  WholeSavesetSpec spec = checkedSpec();
  spec.crcs = false;
  ByteVector b = wholeSaveset(spec).bytes;
  folder.write("intact.bck", b);
  const std::string summary = runBckinfo(folder, {"-q", "intact.bck"}).out;
  flip(b, 5, 3000);
  folder.write("d.bck", b);
  const std::string lines = kCheck + "damaged, 1 bad block of 7\n  Redundancy block 7 at byte 49152: does not match its group, blocks 5 to 6\n";
  expectRun(runBckinfo(folder, {"-q", "--check", "d.bck"}), summary + lines, "", 1);
  expectRun(runBckinfo(folder, {"-q", "--check", "-"}, {.input = StandardInput::Pipe, .inputBytes = b}), summary + lines, "", 1);
  folder.write("d.tap", onTape(b));
  expectRun(runBckinfo(folder, {"-q", "--check", "d.tap"}), summary + lines, "", 1);
}

// A long tail after the saveset is looked at for its first MiB, and its
// size said.
TEST(Check, ALongTailIsLookedAtForItsFirstMiB) {
  ScratchFolder folder;
  ByteVector b = wholeSaveset(checkedSpec()).bytes;
  folder.write("intact.bck", b);
  const std::string intact = runBckinfo(folder, {"-q", "--check", "intact.bck"}).out;
  b.resize(b.size() + 3 * 1048576, 0);
  folder.write("tail.bck", b);
  expectRun(runBckinfo(folder, {"-q", "--check", "tail.bck"}),
            intact + "  Padding after the closing redundancy block: 3145728 bytes, the first 1048576 all zero (a copy's, not the saveset's)\n",
            "", 0);
}

// Past a lost block the walk goes on: every file is listed, those whose
// data went with it incomplete, and the verdict agrees.
TEST(Check, ALostBlockLeavesEveryFileListed) {
  ScratchFolder folder;
  const WholeSaveset built = wholeSaveset(checkedSpec());
  folder.write("lost.bck", withoutBlock(built.bytes, 4));
  const std::string summary = runBckinfo(folder, {"-q", "lost.bck"}).out;
  const RunResult got = runBckinfo(folder, {"-q", "-l", "--check", "lost.bck"});
  EXPECT_EQ(got.out, summary + "\n" + listingLine(built.manifest[0]) + listingLine(built.manifest[1]) +
                         "[T]C.LIS;2                                  20  03-OCT-2011 18:42:07.31  incomplete: 5 of 20 blocks present\n" +
                         listingLine(built.manifest[3]) + "Total of 4 files, 64 blocks\n" + kCheck +
                         "damaged, 1 bad block of 7\n  Block 5 at byte 32768: missing, restorable from its group\n");
  EXPECT_EQ(got.status, 1);
}

// The JSON object's check member, as written.
std::string checkMember(const std::string& line) {
  const std::size_t at = line.find("\"check\":");
  if (at == std::string::npos) return std::string();
  // Up to the tape member of a saveset on a tape, which comes last, or "}\n".
  const std::size_t tape = line.rfind(",\"tape\":{");
  return line.substr(at, (tape != std::string::npos && tape > at ? tape : line.size() - 2) - at);
}

TEST(Check, EachDamagedCopyFromAFileAndAPipe) {
  ScratchFolder folder;
  folder.write("intact.bck", wholeSaveset(checkedSpec()).bytes);
  const std::string summary = runBckinfo(folder, {"-q", "intact.bck"}).out;
  expectRun(runBckinfo(folder, {"-q", "--check", "intact.bck"}),
            summary + kCheck + "intact, 5 data blocks and 2 redundancy blocks, every block CRC and header checksum verified\n",
            "", 0);
  for (const DamageCase& c : damageCases()) {
    SCOPED_TRACE(c.what);
    folder.write("d.bck", c.bytes);
    expectRun(runBckinfo(folder, {"-q", "--check", "d.bck"}), summary + c.lines, "", c.status);
    expectRun(runBckinfo(folder, {"-q", "--check", "--", "-"}, {.input = StandardInput::Pipe, .inputBytes = c.bytes}),
              summary + c.lines, "", c.status);
    const RunResult json = runBckinfo(folder, {"-j", "--check", "d.bck"});
    EXPECT_EQ(checkMember(json.out), c.json);
    EXPECT_EQ(json.status, c.status);
    const RunResult piped = runBckinfo(folder, {"-j", "--check", "--", "-"}, {.input = StandardInput::Pipe, .inputBytes = c.bytes});
    EXPECT_EQ(checkMember(piped.out), c.json);
    // The same saveset on a tape image, its records the blocks: the same
    // verdict, block numbers and offsets in the saveset.
    folder.write("d.tap", onTape(c.bytes));
    expectRun(runBckinfo(folder, {"-q", "--check", "d.tap"}), summary + c.lines, "", c.status);
    expectRun(runBckinfo(folder, {"-q", "--check", "--", "-"}, {.input = StandardInput::Pipe, .inputBytes = onTape(c.bytes)}),
              summary + c.lines, "", c.status);
    const RunResult tapeJson = runBckinfo(folder, {"-j", "--check", "d.tap"});
    const std::size_t tapeMember = tapeJson.out.find(",\"tape\":");
    EXPECT_EQ(checkMember(tapeJson.out.substr(0, tapeMember) + "}\n"), c.json);
    EXPECT_EQ(tapeJson.status, c.status);
  }
}

TEST(Check, ListingsAreTheBuildersManifest) {
  ScratchFolder folder;
  std::vector<FileSpec> files = checkedSpec().files;
  files.push_back({.name = "[T]SUB.DIR;1", .fid = {9, 1, 0}, .usedBlocks = 1, .directory = true});
  files.push_back({.name = "[T]NODATE.TXT;1", .fid = {10, 1, 0}, .usedBlocks = 2, .created = std::nullopt});
  files.push_back({.named = false, .fid = {11, 1, 0}, .usedBlocks = 2});
  files.push_back({.name = "[T]LONG-NAME-THAT-FILLS-THE-COLUMN-AND-MORE.TXT;32767", .fid = {12, 1, 0}, .usedBlocks = 123456 / 512});
  for (std::uint32_t blockSize : {8192u, 32256u}) {
    for (std::uint16_t group : {std::uint16_t{0}, std::uint16_t{2}, std::uint16_t{10}}) {
      for (bool crcs : {true, false}) {
        SCOPED_TRACE(std::to_string(blockSize) + " group " + std::to_string(group));
        const WholeSaveset built = wholeSaveset({.name = "L.BCK", .blockSize = blockSize, .groupSize = group, .crcs = crcs, .files = files});
        folder.write("l.bck", built.bytes);
        const std::string summary = runBckinfo(folder, {"-q", "l.bck"}).out;
        expectRun(runBckinfo(folder, {"-q", "-l", "l.bck"}), summary + built.listing(), "", 0);
        expectRun(runBckinfo(folder, {"-q", "--list", "--", "-"}, {.input = StandardInput::Pipe, .inputBytes = built.bytes}),
                  summary + built.listing(), "", 0);
        const std::string verdict =
            kCheck + "intact, " + std::to_string(built.dataBlocks) + " data blocks and " +
            std::to_string(built.redundancyBlocks) + (built.redundancyBlocks == 1 ? " redundancy block, " : " redundancy blocks, ") +
            (crcs ? "every block CRC and header checksum verified\n" : "header checksums verified (written without block CRCs)\n");
        expectRun(runBckinfo(folder, {"-q", "-l", "--check", "l.bck"}), summary + built.listing() + verdict, "", 0);
      }
    }
  }
}

// A name that leaves no blank before the blocks column has its line to
// itself; the figures stand under their columns on the next, and -v's
// details after them.
TEST(Check, ALongNameHasItsOwnLineAndTheFiguresStayInTheirColumns) {
  ScratchFolder folder;
  WholeSavesetSpec spec{.name = "L.BCK", .blockSize = 8192, .groupSize = 0};
  spec.files = {{.name = "[BUILD]THIRTY-NINE-CHARACTERS-LONG.CO;1", .usedBlocks = 2},
                {.name = "[BUILD]FORTY-CHARACTERS-LONG-EXACT.COM;1", .fid = {2, 1, 0}, .usedBlocks = 28},
                {.name = "[BUILD.V22.HP.VAX_B]DCPS$EXECUTION_QUEUE.COM;1", .fid = {3, 1, 0}, .usedBlocks = 28}};
  folder.write("l.bck", wholeSaveset(spec).bytes);
  const std::string summary = runBckinfo(folder, {"-q", "l.bck"}).out;
  const std::string figures = "    28  03-OCT-2011 18:42:07.31\n";
  const std::string listing = "\n"
                              "[BUILD]THIRTY-NINE-CHARACTERS-LONG.CO;1      2  03-OCT-2011 18:42:07.31\n"
                              "[BUILD]FORTY-CHARACTERS-LONG-EXACT.COM;1\n" + std::string(40, ' ') + figures +
                              "[BUILD.V22.HP.VAX_B]DCPS$EXECUTION_QUEUE.COM;1\n" + std::string(40, ' ') + figures +
                              "Total of 3 files, 58 blocks\n";
  expectRun(runBckinfo(folder, {"-q", "-l", "l.bck"}), summary + listing, "", 0);
  const RunResult verbose = runBckinfo(folder, {"-q", "-l", "-v", "l.bck"});
  EXPECT_NE(verbose.out.find("[BUILD.V22.HP.VAX_B]DCPS$EXECUTION_QUEUE.COM;1\n" + std::string(40, ' ') + figures +
                             "  File ID:           (3,1,0)\n"),
            std::string::npos)
      << verbose.out;
}

TEST(Check, ACutSavesetListsWhatItHolds) {
  ScratchFolder folder;
  const WholeSaveset built = wholeSaveset(checkedSpec());
  ByteVector cut = built.bytes;
  cut.resize(5 * kBlock + 1000);
  folder.write("cut.bck", cut);
  const std::string summary = runBckinfo(folder, {"-q", "cut.bck"}).out;
  const RunResult got = runBckinfo(folder, {"-q", "-l", "cut.bck"});
  EXPECT_EQ(got.out, summary + "\n" + listingLine(built.manifest[0]) + listingLine(built.manifest[1]) +
                         "[T]C.LIS;2                                  20  03-OCT-2011 18:42:07.31  incomplete: 16 of 20 blocks present\n"
                         "Total of 3 files, 63 blocks\n" +
                         kCheck + "cut short at byte 41960, inside block 6; last whole file [T]B.DAT;1\n");
  EXPECT_EQ(got.status, 1);
}

// What holds no saveset fails --check, as gzip -t fails a file that is not
// gzip: its verdict says so and the status is 1. Without --check it is a
// warning, status 0. A tape image's data file is reported as its file
// would be; a tape with no data file at all holds no saveset either.
TEST(Check, WhatHoldsNoSavesetFailsTheCheck) {
  ScratchFolder folder;
  const std::string verdict = kCheck + "no saveset, nothing verified\n";
  const std::string noSaveset = "\"check\":{\"verdict\":\"no_saveset\"}";
  TapeBuilder empty;
  empty.label(vol1Label("EMPTY1", "ME")).mark().mark();
  struct Case {
    const char* name;
    ByteVector bytes;
    std::string err;  // the same with and without --check
  };
  const Case cases[] = {
      {"notes.bck", ByteVector(600, 'x'), notRecognised("notes.bck")},
      {"empty.bck", {}, notRecognised("empty.bck")},
      {"empty.tap", empty.bytes, "empty.tap: tape image holds no saveset\n"},
      {"text.tap", unlabelledTape({{"X", ByteVector(4096, 'x')}}), notRecognised("text.tap")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.write(c.name, c.bytes);
    expectRun(runBckinfo(folder, {"-q", c.name}), "", c.err, 0);
    expectRun(runBckinfo(folder, {"-q", "--check", c.name}), verdict, c.err, 1);
    expectRun(runBckinfo(folder, {"-q", "-l", c.name}), "", c.err, 0);
    const RunResult json = runBckinfo(folder, {"-j", "--check", c.name});
    EXPECT_NE(json.out.find(",\"status\":\"not_saveset\","), std::string::npos) << json.out;
    EXPECT_EQ(checkMember(json.out), noSaveset);
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.status, 1);
  }
  // Among savesets, it fails the run alone; the savesets' verdicts stand.
  folder.write("whole.bck", wholeSaveset(checkedSpec()).bytes);
  const RunResult both = runBckinfo(folder, {"--check", "whole.bck", "notes.bck"});
  EXPECT_TRUE(both.out.ends_with("every block CRC and header checksum verified\nnotes.bck:\n" + verdict)) << both.out;
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(runBckinfo(folder, {"-q", "--check", "whole.bck"}).status, 0);
}

}  // namespace
}  // namespace bckinfo::testing
