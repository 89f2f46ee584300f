// The walk over a tape image read at offsets, which may pass over records
// its labels vouch for, against the same image taken in order, as through a
// pipe, which reads every record: for every image built the way BACKUP
// writes them, damaged or not, the two give the same events.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "saveset/input.h"
#include "tape/tape.h"
#include "tape_builder.h"
#include "tape_events.h"

namespace bckinfo::testing {
namespace {

WalkedTape walkInOrder(const ByteVector& image) {
  saveset::Input input;
  input.openMemory(saveset::Bytes(image.data(), image.size()), false);
  return walkTape(input);
}

WalkedTape walkAtOffsets(const ByteVector& image) {
  saveset::Input input;
  input.openMemory(saveset::Bytes(image.data(), image.size()));
  return walkTape(input);
}

// Through a file read with pread, as a named operand is.
WalkedTape walkFile(const ByteVector& image) {
  const int fd = memfd_create("bckinfo-tape-test", 0);
  EXPECT_EQ(write(fd, image.data(), image.size()), static_cast<ssize_t>(image.size()));
  lseek(fd, 0, SEEK_SET);
  saveset::Input input;
  input.openDescriptor(fd);
  WalkedTape walked = walkTape(input);
  close(fd);
  return walked;
}

bool isTape(const ByteVector& image) {
  saveset::Input input;
  input.openMemory(saveset::Bytes(image.data(), image.size()));
  return tape::looksLikeTape(input);
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(TapeWalk, ReadAtOffsetsGivesWhatTheWalkInOrderGivesForThousandsOfBuiltTapes) {
  constexpr std::uint64_t kTapes = 3000;
  std::uint64_t tapes = 0;
  std::uint64_t skippedIn = 0;
  for (std::uint64_t seed = 1; seed <= kTapes; ++seed) {
    const RandomTape made = randomTape(seed);
    if (!isTape(made.bytes)) continue;  // cut before its first record
    ++tapes;
    const WalkedTape inOrder = walkInOrder(made.bytes);
    const WalkedTape atOffsets = walkAtOffsets(made.bytes);
    ASSERT_EQ(joined(atOffsets.events), joined(inOrder.events)) << "seed " << seed << ": " << made.what;
    EXPECT_EQ(inOrder.skipped, 0u);
    if (atOffsets.skipped > 0) ++skippedIn;
    if (seed % 32 == 0) {
      const WalkedTape file = walkFile(made.bytes);
      ASSERT_EQ(joined(file.events), joined(inOrder.events)) << "seed " << seed << " from a file: " << made.what;
    }
  }
  // The images hold enough large labelled savesets that the shortcut is
  // taken on many of them: the comparison is not between two walks.
  EXPECT_GT(tapes, kTapes * 9 / 10);
  EXPECT_GT(skippedIn, tapes / 5);
}

// Savesets of 32,256-byte blocks that name themselves.
ByteVector blocksOf(const std::string& name, std::size_t blocks, std::size_t blockSize = 32256) {
  ByteVector bytes = savesetWith({textItem(backup::SSNAME, name)});
  bytes.resize(blocks * blockSize, 0);
  for (std::size_t i = bytes.size() / blocks; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return bytes;
}

struct Row {
  const char* what;
  ByteVector image;
  std::size_t dataFiles;  // the walk in order finds them all
  bool skips;             // the read at offsets passes over records
};

// Labels and marks of a labelled data file around its blocks.
void labelledFile(TapeBuilder& tape, const std::string& name, int sequence, const std::vector<ByteVector>& records,
                  long count, std::size_t blockSize) {
  tape.label(hdr1Label(name, sequence)).label(hdr2Label(blockSize)).mark();
  for (const ByteVector& r : records) tape.record(r);
  tape.mark().label(hdr1Label(name, sequence, "EOF1", count)).label(hdr2Label(blockSize, "EOF2")).mark();
}

std::vector<ByteVector> split(const ByteVector& bytes, std::size_t blockSize) {
  std::vector<ByteVector> records;
  for (std::size_t at = 0; at < bytes.size(); at += blockSize) {
    records.emplace_back(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + blockSize));
  }
  return records;
}

std::vector<Row> rows() {
  std::vector<Row> all;
  {
    // One block of the first saveset 4 bytes short: a probe over it would
    // land in the second saveset.
    TapeBuilder tape;
    std::vector<ByteVector> one = split(blocksOf("ONE.BCK", 5), 32256);
    one[2].resize(one[2].size() - 4);
    for (const ByteVector& r : one) tape.record(r);
    tape.mark().blocks(blocksOf("TWO.BCK", 20), 32256).mark().mark();
    all.push_back({"unlabelled, a block 4 bytes short", tape.bytes, 2, false});
  }
  for (std::size_t shorter : {4u, 364u, 372u}) {
    // Short by the labels' length between two data files, and 8 more: the
    // blocks of the second saveset lie where the first one's would.
    TapeBuilder tape;
    tape.label(vol1Label("SITE1", "ME"));
    std::vector<ByteVector> one = split(blocksOf("ONE.BCK", 5), 32256);
    one[3].resize(one[3].size() - shorter);
    labelledFile(tape, "ONE.BCK", 1, one, 5, 32256);
    labelledFile(tape, "TWO.BCK", 2, split(blocksOf("TWO.BCK", 20), 32256), 20, 32256);
    tape.mark();
    all.push_back({"labelled, a block short by some bytes", tape.bytes, 2, true});
  }
  {
    // A zero-length record read with error as the first of a data file:
    // its length word is no block length, and tape marks are no records.
    TapeBuilder tape;
    tape.label(vol1Label("SITE1", "ME")).label(hdr1Label("ONE.BCK", 1)).label(hdr2Label(2048)).mark();
    tape.record({}, 0x80000000u).mark().mark();
    tape.bytes.resize(tape.bytes.size() + 65536, 0);
    tape.record(ByteVector(100, 's'));
    all.push_back({"a zero-length record, two marks, 64 KiB of zeros and a stray record", tape.bytes, 1, false});
  }
  {
    TapeBuilder tape;
    tape.label(vol1Label("SITE1", "ME"));
    labelledFile(tape, "ONE.BCK", 1, split(blocksOf("ONE.BCK", 20), 32256), 19, 32256);
    tape.mark();
    all.push_back({"an EOF1 that counts one block less", tape.bytes, 1, false});
  }
  {
    // Each data file as long as the one before: the guess is taken.
    TapeBuilder tape;
    tape.label(vol1Label("SITE1", "ME"));
    for (int f = 1; f <= 4; ++f) {
      const std::string name = "F" + std::to_string(f) + ".BCK";
      labelledFile(tape, name, f, split(blocksOf(name, 30, 8192), 8192), 30, 8192);
    }
    tape.mark();
    all.push_back({"four data files of thirty blocks", tape.bytes, 4, true});
  }
  {
    // Records of 2 and 4 bytes in turn: every probe fails at once.
    TapeBuilder tape;
    tape.label(vol1Label("SITE1", "ME")).label(hdr1Label("ALT", 1)).label(hdr2Label(4)).mark();
    for (int i = 0; i < 20000; ++i) tape.record(ByteVector(2, 'a')).record(ByteVector(4, 'b'));
    tape.mark().label(hdr1Label("ALT", 1, "EOF1", 40000)).label(hdr2Label(4, "EOF2")).mark().mark();
    all.push_back({"records of 2 and 4 bytes in turn", tape.bytes, 1, false});
  }
  {
    // A short block in the middle of a long file: walked to it, passed
    // over after it.
    TapeBuilder tape;
    tape.label(vol1Label("SITE1", "ME"));
    std::vector<ByteVector> one = split(blocksOf("ONE.BCK", 200, 2048), 2048);
    one[100].resize(1000);
    labelledFile(tape, "ONE.BCK", 1, one, 200, 2048);
    tape.mark();
    all.push_back({"a short block in the middle of 200", tape.bytes, 1, true});
  }
  return all;
}

TEST(TapeWalk, NamedImagesGiveTheWalkInOrderReadAtOffsetsAndFromAFile) {
  for (const Row& row : rows()) {
    SCOPED_TRACE(row.what);
    const WalkedTape inOrder = walkInOrder(row.image);
    EXPECT_EQ(inOrder.dataFiles.size(), row.dataFiles) << joined(inOrder.events);
    const WalkedTape atOffsets = walkAtOffsets(row.image);
    EXPECT_EQ(joined(atOffsets.events), joined(inOrder.events));
    EXPECT_EQ(atOffsets.skipped > 0, row.skips);
    EXPECT_EQ(joined(walkFile(row.image).events), joined(inOrder.events));
  }
}

}  // namespace
}  // namespace bckinfo::testing
