// The shared reading steps: block header, record header, record buffer and
// the walk over attribute items.
#include "saveset/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_helpers.h"

namespace bckinfo::testing {
namespace {

using saveset::Bytes;

// The defaulted comparison lets EXPECT_EQ check whole lists of these, so order, count, SIZE and
// bytes are all held to the expected list at once.
struct SeenItem {
  std::uint16_t type;
  std::uint16_t size;
  ByteVector valueToEnd;  // the bytes handed on: from the value to the end of the data
  bool operator==(const SeenItem&) const = default;
};

// Kept at namespace scope because recordItem is a template argument of walkAttributes and so has
// nowhere of its own to keep state. walk() empties it first; a test that walks twice sees only the
// second walk's items.
std::vector<SeenItem> seen;

// Copies everything it is handed, not just the first size bytes, so a test also sees how far the
// value reaches beyond its own item.
void recordItem(std::uint16_t type, std::uint16_t size, Bytes value) {
  seen.push_back({type, size, ByteVector(value.begin(), value.end())});
}

class WalkTest : public ReaderTest {
 protected:
  // Reads the first record of file and walks it; returns what -v printed
  // for the data when verbose.
  std::string walk(const ByteVector& file, bool verbose = false) {
    // The fixture keeps the copy, so the bytes outlive the stream that is opened on them below.
    bytes_ = file;
    seen.clear();
    // Off while the two headers are read, and set as asked only just before the walk, so that the
    // text returned starts at "Data".
    cli::verboseMode = 0;
    saveset::SavesetStream stream;
    saveset::openMemorySaveset(stream, bytes_);
    EXPECT_TRUE(saveset::readBlockHeader(stream));
    EXPECT_TRUE(saveset::readRecord(stream, 1));
    cli::verboseMode = verbose ? 1 : 0;
    // Takes no stream: it walks the record that readRecord() left in the reader's shared state, so
    // both reads above have to come first.
    return printedBy([] { saveset::walkAttributes<recordItem>(); });
  }
  ByteVector bytes_;
};

ByteVector recordOf(const RecordSpec& r) { return saveset(SavesetSpec{.records = {r}}); }

TEST_F(ReaderTest, RecognisesOnlyTheTwoStructureLevels) {
  struct Case {
    std::uint16_t level;
    bool recognised;
  };
  // The refused levels include near misses: 0x0102 and 0x0201 differ from 0x0101 in one byte, and
  // 0x0105 is 0x0501 with its bytes swapped.
  for (Case c : {Case{0x0101, true}, Case{0x0501, true}, Case{0x0000, false}, Case{0x0102, false},
                 Case{0x0105, false}, Case{0x0201, false}, Case{0xffff, false}}) {
    SCOPED_TRACE(c.level);
    ByteVector file = blockHeader({.STRUCLEV = c.level});
    saveset::SavesetStream stream;
    saveset::openMemorySaveset(stream, file);
    EXPECT_EQ(saveset::readBlockHeader(stream), c.recognised);
    // A recognised header leaves the offset at its end, where the first record starts. The refused
    // levels come after recognised ones in the list, so the 0 also shows that an earlier header's
    // 256 does not linger.
    EXPECT_EQ(saveset::currentRecordOffset(), c.recognised ? 256u : 0u);
  }
}

TEST_F(ReaderTest, DumpsEveryBlockHeaderFieldAndNeverReadsPastACountedField) {
  // Both counts claim more than their fields hold (200 for 31 bytes, 255 for 127), so the dump has
  // to stop at the field's end. The large numbers show how each field is printed: NUMBER,
  // BLOCKSIZE and FILESIZE come out signed (0xfffffffe is -2), and the FID number 65541 would come
  // out as 5 if its part above 16 bits were lost.
  BlockHeaderSpec h{
      .SIZE = 256, .OPSYS = 1024, .SUBSYS = 3, .APPLIC = 7, .NUMBER = 0x80000000u,
      .STRUCLEV = 0x0501, .VOLNUM = 2, .CRC = 0xdeadbeef, .BLOCKSIZE = 0xffff8000u, .FLAGS = 2,
      .SSNAME = std::string(31, 'S'), .ssnameCount = 200,
      .FID = {.number = 65541, .sequence = 9, .volume = 3}, .DID = {.number = 4, .sequence = 4, .volume = 1},
      .FILENAME = std::string(127, 'F'), .filenameCount = 255,
      .RTYPE = 0x02, .RATTRIB = 0x8a, .RSIZE = 512, .BKTSIZE = 4, .VFCSIZE = 2, .MAXREC = 1024,
      .FILESIZE = 0xfffffffeu, .CHECKSUM = 0xbeef};
  ByteVector file = blockHeader(h);
  cli::verboseMode = 1;
  saveset::SavesetStream stream;
  saveset::openMemorySaveset(stream, file);
  std::string dump = printedBy([&] { EXPECT_TRUE(saveset::readBlockHeader(stream)); });
  EXPECT_EQ(dump,
            "Block header\n"
            "  SIZE: 256\n  OPSYS: 1024\n  SUBSYS: 3\n  APPLIC: 7\n  NUMBER: -2147483648\n"
            "  20 bytes reserved\n"
            "  STRUCLEV: 0x0501\n  VOLNUM: 2\n  CRC: 0xdeadbeef\n  BLOCKSIZE: -32768\n"
            "  FLAGS: 0x00000002\n"
            "  SSNAME: \"" + std::string(31, 'S') + "\"\n"
            "  FID: 65541,9,3\n  DID: 4,4,1\n"
            "  FILENAME: \"" + std::string(127, 'F') + "\"\n"
            "  RTYPE: 0x02\n  RATTRIB: 0x8a\n  RSIZE: 512\n  BKTSIZE: 4\n  VFCSIZE: 2\n"
            "  MAXREC: 1024\n  FILESIZE: -2\n"
            "  22 bytes reserved\n"
            "  CHECKSUM: 0xbeef\n");
}

TEST_F(ReaderTest, BlockHeaderDumpLeavesOutFileAttributesWithoutAFileName) {
  ByteVector file = blockHeader({.SSNAME = "AXB", .RSIZE = 77});
  // The text starts at byte 49 with 'A', so this replaces the 'X'; the 'B' behind it must not be
  // printed either.
  file[49 + 1] = 0;  // the counted text stops at a zero byte
  cli::verboseMode = 1;
  saveset::SavesetStream stream;
  saveset::openMemorySaveset(stream, file);
  std::string dump = printedBy([&] { saveset::readBlockHeader(stream); });
  EXPECT_NE(dump.find("  SSNAME: \"A\"\n"), std::string::npos);
  EXPECT_NE(dump.find("  FILENAME: \"\"\n  22 bytes reserved\n"), std::string::npos) << dump;
  // RSIZE was set to 77 above, so it is the empty FILENAME, not a zero value, that keeps the line
  // out.
  EXPECT_EQ(dump.find("RSIZE"), std::string::npos);
}

TEST_F(ReaderTest, FirstRecordLiesAtTheBlockHeaderSizeEvenInsideTheHeader) {
  // With 200 the record starts 56 bytes before the end of the 256-byte header; the reader must go
  // by SIZE and not by the header's fixed length.
  for (std::uint16_t size : {std::uint16_t{256}, std::uint16_t{512}, std::uint16_t{200}}) {
    SCOPED_TRACE(size);
    ByteVector file = saveset({.header = {.SIZE = size},
                               .records = {{.items = {textItem(backup::SSNAME, "X.BCK")}}}});
    EXPECT_TRUE(readSummaryFrom(file));
    // Structure level word, item head (SIZE and TYPE), then the five letters of X.BCK: 11 bytes.
    // After the 16-byte record header the offset stands just past the record, for SIZE 256 at 256
    // + 16 + 11 = 283.
    const std::size_t rsize = 2 + 4 + 5;
    EXPECT_EQ(saveset::currentRecordOffset(), size + 16 + rsize);
    ASSERT_TRUE(saveset::backupSummary().SSNAME);
  }
}

TEST_F(ReaderTest, RecordOfAnotherTypeIsTurnedDownWithoutChangingAnything) {
  ByteVector file = saveset({.records = {{.RTYPE = 1, .items = {textItem(backup::SSNAME, "FIRST")}},
                                         {.RTYPE = 3, .items = {textItem(21, "OTHER")}}}});
  saveset::SavesetStream stream;
  saveset::openMemorySaveset(stream, file);
  ASSERT_TRUE(saveset::readBackupSummary(stream));
  const std::size_t offset = saveset::currentRecordOffset();
  // Switched on only after the first record is read, so that any text from the refused one would
  // show up in printed.
  cli::verboseMode = 1;
  std::string printed = printedBy([&] { EXPECT_FALSE(saveset::readRecord(stream, 2)); });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(saveset::currentRecordOffset(), offset);
  // The header of the record read before is still the current one; the refused header, of type 3,
  // has not replaced it.
  EXPECT_EQ(saveset::currentRecordHeader().RTYPE, 1);
}

TEST_F(ReaderTest, RecordBufferGrowsToExactlyTheLargestRecordAndNeverShrinks) {
  // Each call reads a new saveset, but the record buffer is shared by all of them, which is why
  // the order of the three calls below matters.
  auto readRecordOfSize = [](std::size_t rsize) {
    ByteVector file = saveset({.records = {{.rawData = ByteVector(rsize, 0)}}});
    EXPECT_TRUE(readSummaryFrom(file));
    return saveset::recordBufferCapacity();
  };
  EXPECT_EQ(readRecordOfSize(60000), 60000u);  // larger than any record of the other tests
  EXPECT_EQ(readRecordOfSize(10), 60000u);
  // One byte more than the buffer holds makes it grow by exactly that byte, with no rounding up.
  EXPECT_EQ(readRecordOfSize(60001), 60001u);
}

TEST_F(ReaderTest, RecordHeaderDump) {
  // With no items the record holds just its structure level word, hence RSIZE 2. ADDRESS is
  // printed signed, so 0xfffffff0 gives -16.
  ByteVector file = saveset({.records = {{.RTYPE = 1, .FLAGS = 0x10, .ADDRESS = 0xfffffff0u,
                                          .BLOCKFLAGS = 0x8001, .items = {}}}});
  saveset::SavesetStream stream;
  saveset::openMemorySaveset(stream, file);
  saveset::readBlockHeader(stream);
  cli::verboseMode = 1;
  EXPECT_EQ(printedBy([&] { saveset::readRecord(stream, 1); }),
            "Record header\n  RSIZE: 2\n  RTYPE: 1\n  FLAGS: 0x00000010\n  ADDRESS: -16\n"
            "  BLOCKFLAGS: 0x8001\n  2 bytes reserved\n");
}

TEST_F(WalkTest, HandsOnEveryItemInFileOrderWithTheRestOfTheData) {
  std::string dump = walk(recordOf({.STRUCLEV = 0x0101,
                                    .items = {u16Item(7, 0x0800), textItem(1, "AB")}}),
                          true);
  // The first value is the word 0x0800, low byte first, followed by the head and text of the next
  // item: a handler must go by size to know where its own value ends.
  EXPECT_EQ(seen, (std::vector<SeenItem>{{7, 2, {0x00, 0x08, 2, 0, 1, 0, 'A', 'B'}},
                                         {1, 2, {'A', 'B'}}}));
  EXPECT_TRUE(dump.starts_with("Data\n  STRUCLEV: 0x0101\n  SIZE: 2, TYPE: 7\n")) << dump;
}

TEST_F(WalkTest, TypeZeroEndsTheWalkWithItsPaddingBytes) {
  // A type-0 item at position 2 of a 100-byte record.
  std::string dump = walk(recordOf({.items = {endItem(), textItem(1, "HIDDEN")}, .padding = 84}), true);
  // The text item behind the type-0 item is never handed on. The record is 2 + 4 + 10 + 84 = 100
  // bytes, and the count printed is 100 - 2 - 1 = 97, so it takes in the hidden item too.
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(dump, "Data\n  STRUCLEV: 0x0101\n  SIZE: 0, TYPE: 0\n  97 padding bytes\n");

  // A type-0 item with a SIZE of 3 ends the walk just the same; the item before it has already
  // been handed on.
  dump = walk(recordOf({.items = {textItem(1, "A"), endItem(3)}, .padding = 10}), true);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(dump.substr(dump.find("  SIZE: 3")), "  SIZE: 3, TYPE: 0\n  13 padding bytes\n");
}

TEST_F(WalkTest, LastItemEndingAtTheRecordSizeEndsWithoutPaddingLine) {
  // 2 + 8 + 10 = 20 bytes, filled to the last one, so the walk ends without ever meeting a type-0
  // item.
  std::string dump = walk(recordOf({.items = {u32Item(5, 1), textItem(4, "SYSTEM")}}), true);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(dump.find("padding"), std::string::npos);
  EXPECT_TRUE(dump.ends_with("  SIZE: 4, TYPE: 5\n  SIZE: 6, TYPE: 4\n")) << dump;
}

TEST_F(WalkTest, ItemsThatDoNotFitTheRecordEndTheWalk) {
  struct Case {
    const char* what;
    ByteVector data;  // the record data, structure level word first
    std::vector<SeenItem> handed;
    std::string dump;
  };
  // An item's line is printed as soon as its 4-byte head fits, but the item is handed on only if
  // its SIZE fits as well. In the fourth case the second head leaves 3 bytes for a SIZE of 9: its
  // line appears, and only the first item is handed on. A SIZE of 0 at the very end does fit, and
  // gives an empty value.
  const Case cases[] = {
      {"one byte of data: no room for the structure level", {0x01}, {}, "Data\n"},
      {"an item head of 3 bytes", {0x01, 0x01, 0x05, 0x00, 0x01}, {}, "Data\n  STRUCLEV: 0x0101\n"},
      {"a head that fits and nothing more", {0x01, 0x01, 0x00, 0x00, 0x01, 0x00}, {{1, 0, {}}},
       "Data\n  STRUCLEV: 0x0101\n  SIZE: 0, TYPE: 1\n"},
      {"a value whose SIZE runs past the data",
       {0x01, 0x01, 0x02, 0x00, 0x01, 0x00, 'O', 'K', 0x09, 0x00, 0x01, 0x00, 'S', 'H', 'O'},
       {{1, 2, {'O', 'K', 0x09, 0x00, 0x01, 0x00, 'S', 'H', 'O'}}},
       "Data\n  STRUCLEV: 0x0101\n  SIZE: 2, TYPE: 1\n  SIZE: 9, TYPE: 1\n"},
      {"a SIZE of 65535 at the end", {0x01, 0x01, 0xff, 0xff, 0x02, 0x00}, {},
       "Data\n  STRUCLEV: 0x0101\n  SIZE: 65535, TYPE: 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dump = walk(recordOf({.rawData = c.data}), true);
    EXPECT_EQ(seen, c.handed);
    EXPECT_EQ(dump, c.dump);
  }
}

TEST_F(WalkTest, WalkPrintsNothingWithoutVerbose) {
  EXPECT_EQ(walk(recordOf({.items = {textItem(1, "A"), endItem()}, .padding = 4})), "");
  // The item is still handed on: verbose decides only what is printed, not how the walk runs.
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace bckinfo::testing
