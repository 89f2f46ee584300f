// The saveset summary report, from savesets read through the real reader.
#include "report/text_report.h"

#include <gtest/gtest.h>

#include <string>

#include "sample_savesets.h"
#include "test_helpers.h"

namespace bckinfo::testing {
namespace {

// Turns a described saveset into bytes, decodes them and returns the summary text, so a failure
// here can come from the decoder as well as from the report.
class SummaryTest : public DecodeTest {
 protected:
  std::string summaryOf(SavesetSpec spec) {
    const saveset::Saveset& s = decode(saveset(spec));
    EXPECT_TRUE(s.recognised());
    return writtenBy([&](output::Writer& out) { report::printSavesetSummary(out, *s.block, s.summary); });
  }
  // Puts all the items in one record, in the order given, behind a header that tests change only
  // where it matters to them.
  std::string summaryOf(std::vector<Item> items, BlockHeaderSpec header = {}) {
    return summaryOf(SavesetSpec{.header = header, .records = {{.items = std::move(items)}}});
  }
};

TEST_F(SummaryTest, WorkedExampleImageSaveSecondVolumeCompressed) {
  EXPECT_EQ(summaryOf(usersImageSaveSummary()), kUsersImageSaveSummaryText);
}

TEST_F(SummaryTest, WorkedExampleEncryptedVaxSave) {
  EXPECT_EQ(summaryOf(vaxEncryptedSaveSummary()), kVaxEncryptedSaveSummaryText);
}

TEST_F(SummaryTest, NoAttributesAtAllGiveOneEmptyLine) {
  // The type is spelled out because a bare {} would fit both overloads. The one newline is the end
  // of the operating system line, which is written even when the line has no parts; the expected
  // texts below carry it too.
  EXPECT_EQ(summaryOf(std::vector<Item>{}), "\n");
}

TEST_F(SummaryTest, OperatingSystemLineWithAndWithoutItsParts) {
  struct Case {
    std::vector<Item> items;
    std::string text;
  };
  // The two parts are independent: a system without a version keeps the blank after its name, and
  // a version alone has no "Operating system:" before it. A code without a name is shown as its
  // number in brackets. An empty SYSVER still prints "version ", so it is the item's presence that
  // counts, not its text.
  const Case cases[] = {
      {{u16Item(backup::OPSYS, 1024), textItem(backup::SYSVER, "V5.5")},
       "Operating system:  OpenVMS VAX version V5.5\n"},
      {{u16Item(backup::OPSYS, 2048)}, "Operating system:  OpenVMS Alpha \n"},
      {{u16Item(backup::OPSYS, 4096), textItem(backup::SYSVER, "V8.4")},
       "Operating system:  hp OpenVMS I64 version V8.4\n"},
      {{u16Item(backup::OPSYS, 0), textItem(backup::SYSVER, "X")}, "Operating system:  (0) version X\n"},
      {{u16Item(backup::OPSYS, 65535)}, "Operating system:  (65535) \n"},
      {{textItem(backup::SYSVER, "V7.3")}, "version V7.3\n"},
      {{textItem(backup::SYSVER, "")}, "version \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(summaryOf(c.items), c.text);
  }
}

TEST_F(SummaryTest, LineByLineValues) {
  struct Case {
    std::vector<Item> items;
    std::string text;
  };
  // The UIC is printed as two 16-bit halves of six octal digits each, so 0xffffffff gives 177777
  // twice. Block size is signed (0xfffffe00 is -512), while group size and buffer count are not.
  // Text stops at a zero byte, and an empty node name still gets its line. The last case holds
  // items that add nothing to the summary.
  const Case cases[] = {
      {{u32Item(backup::USERUIC, 0xffffffffu)}, "UIC:               [177777,177777]\n\n"},
      {{u32Item(backup::USERUIC, 0)}, "UIC:               [000000,000000]\n\n"},
      {{u32Item(backup::BLOCKSIZE, 0xfffffe00u)}, "\nBlock size:        -512\n"},
      {{u32Item(backup::SIR, 0xabc)}, "\nCPU ID register:   00000abc\n"},
      {{u16Item(backup::XORSIZE, 65535), u16Item(backup::BUFFERS, 65535)},
       "\nGroup size:        65535\nBuffer count:      65535\n"},
      {{textItem(backup::USERNAME, std::string("OPER\0ATOR", 9))}, "Written by:        OPER\n\n"},
      {{textItem(backup::NODENAME, ""), textItem(backup::DRIVEID, "\x1b[1m")},
       "\nNode name:         \nWritten on:        \x1b[1m\n"},
      {{u64Item(backup::BACKSIZE, 5), u32Item(backup::BACKFILES, 9), textItem(backup::COMMENT, "c")}, "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(summaryOf(c.items), c.text);
  }
}

TEST_F(SummaryTest, VolumeNumberOnlyBesideASaveSetNameAndAboveOne) {
  struct Case {
    std::uint16_t volnum;
    bool named;
    std::string text;
  };
  // The number is added only from 2 up, and only to a "Save set:" line: volume 7 without a name
  // leaves no trace.
  const Case cases[] = {
      {0, true, "Save set:          A.BCK\n\n"},
      {1, true, "Save set:          A.BCK\n\n"},
      {2, true, "Save set:          A.BCK, volume 2\n\n"},
      {65535, true, "Save set:          A.BCK, volume 65535\n\n"},
      {7, false, "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volnum);
    std::vector<Item> items;
    if (c.named) items.push_back(textItem(backup::SSNAME, "A.BCK"));
    // The volume number comes from the block header but the name from the summary record's item;
    // the header's own SSNAME must not show up, even when the item is absent.
    EXPECT_EQ(summaryOf(items, {.VOLNUM = c.volnum, .SSNAME = "IGNORED"}), c.text);
  }
}

TEST_F(SummaryTest, ImageSaveSection) {
  struct Case {
    std::vector<Item> items;
    std::string text;
  };
  // An NVOLS item of whatever value brings up the section. The name line hangs on the count, not
  // on the name: with 1 volume a name that is there is left out, and with 3 a missing one gives an
  // empty line.
  const Case cases[] = {
      {{u16Item(backup::NVOLS, 1), textItem(backup::VOLSETNAM, "NOTSHOWN")},
       "\n\nImage save of volume set\nNumber of volumes: 1\n"},
      {{u16Item(backup::NVOLS, 0)}, "\n\nImage save of volume set\nNumber of volumes: 0\n"},
      {{u16Item(backup::NVOLS, 3)}, "\n\nImage save of volume set\nVolume set name: \nNumber of volumes: 3\n"},
      {{u16Item(backup::NVOLS, 65535), textItem(backup::VOLSETNAM, "SET")},
       "\n\nImage save of volume set\nVolume set name: SET\nNumber of volumes: 65535\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(summaryOf(c.items), c.text);
  }
}

TEST_F(SummaryTest, EncryptionMasksTheCommandAndComesBeforeCompression) {
  // 0xfffffffd sets every flag except 0x2, so no other bit may bring up the compressed line.
  EXPECT_EQ(summaryOf({textItem(backup::COMMAND, "BACKUP/ENCRYPT"), bytesItem(backup::CRYPAESDATKEY, {1})},
                      {.FLAGS = 0xfffffffdu}),
            "Command:           ******\n\nSaveset Encrypted\n");
  // A key item marks the saveset as encrypted even when its value is empty, and flag 0x2 alone is
  // enough for the compressed line.
  EXPECT_EQ(summaryOf({bytesItem(backup::CRYPDATKEY, {})}, {.FLAGS = 2}),
            "\nSaveset Encrypted\nSaveset Compressed\n");
}

}  // namespace
}  // namespace bckinfo::testing
