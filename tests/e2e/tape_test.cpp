// Tape images, SIMH and E11, labelled or not, sound or damaged: every
// saveset on them summarised as its own file would be.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "e2e_helpers.h"
#include "tape_builder.h"

namespace bckinfo::testing {
namespace {

// Builds tape images in memory, writes them as t.tap in the fixture's folder, runs the program on
// them and compares output, errors and status. The table from cases() feeds one test three ways:
// from the file, through a pipe, and with -q. Later tests look at the verbose listing, JSON, a
// tape without data, input starting part way into a file, and images whose records are out of
// step. Expected offsets are sums over the framing: a record of n bytes takes n + 8, a tape mark
// 4, a label 88.
constexpr std::size_t kBlock = 2048;

// A saveset of five blocks that names itself.
ByteVector fiveBlocks(const std::string& name) {
  ByteVector bytes = namedSaveset(name);
  // 10240 bytes, zeros after the saveset's own. The length must stay five full blocks, since the
  // offsets expected below are counted from them.
  bytes.resize(5 * kBlock, 0);
  return bytes;
}

const std::string kA = namedSummary("A.BCK");
const std::string kB = namedSummary("B.BCK");

// out and err call the image t.tap throughout: the test swaps that name for - when it uses a pipe,
// and cuts out at each header to get the -q text.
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
    // 77 is odd: the SIMH form pads such a record to an even length before its trailing word, E11
    // does not. File 1 gets a header and a notice on the error stream, and the saveset after the
    // mark is still file 2.
    odd.record(ByteVector(77, 'x')).record(ByteVector(77, 'y')).mark().blocks(a.bytes, kBlock).mark().mark();
    all.push_back({form == TapeForm::Simh ? "odd-length records, SIMH" : "odd-length records, E11", odd.bytes,
                   "t.tap, file 1:\nt.tap, file 2:\n" + kA, notRecognised("t.tap"), 0});
  }
  {
    TapeBuilder gaps;
    gaps.word(0xFFFFFFFE).blocks(a.bytes, kBlock).word(0xFFFFFFFE).halfGap();
    // The last word follows a single mark and ends the tape in place of a second one, so no
    // missing-end error is expected.
    gaps.mark().blocks(b.bytes, kBlock).mark().word(0xFFFFFFFF);
    all.push_back({"erase gaps, a half gap, the end-of-medium word", gaps.bytes,
                   "t.tap, file 1:\n" + kA + "t.tap, file 2:\n" + kB, "", 0});
  }
  {
    TapeBuilder bad;
    // The flag is the top bit of the length word. The data is whole, so the summary still comes,
    // with one more line after it on standard output, and the status stays 0.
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
    // One mark where two would end the tape: the saveset is shown in full, then the error gives
    // the image size, 5 * 2056 + 4 = 10284, and the status is 1.
    noEnd.blocks(a.bytes, kBlock).mark();
    all.push_back({"no end mark", noEnd.bytes, "t.tap, file 1:\n" + kA,
                   "t.tap: tape image ends at byte " + std::to_string(noEnd.bytes.size()) +
                       " without an end-of-tape mark\n",
                   1});
  }
  {
    ByteVector cut = unlabelledTape({a, b});
    const std::size_t secondFile = 5 * (kBlock + 8) + 4;
    // B starts at 10284. Two whole blocks of it are left and 100 bytes of the third, 14496 bytes
    // in all: enough for its summary, while the message names the start of the broken record,
    // 14396.
    cut.resize(secondFile + 2 * (kBlock + 8) + 100);
    all.push_back({"cut inside a record", cut, "t.tap, file 1:\n" + kA + "t.tap, file 2:\n" + kB,
                   "t.tap: tape image cut short inside the record at byte " +
                       std::to_string(secondFile + 2 * (kBlock + 8)) + "\n",
                   1});
  }
  {
    TapeBuilder wrong;
    wrong.blocks(a.bytes, kBlock).mark();
    // The length before the data is 100 and the one after it 99. The record starts at 10284, and
    // no header for file 2 is expected.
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
    // Three labels, a mark, five blocks and a mark come to 10552, where EOF1 starts. A wrong count
    // is a warning: the status stays 0.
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
    // Takes 1008 bytes with its framing where its neighbours take 2056, so the three blocks after
    // it lie 1048 bytes before the places even steps would reach. It also makes the file 6 records
    // long, the count EOF1 gives.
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
    // Cuts out at each header: the search for the next one starts at at + 1 so as not to find the
    // same one, and header + 2 skips the colon and newline. In the odd-length case the first piece
    // runs from 15 to 15, nothing, and the second is the summary.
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
    // The expected text is what the program itself prints for each saveset as a file, so this test
    // compares two ways in, not fixed wording.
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
  // The sequence is 3 though this is the first file on the tape: the header must read file 3, the
  // number in the label.
  tape.label(vol1Label("SITE1", "D%C OPERATOR")).label(hdr1Label("A.BCK", 3)).label(hdr2Label(kBlock)).mark();
  tape.blocks(a.bytes, kBlock).mark();
  tape.label(hdr1Label("A.BCK", 3, "EOF1", 5)).label(hdr2Label(kBlock, "EOF2")).mark();
  // Stands between the mark that closes the trailer and the last one, so no two marks are adjacent
  // and the tape counts as having no end.
  tape.record(ByteVector(10, 'p'), 0x30000000u).mark();
  folder.write("t.tap", tape.bytes);
  const RunResult r = runBckinfo(folder, {"-v", "t.tap"});
  const std::size_t data = 3 * 88;
  // 264 + 4 + 10280 + 4 = 10552, the start of EOF1; the offsets in after all count from here.
  const std::size_t eof = data + 4 + 5 * (kBlock + 8) + 4;
  // Label fields are shown with their padding: 6 characters for the volume, 14 for the owner, 17
  // for the file.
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
  // 180 reaches the private record, 18 passes it and 4 the last mark: 10552 + 202 = 10754, the
  // size of the image.
  EXPECT_EQ(r.err, "t.tap: tape image ends at byte " + std::to_string(eof + 180 + 22) + " without an end-of-tape mark\n");
  EXPECT_EQ(r.status, 1);
}

TEST_F(Tape, SavesetFilesAndOtherFilesAreNotTakenForTapes) {
  // A zero-filled file is no blank tape; a saveset never frames a record.
  folder.write("zeros", ByteVector(4096, 0));
  folder.write("a.bck", fiveBlocks("A.BCK"));
  // A tape mark is a word of zeros, so the first file could be read as nothing but marks; it must
  // still get the notice for an unknown file, with status 0.
  expectRun(runBckinfo(folder, {"-q", "zeros", "a.bck"}), kA, notRecognised("zeros"), 0);
}

TEST_F(Tape, JsonHasAnObjectForEverySavesetAndForTheTapesFault) {
  const TapeSaveset a{"A.BCK", fiveBlocks("A.BCK")};
  ByteVector image = labelledTape("SITE1", {a, a});
  // Takes away the second of the closing marks and leaves the first, so both savesets are whole
  // and the fault comes after them.
  image.resize(image.size() - 4);  // no end mark
  folder.write("t.tap", image);
  const RunResult r = runBckinfo(folder, {"-j", "t.tap"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  // The tape member last, as with -l, whose files come before it.
  const std::string start = R"j({"file":"t.tap","status":"ok",)j";
  const std::string tape1 = R"j(,"tape":{"file_number":1,"label":"A.BCK","volume":"SITE1","bad_record":false}})j";
  const std::string tape2 = R"j(,"tape":{"file_number":2,"label":"A.BCK","volume":"SITE1","bad_record":false}})j";
  const std::size_t second = r.out.find('\n') + 1;
  const std::size_t third = r.out.find('\n', second) + 1;
  EXPECT_TRUE(r.out.starts_with(start)) << r.out;
  EXPECT_EQ(r.out.substr(second - 1 - tape1.size(), tape1.size()), tape1);
  EXPECT_EQ(r.out.substr(second, start.size()), start);
  EXPECT_EQ(r.out.substr(third - 1 - tape2.size(), tape2.size()), tape2);
  const RunResult listed = runBckinfo(folder, {"-j", "-l", "t.tap"});
  // -l puts files between the common members and tape, so the two outputs are compared up to the
  // point where they part.
  EXPECT_EQ(listed.out.substr(0, listed.out.find(",\"files\":")), r.out.substr(0, r.out.find(",\"tape\":")));
  // The fault gets an object of its own after the savesets; its offset is the image size, where
  // the end mark was expected.
  EXPECT_EQ(r.out.substr(third),
            R"j({"file":"t.tap","status":"truncated","error":{"label":"t.tap","message":"tape image ends at byte )j" +
                std::to_string(image.size()) + R"j( without an end-of-tape mark","errno":null},"tape":{"offset":)j" +
                std::to_string(image.size()) + "}}\n");
}

// Named for "-" as it would be through a pipe.
std::string piped(std::string text) {
  // The loop ends because - cannot form the name again. JSON can go through it too, since the name
  // is replaced inside its quotes.
  for (std::size_t at; (at = text.find("t.tap")) != std::string::npos;) text.replace(at, 5, "-");
  return text;
}

// Savesets of 32,256-byte blocks that name themselves, the blocks after
// the first of no one value.
ByteVector blocksOf(const std::string& name, std::size_t blocks) {
  ByteVector bytes = namedSaveset(name);
  bytes.resize(blocks * 32256, 0);
  // Values step by 13/7 and keep their low byte: 32256 gives 0, 32257 gives 1, 32258 gives 3.
  // Starting at the second block leaves what the summary is read from untouched.
  for (std::size_t i = 32256; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 / 7);
  return bytes;
}

// bytes must be a whole number of 32,256-byte blocks, as blocksOf makes them; a shorter tail would
// put the end iterator past the data.
std::vector<ByteVector> split(const ByteVector& bytes) {
  std::vector<ByteVector> records;
  for (std::size_t at = 0; at < bytes.size(); at += 32256) {
    records.emplace_back(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + 32256));
  }
  return records;
}

// Writes the header labels, a mark, the records, a mark, the trailer labels and a mark. The caller
// adds VOL1 before the first file and one more mark after the last, which makes the pair that ends
// the tape. EOF1 counts the records given, whatever their lengths, so a short one causes no
// warning.
void labelledFile(TapeBuilder& tape, const std::string& name, int sequence, const std::vector<ByteVector>& records) {
  tape.label(hdr1Label(name, sequence)).label(hdr2Label(32256)).mark();
  for (const ByteVector& r : records) tape.record(r);
  tape.mark().label(hdr1Label(name, sequence, "EOF1", static_cast<long>(records.size())));
  tape.label(hdr2Label(32256, "EOF2")).mark();
}

const std::string kOne = namedSummary("ONE.BCK");
const std::string kTwo = namedSummary("TWO.BCK");

// Images whose data files a read at offsets could pass over: from the file
// every one gives exactly what a pipe, read in turn, gives.
TEST_F(Tape, AFileGivesExactlyWhatAPipeGives) {
  struct Row {
    const char* what;
    ByteVector image;
    std::string out;  // -q
    std::string err;
    int status;
  };
  std::vector<Row> rows;
  {
    TapeBuilder tape;
    std::vector<ByteVector> one = split(blocksOf("ONE.BCK", 5));
    // 32252 bytes now, so the next record starts at 64524 and not at 64528, where equal steps
    // would miss its length word and land on its data.
    one[1].resize(one[1].size() - 4);
    for (const ByteVector& r : one) tape.record(r);
    tape.mark().blocks(blocksOf("TWO.BCK", 20), 32256).mark().mark();
    rows.push_back({"unlabelled, a block of the first saveset 4 bytes short", tape.bytes, kOne + kTwo, "", 0});
  }
  {
    TapeBuilder tape;
    tape.label(vol1Label("SITE1", "ME"));
    std::vector<ByteVector> one = split(blocksOf("ONE.BCK", 5));
    one[2].resize(one[2].size() - 372);
    labelledFile(tape, "ONE.BCK", 1, one);
    labelledFile(tape, "TWO.BCK", 2, split(blocksOf("TWO.BCK", 20)));
    tape.mark();
    rows.push_back({"labelled, a block 372 bytes short", tape.bytes, kOne + kTwo, "", 0});
  }
  {
    TapeBuilder tape;
    tape.label(vol1Label("SITE1", "ME")).label(hdr1Label("ONE.BCK", 1)).label(hdr2Label(32256)).mark();
    // The flag keeps the length word from being zero, which would be a tape mark. The two marks
    // after it end the tape, so the zeros and the stray record behind them must not be walked.
    tape.record({}, 0x80000000u).mark().mark();
    tape.bytes.resize(tape.bytes.size() + 65536, 0);
    tape.record(ByteVector(100, 's'));
    rows.push_back({"a zero-length record read with error, 64 KiB of zeros, a stray record", tape.bytes, "",
                    notRecognised("t.tap"), 0});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    folder.write("t.tap", row.image);
    const RunOptions pipe{.input = StandardInput::Pipe, .inputBytes = row.image};
    expectRun(runBckinfo(folder, {"-q", "t.tap"}), row.out, row.err, row.status);
    expectRun(runBckinfo(folder, {"-q", "--", "-"}, pipe), row.out, piped(row.err), row.status);
    for (const char* option : {"-v", "-j"}) {
      const RunResult file = runBckinfo(folder, {option, "t.tap"});
      const RunResult fromPipe = runBckinfo(folder, {option, "--", "-"}, pipe);
      EXPECT_EQ(piped(file.out), fromPipe.out) << option;
      EXPECT_EQ(piped(file.err), fromPipe.err) << option;
      EXPECT_EQ(file.status, fromPipe.status) << option;
    }
  }
  // The last layout, followed by a hole up to 4 GiB: the walk ends at the
  // two marks, as it does through a pipe.
  const std::string sparse = folder.write("t.tap", rows.back().image);
  // 4 GiB + 8 bytes: kept in 32 bits, the size would come out as 8. The hole reads as zeros.
  ASSERT_EQ(truncate(sparse.c_str(), (off_t{4} << 30) + 8), 0);
  expectRun(runBckinfo(folder, {"-q", "t.tap"}), "", notRecognised("t.tap"), 0);
}

TEST_F(Tape, ATapeWithNoDataFileSaysSoAndHasOneJsonObject) {
  TapeBuilder tape;
  tape.label(vol1Label("EMPTY1", "ME")).mark().mark();
  folder.write("t.tap", tape.bytes);
  // Goes to the error stream with status 0 in the plain, -q and -v runs; with -j it moves into the
  // object and the error stream stays empty.
  const std::string message = "t.tap: tape image holds no saveset\n";
  expectRun(runBckinfo(folder, {"t.tap"}), kBanner, message, 0);
  expectRun(runBckinfo(folder, {"-q", "t.tap"}), "", message, 0);
  expectRun(runBckinfo(folder, {"-v", "t.tap"}),
            kBanner + "VOL1 at byte 0: volume EMPTY1, owner ME            \nTape mark at byte 88\nEnd of tape at byte 92\n",
            message, 0);
  expectRun(runBckinfo(folder, {"-j", "t.tap"}),
            R"j({"file":"t.tap","status":"not_saveset","error":{"label":"t.tap","message":"tape image holds no saveset","errno":null},"tape":{"volume":"EMPTY1"}})j"
            "\n",
            "", 0);
}

TEST_F(Tape, StandardInputOpenedPartWayIntoAFileIsWalkedFromThere) {
  ByteVector file(1000, 'j');
  const ByteVector image = unlabelledTape({{"A.BCK", fiveBlocks("A.BCK")}, {"B.BCK", fiveBlocks("B.BCK")}});
  file.insert(file.end(), image.begin(), image.end());
  const RunOptions input{.input = StandardInput::File, .inputBytes = file, .inputOffset = 1000};
  expectRun(runBckinfo(folder, {"-q", "--", "-"}, input), kA + kB, "", 0);
  // Offsets are counted from there too.
  const RunResult verbose = runBckinfo(folder, {"-v", "--", "-"}, input);
  // The first mark must be at 5 * 2056 = 10280, not at 11280 as counted from the start of the
  // file.
  EXPECT_NE(verbose.out.find("\nTape mark at byte " + std::to_string(5 * (kBlock + 8)) + "\n"), std::string::npos)
      << verbose.out;
  EXPECT_EQ(verbose.status, 0);
}

TEST_F(Tape, JsonLabelsAreCutAtAZeroByteAndAMiscountingEof1WarnsInTheObject) {
  const TapeSaveset a{"A.BCK", fiveBlocks("A.BCK")};
  TapeBuilder tape;
  // The length is given because a string made from the literal alone would stop at the zero byte.
  // What follows that byte must not show in the volume or the file label.
  tape.label(vol1Label(std::string("S\0HID", 5), "ME"));
  tape.label(hdr1Label(std::string("A.BCK\0HIDDEN", 12), 1)).label(hdr2Label(kBlock)).mark();
  tape.blocks(a.bytes, kBlock).mark();
  tape.label(hdr1Label("A.BCK", 1, "EOF1", 4)).label(hdr2Label(kBlock, "EOF2")).mark().mark();
  folder.write("t.tap", tape.bytes);
  // Kept without the t.tap prefix: the error stream puts the name in front, while the JSON object
  // has the same words in its warning member.
  const std::string warning =
      "EOF1 at byte " + std::to_string(3 * 88 + 4 + 5 * (kBlock + 8) + 4) + " counts 4 blocks, the file before it holds 5";
  expectRun(runBckinfo(folder, {"t.tap"}), kBanner + "t.tap, file 1 (A.BCK):\n" + kA, "t.tap: " + warning + "\n", 0);
  const RunResult r = runBckinfo(folder, {"-j", "t.tap"});
  EXPECT_TRUE(r.out.ends_with(R"j(,"tape":{"file_number":1,"label":"A.BCK","volume":"S","bad_record":false,"warning":")j" +
                              warning + "\"}}\n"))
      << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace bckinfo::testing
