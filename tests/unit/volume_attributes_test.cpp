// The "Volume attributes" section, from volume summary records read through
// the real reader.
#include "report/text_report.h"

#include <gtest/gtest.h>

#include <string>

#include "sample_savesets.h"
#include "test_helpers.h"

namespace bckinfo::testing {
namespace {

// Checks the printed volume attributes as whole strings, so a missing, extra or reordered line
// fails as surely as a wrong value. sectionOf builds a saveset of two records, decodes it and
// hands the resulting volume table to the printer; the overload taking items first wraps them in a
// record with RTYPE 2. The protection text is checked apart from this path, by calling its printer
// directly with a mask and letters.
class VolumeAttributesTest : public DecodeTest {
 protected:
  std::string sectionOf(std::vector<Item> items) {
    return sectionOf(RecordSpec{.RTYPE = 2, .items = std::move(items)});
  }
  std::string sectionOf(const RecordSpec& volumeRecord) {
    const saveset::Saveset& s = decode(saveset({.records = {{.items = {u16Item(backup::NVOLS, 1)}}, volumeRecord}}));
    // Non-fatal, because gtest's ASSERT macros can't be used in a function that returns a value.
    EXPECT_TRUE(s.volumeRecord && s.volumeRecord->data);
    return writtenBy([&](output::Writer& out) { report::printVolumeAttributes(out, s.volume); });
  }
};

// A set bit denies. Each class takes four bits, System lowest and World highest, and bit 0 of the
// four stands for the first letter. In 0xFA00 the Group digit is A, bits 1 and 3, so RWED loses W
// and D and leaves RE, while F empties World.
TEST(Protection, DeniedBitsLeaveTheirLettersOut) {
  struct Case {
    std::uint16_t mask;
    const char* letters;
    std::string text;
  };
  const Case cases[] = {
      {0xFA00, "RWED", "System:RWED, Owner:RWED, Group:RE, World:"},
      {0xFA00, "RWCD", "System:RWCD, Owner:RWCD, Group:RC, World:"},
      {0x0000, "RWED", "System:RWED, Owner:RWED, Group:RWED, World:RWED"},
      {0xFFFF, "RWCD", "System:, Owner:, Group:, World:"},
      {0x1248, "RWED", "System:RWE, Owner:RWD, Group:RED, World:WED"},
      {0x000F, "RWED", "System:, Owner:RWED, Group:RWED, World:RWED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(writtenBy([&](output::Writer& out) { report::printProtection(out, c.mask, c.letters); }), c.text);
  }
}

TEST_F(VolumeAttributesTest, FullSectionInReportOrder) {
  EXPECT_EQ(sectionOf(fullVolumeSummary()), kFullVolumeSectionText);
}

TEST_F(VolumeAttributesTest, EmptyTableGivesTheHeadingAlone) {
  EXPECT_EQ(sectionOf(std::vector<Item>{endItem()}), "\nVolume attributes\n");
}

// Bit 0 gives Read and bit 1 gives Write. The value 4 sets neither, so it prints the same words as
// 0.
TEST_F(VolumeAttributesTest, DataCheckWords) {
  const char* expected[] = {"No Read, No Write", "Read, No Write", "No Read, Write", "Read, Write",
                            "No Read, No Write"};
  for (std::uint16_t volchar = 0; volchar <= 4; ++volchar) {
    SCOPED_TRACE(volchar);
    EXPECT_EQ(sectionOf({u16Item(volume::VOLCHAR, volchar)}),
              std::string("\nVolume attributes\nData check:        ") + expected[volchar] + "\n");
  }
}

// The level is the high byte of VOLSTRUCT; the serial number is octal, so 8 prints as 10. A zero
// VOLDATE still prints, but zero retention times print no line. 1ULL << 32 has a low half of zero
// yet must count as non-zero: in 100-nanosecond units it is 429.49 seconds, hence 00:07:09.49.
TEST_F(VolumeAttributesTest, ValuesAtTheirWidthsAndEdges) {
  struct Case {
    std::vector<Item> items;
    std::string lines;  // after the heading
  };
  const Case cases[] = {
      {{u16Item(volume::VOLSTRUCT, 0x0201)}, "Structure level:   2\n"},
      {{u16Item(volume::VOLSTRUCT, 0xffff)}, "Structure level:   255\n"},
      {{textItem(volume::VOLNAME, ""), textItem(volume::OWNERNAME, "ME  ")},
       "Label:             \nOwner:             ME  \n"},
      {{u32Item(volume::VOLOWNER, 0xffffffffu)}, "Owner UIC:         [177777,177777]\n"},
      {{u32Item(volume::SERIALNUM, 8)}, "Serial number:     10\n"},
      {{u32Item(volume::VOLSIZE, 0xffffffffu)}, "Total blocks:      4294967295\n"},
      {{u8Item(volume::LRU_LIM, 255), u8Item(volume::WINDOW, 0)}, "Access count:      255\nWindows:           0\n"},
      {{u64Item(volume::VOLDATE, 0)}, "Creation date:     17-NOV-1858 00:00:00.00\n"},
      {{u64Item(volume::RETAINMIN, 0), u64Item(volume::RETAINMAX, 0)}, ""},
      {{u64Item(volume::RETAINMAX, 1ULL << 32)}, "Maximum retention: 17-NOV-1858 00:07:09.49\n"},
      {{u64Item(volume::RETAINMIN, 45966187256700000ULL)}, "Minimum retention: 15-JUL-2004 14:32:05.67\n"},
      // Types no line uses are recorded but print nothing.
      {{textItem(volume::FORMAT, "F"), u16Item(volume::RECPROT, 1), u64Item(volume::TOTSIZE, 1),
        u16Item(volume::BACKREV, 1), bytesItem(volume::BOOTBLOCK, {1})},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(sectionOf(c.items), "\nVolume attributes\n" + c.lines);
  }
}

TEST_F(VolumeAttributesTest, RelativeVolumeInTheHeading) {
  EXPECT_EQ(sectionOf({u16Item(volume::RVN, 65535)}), "\nVolume attributes' for relative volume 65535\n");
}

}  // namespace
}  // namespace bckinfo::testing
