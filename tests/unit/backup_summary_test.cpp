// The backup summary record: what each attribute type captures and dumps.
#include "saveset/summary.h"

#include <gtest/gtest.h>

#include <string>

#include "report/dump.h"
#include "test_helpers.h"

namespace bckinfo::testing {
namespace {

// Feeds savesets with hand-built summary items to the decoder and checks two results: the
// attribute lines written from the record's data, and the values captured in the summary's fields.
// The fixture's read decodes and returns the lines, after which summary() looks at the fixture's
// saveset_, so read has to come first and a later read changes what summary() shows. This helper
// turns an absent value into "<absent>", which keeps it apart from one that is present but empty.
std::string textOf(const std::optional<saveset::Bytes>& value) {
  return value ? std::string(value->begin(), value->end()) : "<absent>";
}

class BackupSummaryTest : public DecodeTest {
 protected:
  // Decodes a saveset whose summary holds items; returns the record's
  // attribute lines, with or without -v.
  std::string read(std::vector<Item> items, bool verbose = false) {
    const saveset::Saveset& s = decode(savesetWith(std::move(items)));
    EXPECT_TRUE(s.recognised());
    return writtenBy([&](output::Writer& out) {
      // verbose affects the written lines alone: decoding takes no such setting, so the captured
      // fields can be checked after either kind of read.
      report::writeAttributeLines(out, *s.backupRecord->data, saveset::RecordKind::BackupSummary, verbose);
    });
  }
  const saveset::BackupSummary& summary() const { return saveset_.summary; }
};

// The values sit at the edges of their types to show width and sign. BLOCKSIZE 0x80000000 and
// BACKFILES 0xffffffff come out negative, as signed 32-bit numbers, XORSIZE 65535 stays positive,
// and BACKSIZE 2^32 + 5 = 4294967301 would come out as 5 if cut to 32 bits.
TEST_F(BackupSummaryTest, DumpsEveryTypeInItsOwnFormat) {
  std::string dump = read({textItem(backup::SSNAME, "USERS.BCK"),
                           textItem(backup::COMMENT, "weekly"),
                           textItem(backup::USERNAME, "SYSTEM"),
                           u32Item(backup::USERUIC, 0x00010004),
                           u64Item(backup::DATE, 0x00a34e00f71d5c60ULL),
                           u16Item(backup::OPSYS, 0x0800),
                           textItem(backup::SYSVER, "V7.3-2"),
                           textItem(backup::NODENAME, "ALPHA1"),
                           u32Item(backup::SIR, 0x0a000006),
                           textItem(backup::DRIVEID, "_MKA500:"),
                           textItem(backup::BACKVER, "V7.3-2"),
                           u32Item(backup::BLOCKSIZE, 0x80000000u),
                           u16Item(backup::XORSIZE, 65535),
                           u16Item(backup::BUFFERS, 3),
                           textItem(backup::VOLSETNAM, "USERSET"),
                           u16Item(backup::NVOLS, 2),
                           u64Item(backup::BACKSIZE, (1ULL << 32) + 5),
                           u32Item(backup::BACKFILES, 0xffffffffu)},
                          true);
  EXPECT_EQ(dump,
            "Data\n  STRUCLEV: 0x0101\n"
            "  SIZE: 9, TYPE: 1\n  SSNAME: \"USERS.BCK\"\n"
            "  SIZE: 6, TYPE: 3\n  COMMENT: \"weekly\"\n"
            "  SIZE: 6, TYPE: 4\n  USERNAME: \"SYSTEM\"\n"
            "  SIZE: 4, TYPE: 5\n  USERUIC: 0x00010004\n"
            "  SIZE: 8, TYPE: 6\n  DATE: 0x00a34e00f71d5c60\n"
            "  SIZE: 2, TYPE: 7\n  OPSYS: 0x0800\n"
            "  SIZE: 6, TYPE: 8\n  SYSVER: \"V7.3-2\"\n"
            "  SIZE: 6, TYPE: 9\n  NODENAME: \"ALPHA1\"\n"
            "  SIZE: 4, TYPE: 10\n  SIR: 0x0a000006\n"
            "  SIZE: 8, TYPE: 11\n  DRIVEID: \"_MKA500:\"\n"
            "  SIZE: 6, TYPE: 12\n  BACKVER: \"V7.3-2\"\n"
            "  SIZE: 4, TYPE: 13\n  BLOCKSIZE: -2147483648\n"
            "  SIZE: 2, TYPE: 14\n  XORSIZE: 65535\n"
            "  SIZE: 2, TYPE: 15\n  BUFFERS: 3\n"
            "  SIZE: 7, TYPE: 16\n  VOLSETNAM: \"USERSET\"\n"
            "  SIZE: 2, TYPE: 17\n  NVOLS: 2\n"
            "  SIZE: 8, TYPE: 18\n  BACKSIZE: 4294967301\n"
            "  SIZE: 4, TYPE: 19\n  BACKFILES: -1\n");
  const saveset::BackupSummary& s = summary();
  EXPECT_EQ(textOf(s.SSNAME), "USERS.BCK");
  EXPECT_EQ(textOf(s.COMMENT), "weekly");
  EXPECT_EQ(textOf(s.VOLSETNAM), "USERSET");
  EXPECT_EQ(s.USERUIC, 0x00010004u);
  EXPECT_EQ(s.DATE, 0x00a34e00f71d5c60ULL);
  EXPECT_EQ(s.OPSYS, 0x0800);
  EXPECT_EQ(s.SIR, 0x0a000006u);
  EXPECT_EQ(s.BLOCKSIZE, INT32_MIN);
  EXPECT_EQ(s.XORSIZE, 65535);
  EXPECT_EQ(s.BUFFERS, 3);
  EXPECT_EQ(s.NVOLS, 2);
  EXPECT_EQ(s.BACKSIZE, (1LL << 32) + 5);
  EXPECT_EQ(s.BACKFILES, -1);
  // No COMMAND item was given, so its field must be absent rather than empty.
  EXPECT_FALSE(s.COMMAND);
  EXPECT_FALSE(s.encrypted);
}

TEST_F(BackupSummaryTest, CommandDumpEscapesEveryByteOutsidePrintableAscii) {
  // Built from a list of characters because a string literal would end at the zero byte. Space and
  // tilde are the two ends of the printable range and stay as they are, and so does the quotation
  // mark, even though quotes enclose the value.
  std::string command = {'a', '\t', 'b', ' ', '~', '\x7f', '\xe9', '\0', '"', 'z'};
  std::string dump = read({textItem(backup::COMMAND, command)}, true);
  EXPECT_EQ(dump, "Data\n  STRUCLEV: 0x0101\n  SIZE: 10, TYPE: 2\n"
                  "  COMMAND: \"a\\x09b ~\\x7f\\xe9\\x00\"z\"\n");
  EXPECT_EQ(textOf(summary().COMMAND), command);  // all ten bytes captured
}

TEST_F(BackupSummaryTest, EncryptionKeysSetTheFlagWithOrWithoutDump) {
  // A key item of no bytes still sets the flag, so it is the item's presence that counts and not
  // its value.
  EXPECT_EQ(read({bytesItem(backup::CRYPDATKEY, {})}, true),
            "Data\n  STRUCLEV: 0x0101\n  SIZE: 0, TYPE: 81\n  CRYPDATKEY: \n");
  EXPECT_TRUE(summary().encrypted);

  EXPECT_EQ(read({bytesItem(backup::CRYPAESDATKEY, {0x00, 0xab, 0x0f})}, true),
            "Data\n  STRUCLEV: 0x0101\n  SIZE: 3, TYPE: 100\n  CRYPAESDATKEY: 00ab0f\n");
  EXPECT_TRUE(summary().encrypted);

  // Without verbose the key items leave no lines, yet the flag must still be set.
  EXPECT_EQ(read({bytesItem(backup::CRYPAESDATKEY, {1, 2}), bytesItem(backup::CRYPDATKEY, {3})}), "");
  EXPECT_TRUE(summary().encrypted);

  // The next saveset starts afresh.
  read({textItem(backup::SSNAME, "PLAIN")});
  EXPECT_FALSE(summary().encrypted);
}

TEST_F(BackupSummaryTest, UnknownTypesAreReportedWithOrWithoutVerbose) {
  for (bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    // 20 lies just past the highest plain type dumped above, 19, while 80 and 99 lie just below
    // the key types 81 and 100. 300 does not fit in a byte: cut to 8 bits it would be reported as
    // 0x2c instead of 0x12c.
    std::string printed = read({u16Item(20, 1), u16Item(300, 1), u16Item(80, 1), u16Item(99, 1),
                                textItem(backup::SSNAME, "AFTER")},
                               verbose);
    std::string unknown =
        "  unknown backup summary type 0x14\n  unknown backup summary type 0x12c\n"
        "  unknown backup summary type 0x50\n  unknown backup summary type 0x63\n";
    // The SIZE and TYPE lines belong to the verbose dump, whereas the unknown type lines appear in
    // both.
    if (verbose) {
      EXPECT_EQ(printed, "Data\n  STRUCLEV: 0x0101\n"
                         "  SIZE: 2, TYPE: 20\n  unknown backup summary type 0x14\n"
                         "  SIZE: 2, TYPE: 300\n  unknown backup summary type 0x12c\n"
                         "  SIZE: 2, TYPE: 80\n  unknown backup summary type 0x50\n"
                         "  SIZE: 2, TYPE: 99\n  unknown backup summary type 0x63\n"
                         "  SIZE: 5, TYPE: 1\n  SSNAME: \"AFTER\"\n");
    } else {
      EXPECT_EQ(printed, unknown);
    }
    EXPECT_EQ(textOf(summary().SSNAME), "AFTER");  // the walk went on
  }
}

TEST_F(BackupSummaryTest, CapturesPresenceLastOccurrenceAndStartsAfreshPerSaveset) {
  // SSNAME occurs twice, with other items between, to show that the later value replaces the
  // earlier one.
  read({textItem(backup::SSNAME, "FIRST"), textItem(backup::USERNAME, ""),
        u16Item(backup::NVOLS, 0), textItem(backup::SSNAME, "SECOND"),
        textItem(backup::COMMENT, "kept for -j")});
  const saveset::BackupSummary& s = summary();
  EXPECT_EQ(textOf(s.SSNAME), "SECOND");
  EXPECT_EQ(textOf(s.USERNAME), "");  // present and empty, not absent
  EXPECT_EQ(s.NVOLS, 0);             // present: NVOLS 0 still marks an image save

  read({textItem(backup::NODENAME, "NODE")});
  // These three were set by the read before, so a value carried over from it would show here.
  EXPECT_FALSE(summary().SSNAME);
  EXPECT_FALSE(summary().USERNAME);
  EXPECT_FALSE(summary().NVOLS);
}

TEST_F(BackupSummaryTest, NumbersAreReadAtTheirWidthWhateverSizeSays) {
  // A DATE item that claims one byte: its eight bytes are still read, running
  // into the next item, which lies inside the record.
  Item shortDate = u64Item(backup::DATE, 0);
  shortDate.value = {0x11};
  shortDate.size = 1;
  std::string dump = read({shortDate, textItem(backup::SSNAME, "ABC")}, true);
  // The eight bytes are the value 11, then the next item's size 03 00, its type 01 00 and its text
  // 41 42 43. Read lowest byte first they make 0x4342410001000311, and they end exactly at the C
  // of "ABC".
  EXPECT_NE(dump.find("  DATE: 0x4342410001000311\n"), std::string::npos) << dump;
  EXPECT_EQ(summary().DATE, 0x4342410001000311ULL);
}

TEST_F(BackupSummaryTest, NumberWhoseWidthRunsPastTheRecordIsNeitherDumpedNorCaptured) {
  Item shortDate = u64Item(backup::DATE, 0);
  // The short item goes last, so that just three bytes of the record remain where a DATE needs
  // eight and no later item can make up the rest.
  shortDate.value = {1, 2, 3};
  std::string dump = read({textItem(backup::SSNAME, "S"), shortDate}, true);
  // The item's SIZE and TYPE line is still written; ending there shows that no DATE line follows
  // it.
  EXPECT_TRUE(dump.ends_with("  SIZE: 3, TYPE: 6\n")) << dump;
  EXPECT_FALSE(summary().DATE);
  EXPECT_TRUE(summary().SSNAME);
}

}  // namespace
}  // namespace bckinfo::testing
