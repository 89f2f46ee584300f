// Decoding the start of a saveset: the block header, the record headers,
// the record buffers, the walk over attribute items, and short reads as
// values.
#include "saveset/decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/dump.h"
#include "sample_savesets.h"
#include "saveset/walk.h"
#include "test_helpers.h"

namespace bckinfo::testing {
namespace {

using saveset::AttributeItem;
using saveset::Bytes;
using saveset::ReadFault;
using saveset::ReadStage;

// An unknown structure level is an answer, not a fault: the block header is kept, recognised() is
// false and fault stays empty. 0x0105 is 0x0501 with its bytes swapped, so a read in the wrong
// byte order would show here.
TEST_F(DecodeTest, RecognisesOnlyTheTwoStructureLevels) {
  struct Case {
    std::uint16_t level;
    bool recognised;
  };
  for (Case c : {Case{0x0101, true}, Case{0x0501, true}, Case{0x0000, false}, Case{0x0102, false},
                 Case{0x0105, false}, Case{0x0201, false}, Case{0xffff, false}}) {
    SCOPED_TRACE(c.level);
    const saveset::Saveset& s = decode(saveset({.header = {.STRUCLEV = c.level}, .records = {{}}}));
    ASSERT_TRUE(s.block);
    EXPECT_EQ(s.recognised(), c.recognised);
    EXPECT_FALSE(s.fault);
  }
}

// The counts 200 and 255 claim more text than the 31 and 127 bytes the fields have room for, and
// the dump must stop at the field's end. NUMBER, BLOCKSIZE and FILESIZE are printed as signed
// 32-bit numbers, so 0xffff8000 comes out as -32768, while levels, flags and checksums stay in
// hex.
TEST_F(DecodeTest, DumpsEveryBlockHeaderFieldAndNeverReadsPastACountedField) {
  BlockHeaderSpec h{
      .SIZE = 256, .OPSYS = 1024, .SUBSYS = 3, .APPLIC = 7, .NUMBER = 0x80000000u,
      .STRUCLEV = 0x0501, .VOLNUM = 2, .CRC = 0xdeadbeef, .BLOCKSIZE = 0xffff8000u, .FLAGS = 2,
      .SSNAME = std::string(31, 'S'), .ssnameCount = 200,
      .FID = {.number = 65541, .sequence = 9, .volume = 3}, .DID = {.number = 4, .sequence = 4, .volume = 1},
      .FILENAME = std::string(127, 'F'), .filenameCount = 255,
      .RTYPE = 0x02, .RATTRIB = 0x8a, .RSIZE = 512, .BKTSIZE = 4, .VFCSIZE = 2, .MAXREC = 1024,
      .FILESIZE = 0xfffffffeu, .CHECKSUM = 0xbeef};
  const saveset::Saveset& s = decode(blockHeader(h));
  ASSERT_TRUE(s.block);
  EXPECT_EQ(writtenBy([&](output::Writer& out) { report::dumpBlockHeader(out, *s.block); }),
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

TEST_F(DecodeTest, BlockHeaderDumpLeavesOutFileAttributesWithoutAFileName) {
  ByteVector file = blockHeader({.SSNAME = "AXB", .RSIZE = 77});
  // The text of SSNAME starts at byte 49, after its count at 48, so this clears the X of AXB. The
  // count is left alone, yet only A may be shown.
  file[49 + 1] = 0;  // the counted text stops at a zero byte
  const saveset::Saveset& s = decode(file);
  const std::string dump = writtenBy([&](output::Writer& out) { report::dumpBlockHeader(out, *s.block); });
  EXPECT_NE(dump.find("  SSNAME: \"A\"\n"), std::string::npos);
  // The reserved bytes follow the empty name directly: RSIZE is 77 in the header, but without a
  // file name none of the lines from RTYPE to FILESIZE are written.
  EXPECT_NE(dump.find("  FILENAME: \"\"\n  22 bytes reserved\n"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("RSIZE"), std::string::npos);
}

// SIZE, not the 256 bytes of the block header, says where the first record starts. At 512 there is
// a gap to skip, and at 200 the record overlaps the end of the header, so reading straight on from
// byte 256 would miss it both times. The structure level at byte 32 lies before either start and
// stays intact.
TEST_F(DecodeTest, FirstRecordLiesAtTheBlockHeaderSizeEvenInsideTheHeader) {
  for (std::uint16_t size : {std::uint16_t{256}, std::uint16_t{512}, std::uint16_t{200}}) {
    SCOPED_TRACE(size);
    // The volume summary record follows at SIZE + RSIZE + 16.
    const saveset::Saveset& s = decode(saveset(
        {.header = {.SIZE = size},
         .records = {{.items = {textItem(backup::SSNAME, "X.BCK"), u16Item(backup::NVOLS, 1)}},
                     {.RTYPE = 2, .items = {textItem(volume::VOLNAME, "V")}}}}));
    ASSERT_TRUE(s.recognised());
    EXPECT_EQ(std::string(s.summary.SSNAME->begin(), s.summary.SSNAME->end()), "X.BCK");
    ASSERT_TRUE(s.volumeRecord && s.volume.VOLNAME);
    EXPECT_FALSE(s.fault);
  }
}

TEST_F(DecodeTest, RecordOfAnotherTypeIsTurnedDown) {
  // As the first record: not a saveset. As the second: no volume section.
  EXPECT_FALSE(decode(saveset({.records = {{.RTYPE = 2, .items = {textItem(backup::SSNAME, "X")}}}})).recognised());
  for (std::uint16_t type : {std::uint16_t{1}, std::uint16_t{3}}) {
    // The NVOLS item makes this an image save and sends the decoder on to a second record. A
    // record of another type there leaves volumeRecord empty without a fault, since the summary
    // already read is still good.
    const saveset::Saveset& s = decode(saveset({.records = {{.items = {u16Item(backup::NVOLS, 1)}},
                                                            {.RTYPE = type, .items = {textItem(21, "OTHER")}}}}));
    EXPECT_TRUE(s.imageSave());
    EXPECT_FALSE(s.volumeRecord);
    EXPECT_FALSE(s.fault);
  }
}

// The calls share the fixture's decoder, so its buffer carries over from one saveset to the next.
// Growing from 60000 to 60001 must add one byte: a container that grows by a factor would show a
// larger capacity. The record of 10 bytes in between must not give memory back.
TEST_F(DecodeTest, RecordBufferGrowsToExactlyTheLargestRecordAndNeverShrinks) {
  auto capacityAfter = [this](std::size_t rsize) {
    // Data of zeros reads as a structure level word followed by a type-0 item, which ends the walk
    // at once, so a record of any of these sizes decodes without further content.
    EXPECT_TRUE(decode(saveset({.records = {{.rawData = ByteVector(rsize, 0)}}})).recognised());
    return decoder_.backupBufferCapacity();
  };
  EXPECT_EQ(capacityAfter(60000), 60000u);
  EXPECT_EQ(capacityAfter(10), 60000u);
  EXPECT_EQ(capacityAfter(60001), 60001u);
}

TEST_F(DecodeTest, RecordHeaderDump) {
  // With no items the record data is just the two-byte structure level word, hence RSIZE 2.
  // ADDRESS is printed signed, so 0xfffffff0 becomes -16.
  const saveset::Saveset& s = decode(saveset({.records = {{.RTYPE = 1, .FLAGS = 0x10, .ADDRESS = 0xfffffff0u,
                                                           .BLOCKFLAGS = 0x8001, .items = {}}}}));
  ASSERT_TRUE(s.backupRecord);
  EXPECT_EQ(writtenBy([&](output::Writer& out) { report::dumpRecordHeader(out, s.backupRecord->header); }),
            "Record header\n  RSIZE: 2\n  RTYPE: 1\n  FLAGS: 0x00000010\n  ADDRESS: -16\n"
            "  BLOCKFLAGS: 0x8001\n  2 bytes reserved\n");
}

// Each case stops the decoder one step later than some other and checks both the fault and what
// had been read by then. The stage tells which read failed; the cause separates a file that ended
// from a record that declares no data.
TEST_F(DecodeTest, ShortReadsAreFaultsThatKeepWhatWasRead) {
  ByteVector cutData = savesetWith({textItem(backup::SSNAME, "CUT")});
  // Takes the last byte of the summary record's data. Its header is still whole, so backupRecord
  // is set, but the summary itself is not decoded.
  cutData.pop_back();
  // This summary record is complete. The fault comes only because NVOLS promises a volume summary
  // record and the file ends where its header should be.
  ByteVector image = savesetWith({textItem(backup::SSNAME, "IMG"), u16Item(backup::NVOLS, 1)});
  ByteVector cutVolume = saveset({.records = {{.items = {u16Item(backup::NVOLS, 1)}},
                                              {.RTYPE = 2, .items = {textItem(21, "VOLUME")}}}});
  // Cuts into the text VOLUME, so the second record's header is read and its data is not.
  cutVolume.resize(cutVolume.size() - 3);
  ByteVector cutHeader = blockHeader({});
  // The 255 bytes left still hold SIZE and the structure level, which is why this counts as a
  // block header cut short and not as some other file.
  cutHeader.pop_back();
  struct Case {
    const char* what;
    ByteVector bytes;
    ReadStage stage;
    ReadFault::Cause cause;
    bool block, backup, summary, volume;  // what was read before the fault
  };
  const Case cases[] = {
      {"inside the block header", cutHeader, ReadStage::BlockHeader, ReadFault::Cause::EndOfFile, false, false,
       false, false},
      {"no record header", blockHeader({}), ReadStage::RecordHeader, ReadFault::Cause::EndOfFile, true, false,
       false, false},
      {"inside the summary record", cutData, ReadStage::RecordData, ReadFault::Cause::EndOfFile, true, true,
       false, false},
      {"a record of size 0", saveset({.records = {{.rawData = ByteVector{}}}}), ReadStage::RecordData,
       ReadFault::Cause::NoData, true, true, false, false},
      {"no volume summary record", image, ReadStage::RecordHeader, ReadFault::Cause::EndOfFile, true, true, true,
       false},
      {"inside the volume summary record", cutVolume, ReadStage::RecordData, ReadFault::Cause::EndOfFile, true,
       true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const saveset::Saveset& s = decode(c.bytes);
    ASSERT_TRUE(s.fault);
    EXPECT_EQ(s.fault->stage, c.stage);
    EXPECT_EQ(s.fault->cause, c.cause);
    EXPECT_EQ(s.block.has_value(), c.block);
    EXPECT_EQ(s.backupRecord.has_value(), c.backup);
    // recognised() needs the summary record's data as well as a known structure level, so it
    // serves here as the sign that the summary was read.
    EXPECT_EQ(s.recognised(), c.summary);
    EXPECT_EQ(s.volumeRecord.has_value(), c.volume);
    // A volume record can be present with only its header. Code that uses it has to test data
    // separately, as the last case shows.
    if (s.volumeRecord) {
      EXPECT_FALSE(s.volumeRecord->data);
    }
  }
}

// An operand that ends inside its first 256 bytes is a saveset cut short
// only when what it holds is the start of a block header.
TEST_F(DecodeTest, ShortOperandIsCutShortOnlyWhenItStartsABlockHeader) {
  const ByteVector header = blockHeader({});
  const ByteVector v5Header = blockHeader({.STRUCLEV = 0x0501});
  // Copies the leading bytes. The structure level is at bytes 32 and 33, so 34 bytes are the
  // fewest that hold it, and a start of 20 bytes leaves only SIZE to judge by.
  auto start = [](const ByteVector& bytes, std::size_t size) { return ByteVector(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)); };
  ByteVector otherLevel = start(header, 40);
  // Changes just the low byte, which comes first in the file: 0x0101 becomes 0x0102.
  otherLevel[32] = 0x02;  // structure level 0x0102
  ByteVector sizeOnly = start(header, 20);
  ByteVector otherSize = sizeOnly;
  otherSize[0] = 0x00;
  // The bytes 00 02 read low byte first give 0x0200, which is 512. A whole header may carry that
  // SIZE, but in a fragment that ends before the structure level only 256 is taken as evidence.
  otherSize[1] = 0x02;  // SIZE 512
  struct Case {
    const char* what;
    ByteVector bytes;
    bool cutShort;
  };
  // The structure level decides where it is there; before that SIZE decides, which takes two
  // bytes. One byte or none can prove nothing, and the text fails because its level word would be
  // 0x7878.
  const Case cases[] = {
      {"empty", {}, false},
      {"one byte", ByteVector{0x00}, false},
      {"35 bytes of text", ByteVector(35, 'x'), false},
      {"35 bytes of a block header", start(header, 35), true},
      {"34 bytes of a block header: its structure level just fits", start(header, 34), true},
      {"a structure level 5 block header, cut", start(v5Header, 100), true},
      {"a structure level the program does not know", otherLevel, false},
      {"before the structure level, SIZE 256", sizeOnly, true},
      {"SIZE alone, 256", start(header, 2), true},
      {"before the structure level, another SIZE", otherSize, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const saveset::Saveset& s = decode(c.bytes);
    EXPECT_FALSE(s.block);
    EXPECT_FALSE(s.recognised());
    // Where the bytes do not start a block header there is no fault at all: the operand is simply
    // not recognised, so the report can call it a stranger and not a damaged saveset.
    EXPECT_EQ(s.fault.has_value(), c.cutShort);
    if (s.fault) {
      EXPECT_EQ(s.fault->stage, ReadStage::BlockHeader);
      EXPECT_EQ(s.fault->cause, ReadFault::Cause::EndOfFile);
    }
  }
}

// Holds one step of a walk with its bytes copied, so that a whole walk can be compared with an
// expected list by value.
struct SeenItem {
  AttributeItem::Kind kind;
  std::uint16_t type;
  std::uint16_t size;
  ByteVector rest;  // from the value to the end of the data
  bool operator==(const SeenItem&) const = default;
};

// Drains the walk until next() returns nothing. End and Overrun items are collected too, as the
// last element, so the tests see how a walk ended as well as what it passed.
std::vector<SeenItem> walkOf(const ByteVector& data) {
  std::vector<SeenItem> seen;
  saveset::AttributeWalk walk(data);
  while (std::optional<AttributeItem> item = walk.next()) {
    seen.push_back({item->kind, item->type, item->size, ByteVector(item->rest.begin(), item->rest.end())});
  }
  return seen;
}

// Names and value formats depend on the record kind, and the data is always dumped as a backup
// summary here: type 1 is SSNAME and type 4 is USERNAME.
std::string dumpOf(const ByteVector& data, bool verbose = true) {
  return writtenBy([&](output::Writer& out) {
    report::writeAttributeLines(out, data, saveset::RecordKind::BackupSummary, verbose);
  });
}

constexpr auto kValue = AttributeItem::Kind::Value;
constexpr auto kEnd = AttributeItem::Kind::End;
constexpr auto kOverrun = AttributeItem::Kind::Overrun;

TEST(Walk, HandsOnEveryItemInFileOrderWithTheRestOfTheData) {
  const ByteVector data = recordData({.STRUCLEV = 0x0101, .items = {u16Item(7, 0x0800), textItem(1, "AB")}});
  // rest starts at the item's value, not at its head, and runs on over the items behind it. For
  // type 7 it is 00 08 and then the whole next item; size tells that just the first two bytes
  // belong to the value.
  EXPECT_EQ(walkOf(data), (std::vector<SeenItem>{{kValue, 7, 2, {0x00, 0x08, 2, 0, 1, 0, 'A', 'B'}},
                                                 {kValue, 1, 2, {'A', 'B'}}}));
  EXPECT_TRUE(dumpOf(data).starts_with("Data\n  STRUCLEV: 0x0101\n  SIZE: 2, TYPE: 7\n"));
}

TEST(Walk, TypeZeroEndsTheWalkWithItsPaddingBytes) {
  // A type-0 item at position 2 of a 100-byte record.
  ByteVector data = recordData({.items = {endItem(), textItem(1, "HIDDEN")}, .padding = 84});
  ASSERT_EQ(data.size(), 100u);
  EXPECT_EQ(walkOf(data), (std::vector<SeenItem>{{kEnd, 0, 0, {}}}));
  EXPECT_EQ(dumpOf(data), "Data\n  STRUCLEV: 0x0101\n  SIZE: 0, TYPE: 0\n  97 padding bytes\n");

  data = recordData({.items = {textItem(1, "A"), endItem(3)}, .padding = 10});
  EXPECT_EQ(walkOf(data).size(), 2u);
  const std::string dump = dumpOf(data);
  EXPECT_EQ(dump.substr(dump.find("  SIZE: 3")), "  SIZE: 3, TYPE: 0\n  13 padding bytes\n");
}

TEST(Walk, LastItemEndingAtTheRecordSizeEndsWithoutPaddingLine) {
  // The items take 8 and 10 bytes after the structure level and end exactly at the record's size.
  // That is a normal end without a type-0 item, so the walk hands on neither an End nor an
  // Overrun.
  const ByteVector data = recordData({.items = {u32Item(5, 1), textItem(4, "SYSTEM")}});
  EXPECT_EQ(walkOf(data).size(), 2u);
  const std::string dump = dumpOf(data);
  EXPECT_EQ(dump.find("padding"), std::string::npos);
  EXPECT_TRUE(dump.ends_with("  SIZE: 6, TYPE: 4\n  USERNAME: \"SYSTEM\"\n")) << dump;
}

TEST(Walk, ItemsThatDoNotFitTheRecordEndTheWalk) {
  struct Case {
    const char* what;
    ByteVector data;  // the record data, structure level word first
    std::vector<SeenItem> handed;
    std::string dump;
  };
  // An item head is four bytes. Fewer than that left over end the walk silently, while a head
  // whose SIZE exceeds what remains is handed on once as an Overrun with an empty rest: 9 bytes
  // claimed with 3 left prints the SIZE line but no value. A SIZE of 0 at the very end still fits
  // and is an empty value.
  const Case cases[] = {
      {"one byte of data: no room for the structure level", {0x01}, {}, "Data\n"},
      {"an item head of 3 bytes", {0x01, 0x01, 0x05, 0x00, 0x01}, {}, "Data\n  STRUCLEV: 0x0101\n"},
      {"a head that fits and nothing more", {0x01, 0x01, 0x00, 0x00, 0x01, 0x00}, {{kValue, 1, 0, {}}},
       "Data\n  STRUCLEV: 0x0101\n  SIZE: 0, TYPE: 1\n  SSNAME: \"\"\n"},
      {"a value whose SIZE runs past the data",
       {0x01, 0x01, 0x02, 0x00, 0x01, 0x00, 'O', 'K', 0x09, 0x00, 0x01, 0x00, 'S', 'H', 'O'},
       {{kValue, 1, 2, {'O', 'K', 0x09, 0x00, 0x01, 0x00, 'S', 'H', 'O'}}, {kOverrun, 1, 9, {}}},
       "Data\n  STRUCLEV: 0x0101\n  SIZE: 2, TYPE: 1\n  SSNAME: \"OK\"\n  SIZE: 9, TYPE: 1\n"},
      {"a SIZE of 65535 at the end", {0x01, 0x01, 0xff, 0xff, 0x02, 0x00}, {{kOverrun, 2, 65535, {}}},
       "Data\n  STRUCLEV: 0x0101\n  SIZE: 65535, TYPE: 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(walkOf(c.data), c.handed);
    EXPECT_EQ(dumpOf(c.data), c.dump);
  }
}

// Known items, the type-0 item and its padding are all silent without verbose. A type with no
// known name is reported either way, in hex: 20 appears as 0x14.
TEST(Walk, PrintsNothingWithoutVerboseButUnknownTypes) {
  EXPECT_EQ(dumpOf(recordData({.items = {textItem(1, "A"), endItem()}, .padding = 4}), false), "");
  EXPECT_EQ(dumpOf(recordData({.items = {textItem(1, "A"), u16Item(20, 1)}}), false),
            "  unknown backup summary type 0x14\n");
}

}  // namespace
}  // namespace bckinfo::testing
