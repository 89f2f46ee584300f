// The volume summary record: the attributes recorded and the dump.
#include "saveset/summary.h"

#include <gtest/gtest.h>

#include <string>

#include "report/dump.h"
#include "sample_savesets.h"
#include "test_helpers.h"

namespace bckinfo::testing {
namespace {

// Decodes small savesets and looks at the volume record from two sides: the text written for its
// attributes, plain or verbose, and the values kept in the volume table. A test calls read()
// first, because volume() shows the table left by the latest decode, and a further read() replaces
// what the earlier one recorded. Absent and empty are different results here, so textOf turns a
// missing value into a marker and a recorded value of length 0 into an empty string.
std::string textOf(const std::optional<saveset::Bytes>& value) {
  return value ? std::string(value->begin(), value->end()) : "<absent>";
}

class VolumeSummaryTest : public DecodeTest {
 protected:
  // Decodes an image save whose second record is volumeRecord; returns
  // whether it was a volume summary record and its attribute lines.
  std::pair<bool, std::string> read(const RecordSpec& volumeRecord, bool verbose = false) {
    const saveset::Saveset& s = decode(saveset({.records = {{.items = {u16Item(backup::NVOLS, 1)}}, volumeRecord}}));
    EXPECT_TRUE(s.imageSave());
    // Without a volume record there is nothing to dereference below, so the caller gets false and
    // no text.
    if (!s.volumeRecord) return {false, ""};
    return {true, writtenBy([&](output::Writer& out) {
              report::writeAttributeLines(out, *s.volumeRecord->data, saveset::RecordKind::VolumeSummary, verbose);
            })};
  }
  // A reference into the fixture, not a snapshot: compare its values before calling read() again.
  const saveset::VolumeSummary& volume() const { return saveset_.volume; }
};

// Verbose output gives each item a line with its size and type in decimal, then its name and
// value. Numbers are zero-padded hexadecimal, but the width can't be worked out from SIZE alone:
// BACKREV has two bytes and eight digits. The item of type 0 ends the list, and the bytes after it
// are only counted.
TEST_F(VolumeSummaryTest, DumpsAndRecordsEveryKnownType) {
  auto [found, dump] = read(fullVolumeSummary(), true);
  EXPECT_TRUE(found);
  EXPECT_EQ(dump,
            "Data\n  STRUCLEV: 0x0101\n"
            "  SIZE: 2, TYPE: 20\n  VOLSTRUCT: 0x0501\n"
            "  SIZE: 5, TYPE: 21\n  VOLNAME: \"USERS\"\n"
            "  SIZE: 6, TYPE: 22\n  OWNERNAME: \"SYSTEM\"\n"
            "  SIZE: 10, TYPE: 23\n  FORMAT: \"DECFILE11B\"\n"
            "  SIZE: 2, TYPE: 24\n  RVN: 0x0001\n"
            "  SIZE: 4, TYPE: 25\n  VOLOWNER: 0x00010004\n"
            "  SIZE: 2, TYPE: 26\n  PROTECT: 0x0000\n"
            "  SIZE: 2, TYPE: 27\n  FILEPROT: 0xfa00\n"
            "  SIZE: 2, TYPE: 28\n  RECPROT: 0x0000\n"
            "  SIZE: 2, TYPE: 29\n  VOLCHAR: 0x0001\n"
            "  SIZE: 8, TYPE: 30\n  VOLDATE: 0x009f8ff15eb4ecc0\n"
            "  SIZE: 1, TYPE: 31\n  WINDOW: 0x07\n"
            "  SIZE: 1, TYPE: 32\n  LRU_LIM: 0x03\n"
            "  SIZE: 2, TYPE: 33\n  EXTEND: 0x0005\n"
            "  SIZE: 2, TYPE: 34\n  CLUSTER: 0x0003\n"
            "  SIZE: 2, TYPE: 35\n  RESFILES: 0x0005\n"
            "  SIZE: 4, TYPE: 36\n  VOLSIZE: 0x003eb890\n"
            "  SIZE: 8, TYPE: 37\n  TOTSIZE: 0x00000000002a22bc\n"
            "  SIZE: 4, TYPE: 38\n  TOTFILES: 0x00001434\n"
            "  SIZE: 4, TYPE: 39\n  MAXFILES: 0x0007d76c\n"
            "  SIZE: 4, TYPE: 40\n  MAXFILNUM: 0x00001568\n"
            "  SIZE: 4, TYPE: 41\n  SERIALNUM: 0x00001d3f\n"
            "  SIZE: 4, TYPE: 67\n  INDEXLBN: 0x001f5c48\n"
            "  SIZE: 4, TYPE: 68\n  BOOTBLOCK: 00 00 00 00 \n"
            "  SIZE: 8, TYPE: 76\n  RETAINMIN: 0x0000000000000000\n"
            "  SIZE: 8, TYPE: 77\n  RETAINMAX: 0x009fa78456c0ec80\n"
            "  SIZE: 4, TYPE: 86\n  RS_VOLCHAR: 0x00000000\n"
            "  SIZE: 2, TYPE: 88\n  BACKREV: 0x00000003\n"
            "  SIZE: 20, TYPE: 89\n  MIN_CLASS: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \n"
            "  SIZE: 20, TYPE: 90\n  MAX_CLASS: ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff \n"
            "  SIZE: 4, TYPE: 101\n  EXPSIZE: 0x007d7148\n"
            "  SIZE: 0, TYPE: 0\n  15 padding bytes\n");
  // An empty optional is unequal to every number, so each comparison below also proves that the
  // field was recorded.
  const saveset::VolumeSummary& v = volume();
  EXPECT_EQ(textOf(v.VOLNAME), "USERS");
  EXPECT_EQ(textOf(v.FORMAT), "DECFILE11B");
  EXPECT_EQ(v.MAX_CLASS->size(), 20u);
  EXPECT_EQ(v.VOLDATE, 0x009f8ff15eb4ecc0ULL);
  EXPECT_EQ(v.WINDOW, 7);
  EXPECT_EQ(v.BACKREV, 3);
  EXPECT_EQ(v.RETAINMIN, 0u);  // recorded, with the value 0
  EXPECT_EQ(v.EXPSIZE, 0x007d7148u);
}

// Every byte is written as two digits and a space, the last one included, so an empty string
// leaves just the name, the colon and one space. There is no end item here; the list simply stops
// with the record.
TEST_F(VolumeSummaryTest, ByteStringsAndTheirEmptyForm) {
  auto [found, dump] = read({.RTYPE = 2, .items = {bytesItem(volume::BOOTBLOCK, {0x00, 0x1f, 0xa0}),
                                                   bytesItem(volume::MIN_CLASS, {})}},
                            true);
  EXPECT_TRUE(dump.ends_with("  BOOTBLOCK: 00 1f a0 \n  SIZE: 0, TYPE: 89\n  MIN_CLASS: \n")) << dump;
  EXPECT_EQ(textOf(volume().MIN_CLASS), "");  // recorded, with length 0
}

// Type 19 lies just below the lowest known type, 20; 50 and 100 fall in gaps between known types;
// 300 needs more than one byte, so cutting it to eight bits would print 0x2c instead of 0x12c. The
// messages appear without verbose too, and VOLNAME, placed last, shows that reading goes on after
// unknown items.
TEST_F(VolumeSummaryTest, UnknownTypesAreReportedAndNothingIsRecordedForThem) {
  for (bool verbose : {false, true}) {
    auto [found, printed] = read({.RTYPE = 2, .items = {u16Item(50, 1), u16Item(300, 1), u16Item(19, 1),
                                                        u16Item(100, 1), textItem(volume::VOLNAME, "V")}},
                                 verbose);
    EXPECT_TRUE(found);
    const std::string lines =
        "  unknown volume summary type 0x32\n  unknown volume summary type 0x12c\n"
        "  unknown volume summary type 0x13\n  unknown volume summary type 0x64\n";
    if (verbose) {
      // Size and type lines now stand between the messages, so the joined text of all four would
      // not be found.
      EXPECT_NE(printed.find("  SIZE: 2, TYPE: 50\n  unknown volume summary type 0x32\n"), std::string::npos);
    } else {
      EXPECT_EQ(printed, lines);
    }
    EXPECT_EQ(textOf(volume().VOLNAME), "V");
    // Four on both passes: the count starts afresh with each decode.
    EXPECT_EQ(saveset_.volumeRecord->unknownTypes, 4u);
  }
}

// The second name is shorter than the first on purpose: overwriting in place without resetting the
// length would leave SECONDAME.
TEST_F(VolumeSummaryTest, LastOccurrenceStandsAndEachRecordStartsEmpty) {
  read({.RTYPE = 2, .items = {textItem(volume::VOLNAME, "FIRSTNAME"), textItem(volume::VOLNAME, "SECOND"),
                              u64Item(volume::VOLDATE, 1)}});
  EXPECT_EQ(textOf(volume().VOLNAME), "SECOND");
  EXPECT_EQ(volume().VOLDATE, 1u);

  // The end item stops the reading, so the name behind it is neither recorded nor reported, and
  // the values of the previous record are gone as well.
  auto [found, printed] = read({.RTYPE = 2, .items = {endItem(), textItem(volume::VOLNAME, "HIDDEN")}});
  EXPECT_TRUE(found);
  EXPECT_EQ(printed, "");
  EXPECT_FALSE(volume().VOLNAME);
  EXPECT_FALSE(volume().VOLDATE);
}

// Types 1 and 3 are the neighbours of 2. After either one the table is empty: it holds neither the
// OTHER of the skipped record nor the KEPT of the earlier decode.
TEST_F(VolumeSummaryTest, RecordOfAnotherTypeIsNotReadAndLeavesTheTable) {
  read({.RTYPE = 2, .items = {textItem(volume::VOLNAME, "KEPT")}});
  for (std::uint16_t type : {std::uint16_t{1}, std::uint16_t{3}}) {
    auto [found, printed] = read({.RTYPE = type, .items = {textItem(volume::VOLNAME, "OTHER")}}, true);
    EXPECT_FALSE(found);
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(volume().VOLNAME);
  }
}

TEST_F(VolumeSummaryTest, NumberPastTheRecordIsNotRecorded) {
  Item shortSize = u32Item(volume::VOLSIZE, 0);
  // Cuts the four-byte number to two bytes at the very end of the record, so reading it in full
  // would run past the data. The dump then shows its size and type but no value line, and the
  // CLUSTER before it stays recorded.
  shortSize.value = {1, 2};
  auto [found, dump] = read({.RTYPE = 2, .items = {u16Item(volume::CLUSTER, 3), shortSize}}, true);
  EXPECT_TRUE(found);
  EXPECT_TRUE(dump.ends_with("  CLUSTER: 0x0003\n  SIZE: 2, TYPE: 36\n")) << dump;
  EXPECT_FALSE(volume().VOLSIZE);
  EXPECT_EQ(volume().CLUSTER, 3);
}

}  // namespace
}  // namespace bckinfo::testing
