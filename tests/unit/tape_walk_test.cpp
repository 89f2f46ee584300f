// The walk over a tape image read at offsets, which may pass over records
// its labels vouch for, against the same image taken in order, as through a
// pipe, which reads every record: for every image built the way BACKUP
// writes them, damaged or not, the two give the same events.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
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

// A data file's records read ahead, as the walk of a saveset's blocks
// has them read: the same events as a walk that reads each record in
// turn, and each record's sums and its group's XOR those of its bytes.

// Stands for a block's sums: any function of its bytes will do. A record
// whose first byte is 'R' closes a group.
bytes::BlockSums testSums(saveset::Bytes block, bool) {
  std::uint32_t sum = 0;
  for (std::uint8_t b : block) sum = sum * 31 + b;
  return {sum, static_cast<std::uint16_t>(block.size()), !block.empty() && block[0] == 'R'};
}

std::vector<std::string> everyRecordInOrder(const ByteVector& image) {
  saveset::Input input;
  input.openMemory(saveset::Bytes(image.data(), image.size()), false);
  tape::TapeWalk walk(input);
  walk.readEveryRecord();
  std::vector<std::string> events;
  while (std::optional<tape::TapeEvent> event = walk.next()) events.push_back(describe(*event));
  return events;
}

struct ReadAhead {
  std::vector<std::string> events;
  std::size_t summed = 0;      // records that came with sums
  std::size_t groupSums = 0;   // groups whose XOR was compared
};

ReadAhead everyRecordReadAhead(const ByteVector& image) {
  const int fd = memfd_create("bckinfo-tape-test", 0);
  EXPECT_EQ(write(fd, image.data(), image.size()), static_cast<ssize_t>(image.size()));
  lseek(fd, 0, SEEK_SET);
  saveset::Input input;
  input.openDescriptor(fd);
  ReadAhead got;
  {
    tape::TapeWalk walk(input);
    walk.readEveryRecord();
    std::vector<std::uint8_t> sinceCloser;  // the XOR of the records read ahead since the last that closed a group
    bool run = false;                       // every record since then was read ahead
    while (std::optional<tape::TapeEvent> event = walk.next()) {
      got.events.push_back(describe(*event));
      if (event->kind == tape::TapeEvent::Kind::DataFile) {
        walk.readRecordsAhead(testSums, true, true);
        run = false;
        continue;
      }
      if (event->kind != tape::TapeEvent::Kind::DataRecord) continue;
      const std::optional<bytes::BlockSums> sums = walk.recordSums();
      const saveset::Bytes record = event->record;
      if (!sums) {
        run = false;
        EXPECT_FALSE(walk.recordGroupSum());
        continue;
      }
      ++got.summed;
      const bytes::BlockSums expected = testSums(record, true);
      EXPECT_EQ(sums->crc, expected.crc) << got.events.back();
      EXPECT_EQ(sums->checksum, expected.checksum);
      EXPECT_EQ(sums->closes, expected.closes);
      if (sums->closes) {
        const std::optional<saveset::Bytes> groupSum = walk.recordGroupSum();
        EXPECT_TRUE(groupSum);
        if (groupSum && run) {
          ++got.groupSums;
          EXPECT_EQ(hexOf(*groupSum), hexOf(saveset::Bytes(sinceCloser.data(), sinceCloser.size())));
        }
        sinceCloser.assign(record.size(), 0);
        run = true;
      } else if (run && sinceCloser.size() == record.size()) {
        for (std::size_t i = 0; i < record.size(); ++i) sinceCloser[i] ^= record[i];
      } else {
        run = false;
      }
    }
  }
  input.close();
  close(fd);
  return got;
}

// Where two walks part, for a failure's message: the first line that differs in each, cut short.
std::string parting(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  const auto line = [&](const std::vector<std::string>& v) { return i < v.size() ? v[i].substr(0, 120) : "(none)"; };
  return i == a.size() && i == b.size() ? "" : "event " + std::to_string(i) + ": " + line(a) + " / " + line(b);
}

// count records of length bytes, every tenth closing a group.
std::vector<ByteVector> groupedRecords(std::size_t count, std::size_t length) {
  std::vector<ByteVector> records;
  for (std::size_t i = 0; i < count; ++i) {
    ByteVector r(length);
    for (std::size_t j = 0; j < length; ++j) r[j] = static_cast<std::uint8_t>(i * 13 + j * 7);
    r[0] = i % 10 == 9 ? 'R' : 'D';
    records.push_back(r);
  }
  return records;
}

TEST(TapeWalk, RecordsReadAheadGiveTheEventsOfTheWalkInTurnWithTheirSums) {
  struct AheadRow {
    const char* what;
    ByteVector image;
    bool readAhead;  // some records come with sums
  };
  const auto labelled = [](TapeForm form, std::size_t length, const std::function<void(TapeBuilder&, std::vector<ByteVector>&)>& change) {
    TapeBuilder tape;
    tape.form = form;
    tape.label(vol1Label("SITE1", "ME")).label(hdr1Label("ONE.BCK", 1)).label(hdr2Label(length)).mark();
    std::vector<ByteVector> records = groupedRecords(300, length);
    change(tape, records);
    for (const ByteVector& r : records) tape.record(r);
    tape.mark().label(hdr1Label("ONE.BCK", 1, "EOF1", 300)).label(hdr2Label(length, "EOF2")).mark().mark();
    return tape.bytes;
  };
  const auto none = [](TapeBuilder&, std::vector<ByteVector>&) {};
  std::vector<AheadRow> rows = {
      {"300 records, SIMH", labelled(TapeForm::Simh, 2048, none), true},
      {"300 records, E11", labelled(TapeForm::E11, 2048, none), true},
      {"300 records of an odd length, E11", labelled(TapeForm::E11, 2047, none), true},
      {"300 records of an odd length, SIMH", labelled(TapeForm::Simh, 2047, none), true},
  };
  {
    // Damage past the first chunks: the records are read in turn from it.
    const std::pair<const char*, std::function<void(TapeBuilder&)>> damages[] = {
        {"a record of another length", [](TapeBuilder& t) { t.record(ByteVector(1000, 'D')); }},
        {"a record 4 bytes short", [](TapeBuilder& t) { t.record(ByteVector(2044, 'D')); }},
        {"a record read with an error", [](TapeBuilder& t) { t.record(groupedRecords(1, 2048)[0], 0x80000000u); }},
        {"a record of a private class", [](TapeBuilder& t) { t.record(ByteVector(2048, 'P'), 0x10000000u); }},
        {"an erase gap", [](TapeBuilder& t) { t.word(0xFFFFFFFEu); }},
        {"a tape mark", [](TapeBuilder& t) { t.mark(); }},
        {"a wrong trailing length", [](TapeBuilder& t) { t.recordEndingWith(ByteVector(2048, 'D'), 2050); }},
        {"a reserved marker", [](TapeBuilder& t) { t.word(0xFF000001u); }},
    };
    for (const auto& [what, damage] : damages) {
      TapeBuilder tape;
      tape.label(vol1Label("SITE1", "ME")).label(hdr1Label("ONE.BCK", 1)).label(hdr2Label(2048)).mark();
      const std::vector<ByteVector> records = groupedRecords(300, 2048);
      for (std::size_t i = 0; i < records.size(); ++i) {
        if (i == 150) damage(tape);
        tape.record(records[i]);
      }
      tape.mark().label(hdr1Label("ONE.BCK", 1, "EOF1", 300)).label(hdr2Label(2048, "EOF2")).mark().mark();
      rows.push_back({what, tape.bytes, true});
    }
  }
  {
    // Cut inside a record, and at a record's end without a mark.
    ByteVector whole = labelled(TapeForm::Simh, 2048, none);
    const std::size_t record = 2048 + 8;
    const std::size_t first = 3 * (80 + 8) + 4;  // VOL1 HDR1 HDR2, the mark
    rows.push_back({"cut inside record 200", ByteVector(whole.begin(), whole.begin() + static_cast<long>(first + 199 * record + 1000)), true});
    rows.push_back({"cut after record 200", ByteVector(whole.begin(), whole.begin() + static_cast<long>(first + 200 * record)), true});
    rows.push_back({"cut inside the first chunk", ByteVector(whole.begin(), whole.begin() + static_cast<long>(first + 3 * record + 9)), false});
  }
  {
    // Two data files read ahead each, the first shorter than a chunk.
    TapeBuilder tape;
    tape.label(vol1Label("SITE1", "ME"));
    labelledFile(tape, "ONE.BCK", 1, groupedRecords(100, 4096), 100, 4096);
    labelledFile(tape, "TWO.BCK", 2, groupedRecords(7, 4096), 7, 4096);
    labelledFile(tape, "THREE.BCK", 3, groupedRecords(200, 4096), 200, 4096);
    tape.mark();
    rows.push_back({"three data files", tape.bytes, true});
  }
  {
    // The bytes after the data file framed as its records would be.
    TapeBuilder tape;
    for (const ByteVector& r : groupedRecords(100, 2048)) tape.record(r);
    tape.mark();
    for (const ByteVector& r : groupedRecords(100, 2048)) tape.record(r);
    tape.mark().mark();
    rows.push_back({"unlabelled, two data files", tape.bytes, true});
  }
  for (const AheadRow& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<std::string> inTurn = everyRecordInOrder(row.image);
    const ReadAhead ahead = everyRecordReadAhead(row.image);
    EXPECT_EQ(parting(ahead.events, inTurn), "");
    EXPECT_EQ(ahead.summed > 0, row.readAhead);
    if (row.readAhead) {
      EXPECT_GT(ahead.groupSums, 0u);
    }
  }
  // And the built tapes, damaged as tapes are.
  for (std::uint64_t seed = 1; seed <= 3000; seed += 29) {
    const RandomTape made = randomTape(seed);
    if (!isTape(made.bytes)) continue;
    ASSERT_EQ(parting(everyRecordReadAhead(made.bytes).events, everyRecordInOrder(made.bytes)), "")
        << "seed " << seed << ": " << made.what;
  }
}

}  // namespace
}  // namespace bckinfo::testing
