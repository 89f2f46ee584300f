// Image saves: the volume summary record and the volume section after the
// summary.
#include "e2e_helpers.h"

namespace bckinfo::testing {
namespace {

// Puts NVOLS in the summary record, which makes the report call the save an image save, and places
// the given volume record straight after it.
ByteVector imageSave(const std::string& name, const RecordSpec& volumeRecord) {
  return saveset({.records = {{.items = {textItem(backup::SSNAME, name), u16Item(backup::NVOLS, 1)}},
                              volumeRecord},
                  .fileSize = 4096});
}

std::string imageSummary(const std::string& name) {
  // The name line ends at the first newline; the other two belong to the image part, and remain
  // when a saveset has no name.
  return "Save set:          " + name + "\n\n\nImage save of volume set\nNumber of volumes: 1\n";
}

TEST(Volume, ImageSaveGetsItsSectionAfterTheSummary) {
  ScratchFolder folder;
  folder.write("img.bck", imageSave("IMG", fullVolumeSummary()));
  expectRun(runBckinfo(folder, {"img.bck"}), kBanner + imageSummary("IMG") + kFullVolumeSectionText, "", 0);
  // Quiet drops the banner alone; summary and section stay as they were.
  expectRun(runBckinfo(folder, {"-q", "img.bck"}), imageSummary("IMG") + kFullVolumeSectionText, "", 0);
}

TEST(Volume, VerboseDumpsTheVolumeRecordBetweenSummaryAndSection) {
  ScratchFolder folder;
  // RSIZE in the dump follows from these items: 2 bytes of STRUCLEV, then a 4-byte size and type
  // before each value, so 2 + 6 + 8 + 6 = 22. The RVN of 2 also changes the section's heading.
  folder.write("img.bck", imageSave("IMG", {.RTYPE = 2,
                                            .items = {u16Item(24, 2), textItem(21, "DISK"), u16Item(50, 0)}}));
  RunResult r = runBckinfo(folder, {"-v", "img.bck"});
  const std::string tail =
      "Number of volumes: 1\n"
      "Record header\n  RSIZE: 22\n  RTYPE: 2\n  FLAGS: 0x00000000\n  ADDRESS: 0\n"
      "  BLOCKFLAGS: 0x0000\n  2 bytes reserved\n"
      "Data\n  STRUCLEV: 0x0101\n"
      "  SIZE: 2, TYPE: 24\n  RVN: 0x0002\n"
      "  SIZE: 4, TYPE: 21\n  VOLNAME: \"DISK\"\n"
      "  SIZE: 2, TYPE: 50\n  unknown volume summary type 0x32\n"
      "\nVolume attributes' for relative volume 2\n"
      "Label:             DISK\n";
  // Only the end is compared, since -v writes further output ahead of it.
  EXPECT_TRUE(r.out.ends_with(tail)) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// Item type 21 would be a label in a record of RTYPE 2; under RTYPE 3 it must give neither a
// section nor, with -v, a dump.
TEST(Volume, RecordOfAnotherTypeGivesNoSection) {
  ScratchFolder folder;
  folder.write("img.bck", imageSave("IMG", {.RTYPE = 3, .items = {textItem(21, "X")}}));
  expectRun(runBckinfo(folder, {"img.bck"}), kBanner + imageSummary("IMG"), "", 0);
  RunResult verbose = runBckinfo(folder, {"-v", "img.bck"});
  EXPECT_TRUE(verbose.out.ends_with(imageSummary("IMG"))) << verbose.out;
}

// A table without attributes still gets its heading, and unknown types are reported on standard
// output even under -q.
TEST(Volume, EmptyTableAndUnknownTypesUnderQuiet) {
  ScratchFolder folder;
  folder.write("empty.bck", imageSave("E", {.RTYPE = 2, .items = {endItem()}, .padding = 30}));
  // Of two labels the last wins. Type 300 (0x12c) follows them, yet its message precedes the
  // heading, so the section must wait until the whole table is read.
  folder.write("odd.bck", imageSave("O", {.RTYPE = 2,
                                          .items = {u16Item(50, 1), textItem(21, "FIRST"), textItem(21, "LAST"),
                                                    u16Item(300, 1)}}));
  expectRun(runBckinfo(folder, {"-q", "empty.bck", "odd.bck"}),
            imageSummary("E") + "\nVolume attributes\n" + imageSummary("O") +
                "  unknown volume summary type 0x32\n  unknown volume summary type 0x12c\n"
                "\nVolume attributes\nLabel:             LAST\n",
            "", 0);
}

// Both operands share one run, so the first one's creation date must not carry over into the
// second's section.
TEST(Volume, SecondSavesetLacksWhatTheFirstHad) {
  ScratchFolder folder;
  // The date counts 100 ns units from 17-NOV-1858: 53201 days, then 52325.67 seconds, or
  // 14:32:05.67. It is stored before the label but printed after it.
  folder.write("one.bck", imageSave("ONE", {.RTYPE = 2, .items = {u64Item(30, 45966187256700000ULL),
                                                                  textItem(21, "D1")}}));
  folder.write("two.bck", imageSave("TWO", {.RTYPE = 2, .items = {textItem(21, "D2")}}));
  expectRun(runBckinfo(folder, {"-q", "one.bck", "two.bck"}),
            imageSummary("ONE") + "\nVolume attributes\nLabel:             D1\n"
                                  "Creation date:     15-JUL-2004 14:32:05.67\n" +
                imageSummary("TWO") + "\nVolume attributes\nLabel:             D2\n",
            "", 0);
}

// The presence of NVOLS, not its value, marks an image save.
TEST(Volume, NvolsZeroStillReadsTheVolumeRecord) {
  ScratchFolder folder;
  folder.write("z.bck", saveset({.records = {{.items = {u16Item(backup::NVOLS, 0)}},
                                             {.RTYPE = 2, .items = {textItem(21, "Z")}}}}));
  expectRun(runBckinfo(folder, {"-q", "z.bck"}),
            "\n\nImage save of volume set\nNumber of volumes: 0\n\nVolume attributes\nLabel:             Z\n", "", 0);
}

}  // namespace
}  // namespace bckinfo::testing
