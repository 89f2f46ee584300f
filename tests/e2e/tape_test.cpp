// Tape images, SIMH and E11, labelled or not, sound or damaged: every
// saveset on them summarised as its own file would be.
#include <fcntl.h>
#include <unistd.h>

#include "e2e_helpers.h"
#include "tape_builder.h"

namespace bckinfo::testing {
namespace {

constexpr std::size_t kBlock = 2048;

// A saveset of five blocks that names itself.
ByteVector fiveBlocks(const std::string& name) {
  ByteVector bytes = namedSaveset(name);
  bytes.resize(5 * kBlock, 0);
  return bytes;
}

const std::string kA = namedSummary("A.BCK");
const std::string kB = namedSummary("B.BCK");

struct Case {
  const char* what;
  ByteVector image;
  std::string out;  // without -q: after the banner
  std::string err;
  int status;
};

std::vector<Case> cases() {
  const TapeSaveset a{"A.BCK", fiveBlocks("A.BCK")};
  const TapeSaveset b{"B.BCK", fiveBlocks("B.BCK")};
  std::vector<Case> all;
  all.push_back({"labelled, SIMH", labelledTape("SITE1", {a, b}),
                 "t.tap, file 1 (A.BCK):\n" + kA + "t.tap, file 2 (B.BCK):\n" + kB, "", 0});
  all.push_back({"labelled, E11", labelledTape("SITE1", {a, b}, TapeForm::E11),
                 "t.tap, file 1 (A.BCK):\n" + kA + "t.tap, file 2 (B.BCK):\n" + kB, "", 0});
  all.push_back({"unlabelled", unlabelledTape({a, b}), "t.tap, file 1:\n" + kA + "t.tap, file 2:\n" + kB, "", 0});
  for (TapeForm form : {TapeForm::Simh, TapeForm::E11}) {
    // An odd-length record first decides the form; a file that is no saveset.
    TapeBuilder odd{.form = form};
    odd.record(ByteVector(77, 'x')).record(ByteVector(77, 'y')).mark().blocks(a.bytes, kBlock).mark().mark();
    all.push_back({form == TapeForm::Simh ? "odd-length records, SIMH" : "odd-length records, E11", odd.bytes,
                   "t.tap, file 1:\nt.tap, file 2:\n" + kA, notRecognised("t.tap"), 0});
  }
  {
    TapeBuilder gaps;
    gaps.word(0xFFFFFFFE).blocks(a.bytes, kBlock).word(0xFFFFFFFE).halfGap();
    gaps.mark().blocks(b.bytes, kBlock).mark().word(0xFFFFFFFF);
    all.push_back({"erase gaps, a half gap, the end-of-medium word", gaps.bytes,
                   "t.tap, file 1:\n" + kA + "t.tap, file 2:\n" + kB, "", 0});
  }
  {
    TapeBuilder bad;
    bad.record(ByteVector(a.bytes.begin(), a.bytes.begin() + kBlock), 0x80000000u);
    bad.blocks(ByteVector(a.bytes.begin() + kBlock, a.bytes.end()), kBlock).mark().mark();
    all.push_back({"bad-record flag on the first block", bad.bytes,
                   "t.tap, file 1:\n" + kA + "Tape block read with error\n", "", 0});
  }
  {
    TapeBuilder classed;
    classed.record(ByteVector(12, 'p'), 0x20000000u).blocks(a.bytes, kBlock).mark().mark();
    all.push_back({"a private-class record", classed.bytes, "t.tap, file 1:\n" + kA, "", 0});
  }
  {
    TapeBuilder noEnd;
    noEnd.blocks(a.bytes, kBlock).mark();
    all.push_back({"no end mark", noEnd.bytes, "t.tap, file 1:\n" + kA,
                   "t.tap: tape image ends at byte " + std::to_string(noEnd.bytes.size()) +
                       " without an end-of-tape mark\n",
                   1});
  }
  {
    ByteVector cut = unlabelledTape({a, b});
    const std::size_t secondFile = 5 * (kBlock + 8) + 4;
    cut.resize(secondFile + 2 * (kBlock + 8) + 100);
    all.push_back({"cut inside a record", cut, "t.tap, file 1:\n" + kA + "t.tap, file 2:\n" + kB,
                   "t.tap: tape image cut short inside the record at byte " +
                       std::to_string(secondFile + 2 * (kBlock + 8)) + "\n",
                   1});
  }
  {
    TapeBuilder wrong;
    wrong.blocks(a.bytes, kBlock).mark();
    wrong.recordEndingWith(ByteVector(100, 'z'), 99).mark().mark();
    all.push_back({"a wrong trailing length", wrong.bytes, "t.tap, file 1:\n" + kA,
                   "t.tap: the length word after the record at byte " + std::to_string(5 * (kBlock + 8) + 4) +
                       " is not the one before it\n",
                   1});
  }
  {
    TapeBuilder reserved;
    reserved.blocks(a.bytes, kBlock).mark().word(0xFF00AA55).mark();
    all.push_back({"a reserved marker", reserved.bytes, "t.tap, file 1:\n" + kA,
                   "t.tap: reserved marker 0xff00aa55 at byte " + std::to_string(5 * (kBlock + 8) + 4) + "\n", 1});
  }
  {
    // EOF1 says 4 blocks; the file holds 5.
    TapeBuilder count;
    count.label(vol1Label("SITE1", "ME")).label(hdr1Label("A.BCK", 1)).label(hdr2Label(kBlock)).mark();
    count.blocks(a.bytes, kBlock).mark();
    count.label(hdr1Label("A.BCK", 1, "EOF1", 4)).label(hdr2Label(kBlock, "EOF2")).mark().mark();
    all.push_back({"an EOF1 block count that disagrees", count.bytes, "t.tap, file 1 (A.BCK):\n" + kA,
                   "t.tap: EOF1 at byte " + std::to_string(3 * 88 + 4 + 5 * (kBlock + 8) + 4) +
                       " counts 4 blocks, the file before it holds 5\n",
                   0});
  }
  {
    // One shorter record in the middle: the probe cannot find the end and
    // the walk goes record by record.
    TapeBuilder shorter;
    shorter.label(vol1Label("SITE1", "ME")).label(hdr1Label("A.BCK", 1)).label(hdr2Label(kBlock)).mark();
    shorter.blocks(ByteVector(a.bytes.begin(), a.bytes.begin() + 2 * kBlock), kBlock);
    shorter.record(ByteVector(1000, 0));
    shorter.blocks(ByteVector(a.bytes.begin() + 2 * kBlock, a.bytes.end()), kBlock).mark();
    shorter.label(hdr1Label("A.BCK", 1, "EOF1", 6)).label(hdr2Label(kBlock, "EOF2")).mark();
    shorter.label(hdr1Label("B.BCK", 2)).label(hdr2Label(kBlock)).mark().blocks(b.bytes, kBlock).mark();
    shorter.label(hdr1Label("B.BCK", 2, "EOF1", 5)).label(hdr2Label(kBlock, "EOF2")).mark().mark();
    all.push_back({"a shorter record: the probe falls back", shorter.bytes,
                   "t.tap, file 1 (A.BCK):\n" + kA + "t.tap, file 2 (B.BCK):\n" + kB, "", 0});
  }
  return all;
}

class Tape : public ::testing::Test {
 protected:
  ScratchFolder folder;
};

TEST_F(Tape, EveryTapeGivesItsSavesetsAsTheirFilesWouldWithTheSameOutputThroughAPipe) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    folder.write("t.tap", c.image);
    expectRun(runBckinfo(folder, {"t.tap"}), kBanner + c.out, c.err, c.status);
    // Through a pipe the image is read in turn, every byte of it.
    std::string piped = c.out;
    std::string pipedErr = c.err;
    for (std::string* text : {&piped, &pipedErr}) {
      for (std::size_t at; (at = text->find("t.tap")) != std::string::npos;) text->replace(at, 5, "-");
    }
    expectRun(runBckinfo(folder, {"--", "-"}, {.input = StandardInput::Pipe, .inputBytes = c.image}),
              kBanner + piped, pipedErr, c.status);
    // -q: what each saveset gives as a file, one after another, and no more.
    std::string quiet;
    for (std::size_t at = 0, end; at < c.out.size(); at = end) {
      end = c.out.find("t.tap, file ", at + 1);
      if (end == std::string::npos) end = c.out.size();
      const std::size_t header = c.out.find(":\n", at);
      quiet += c.out.substr(header + 2, end - header - 2);
    }
    expectRun(runBckinfo(folder, {"-q", "t.tap"}), quiet, c.err, c.status);
  }
}

TEST_F(Tape, QuietOutputIsTheSavesetsOneAfterAnother) {
  const std::vector<TapeSaveset> savesets = {{"USERS.BCK", saveset(usersImageSaveSummary()), 32256},
                                             {"DATA.BCK", saveset(vaxEncryptedSaveSummary()), 8192}};
  std::string files;
  for (const TapeSaveset& s : savesets) {
    folder.write("one.bck", s.bytes);
    files += runBckinfo(folder, {"-q", "one.bck"}).out;
  }
  for (TapeForm form : {TapeForm::Simh, TapeForm::E11}) {
    folder.write("labelled.tap", labelledTape("SITE1", savesets, form));
    folder.write("plain.tap", unlabelledTape(savesets, form));
    expectRun(runBckinfo(folder, {"-q", "labelled.tap"}), files, "", 0);
    expectRun(runBckinfo(folder, {"-q", "plain.tap"}), files, "", 0);
  }
}

TEST_F(Tape, VerboseListsTheLabelsAndMarks) {
  const TapeSaveset a{"A.BCK", fiveBlocks("A.BCK")};
  TapeBuilder tape;
  tape.label(vol1Label("SITE1", "D%C OPERATOR")).label(hdr1Label("A.BCK", 3)).label(hdr2Label(kBlock)).mark();
  tape.blocks(a.bytes, kBlock).mark();
  tape.label(hdr1Label("A.BCK", 3, "EOF1", 5)).label(hdr2Label(kBlock, "EOF2")).mark();
  tape.record(ByteVector(10, 'p'), 0x30000000u).mark();
  folder.write("t.tap", tape.bytes);
  const RunResult r = runBckinfo(folder, {"-v", "t.tap"});
  const std::size_t data = 3 * 88;
  const std::size_t eof = data + 4 + 5 * (kBlock + 8) + 4;
  const std::string labels =
      "VOL1 at byte 0: volume SITE1 , owner D%C OPERATOR  \n"
      "HDR1 at byte 88: file A.BCK            , sequence 0003\n"
      "HDR2 at byte 176: record format F, block length 02048\n"
      "Tape mark at byte " + std::to_string(data) + "\n"
      "t.tap, file 3 (A.BCK):\n";
  EXPECT_TRUE(r.out.starts_with(kBanner + labels)) << r.out;
  const std::string after =
      "Tape mark at byte " + std::to_string(eof - 4) + "\n"
      "EOF1 at byte " + std::to_string(eof) + ": file A.BCK            , sequence 0003, block count 000005, "
      "5 records counted\n"
      "EOF2 at byte " + std::to_string(eof + 88) + "\n"
      "Tape mark at byte " + std::to_string(eof + 176) + "\n"
      "Private record of class 3 at byte " + std::to_string(eof + 180) + ", 10 bytes: skipped\n"
      "Tape mark at byte " + std::to_string(eof + 180 + 18) + "\n";
  EXPECT_TRUE(r.out.ends_with(kA + after)) << r.out;
  EXPECT_NE(r.out.find("Block header\n"), std::string::npos);
  EXPECT_EQ(r.err, "t.tap: tape image ends at byte " + std::to_string(eof + 180 + 22) + " without an end-of-tape mark\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(Tape, SavesetFilesAndOtherFilesAreNotTakenForTapes) {
  // A zero-filled file is no blank tape; a saveset never frames a record.
  folder.write("zeros", ByteVector(4096, 0));
  folder.write("a.bck", fiveBlocks("A.BCK"));
  expectRun(runBckinfo(folder, {"-q", "zeros", "a.bck"}), kA, notRecognised("zeros"), 0);
}

TEST_F(Tape, JsonHasAnObjectForEverySavesetAndForTheTapesFault) {
  const TapeSaveset a{"A.BCK", fiveBlocks("A.BCK")};
  ByteVector image = labelledTape("SITE1", {a, a});
  image.resize(image.size() - 4);  // no end mark
  folder.write("t.tap", image);
  const RunResult r = runBckinfo(folder, {"-j", "t.tap"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  const std::string tape1 = R"j({"file":"t.tap","tape":{"file_number":1,"label":"A.BCK","volume":"SITE1","bad_record":false},"status":"ok",)j";
  const std::string tape2 = R"j({"file":"t.tap","tape":{"file_number":2,"label":"A.BCK","volume":"SITE1","bad_record":false},"status":"ok",)j";
  const std::size_t second = r.out.find('\n') + 1;
  const std::size_t third = r.out.find('\n', second) + 1;
  EXPECT_TRUE(r.out.starts_with(tape1)) << r.out;
  EXPECT_EQ(r.out.substr(second, tape2.size()), tape2);
  EXPECT_EQ(r.out.substr(third),
            R"j({"file":"t.tap","status":"truncated","error":{"label":"t.tap","message":"tape image ends at byte )j" +
                std::to_string(image.size()) + R"j( without an end-of-tape mark","errno":null},"tape":{"offset":)j" +
                std::to_string(image.size()) + "}}\n");
}

}  // namespace
}  // namespace bckinfo::testing
