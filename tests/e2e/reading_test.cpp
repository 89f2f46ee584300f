// Reading savesets: recognition, the -v dumps, and the short reads that end
// an operand.
#include <sys/stat.h>

#include "e2e_helpers.h"

namespace bckinfo::testing {
namespace {

// Expected -v text for a block header left at the helpers' defaults. Tests compare it as part of a
// run's whole output, so a changed blank, field order or default breaks the -v tests. A test with
// another field value patches its own copy.
const std::string kPlainBlockHeaderDump =
    "Block header\n"
    "  SIZE: 256\n  OPSYS: 0\n  SUBSYS: 0\n  APPLIC: 0\n  NUMBER: 0\n  20 bytes reserved\n"
    "  STRUCLEV: 0x0101\n  VOLNUM: 1\n  CRC: 0x00000000\n  BLOCKSIZE: 32256\n  FLAGS: 0x00000000\n"
    "  SSNAME: \"\"\n  FID: 0,0,0\n  DID: 0,0,0\n  FILENAME: \"\"\n  22 bytes reserved\n"
    "  CHECKSUM: 0x0000\n";

// Only RSIZE and RTYPE vary. The other fields are fixed at zero, so this text fits only records
// that leave flags, address and block flags unset.
std::string recordHeaderDump(int rsize, int rtype) {
  return "Record header\n  RSIZE: " + std::to_string(rsize) + "\n  RTYPE: " + std::to_string(rtype) +
         "\n  FLAGS: 0x00000000\n  ADDRESS: 0\n  BLOCKFLAGS: 0x0000\n  2 bytes reserved\n";
}

TEST(Reading, VerboseDumpOfASmallSavesetInOrder) {
  ScratchFolder folder;
  // These items make the expected RSIZE of 27: 2 bytes of STRUCLEV, then for each item 4 bytes of
  // SIZE and TYPE ahead of its data, so 2 + 9 + 6 + 6 + 4. Type 20 stands between known items and
  // the end item to show that the walk steps over a type it doesn't know.
  folder.write("s.bck", savesetWith({textItem(backup::SSNAME, "S.BCK"), u16Item(backup::XORSIZE, 10),
                                     u16Item(20, 1), endItem()}));
  expectRun(runBckinfo(folder, {"-v", "s.bck"}),
            kBanner + kPlainBlockHeaderDump + recordHeaderDump(27, 1) +
                "Data\n  STRUCLEV: 0x0101\n"
                "  SIZE: 5, TYPE: 1\n  SSNAME: \"S.BCK\"\n"
                "  SIZE: 2, TYPE: 14\n  XORSIZE: 10\n"
                "  SIZE: 2, TYPE: 20\n  unknown backup summary type 0x14\n"
                "  SIZE: 0, TYPE: 0\n  3 padding bytes\n"
                "Save set:          S.BCK\n\nGroup size:        10\n",
            "", 0);
}

TEST(Reading, UnknownTypesAreReportedEvenWhenQuiet) {
  ScratchFolder folder;
  // The unknown item comes first, so its message must precede the summary and the walk must still
  // reach SSNAME. The message gives the type in hexadecimal: 300 is 0x12c.
  folder.write("s.bck", savesetWith({u16Item(300, 1), textItem(backup::SSNAME, "S")}));
  expectRun(runBckinfo(folder, {"-q", "s.bck"}),
            "  unknown backup summary type 0x12c\nSave set:          S\n\n", "", 0);
}

TEST(Reading, UnrecognisedFilesAreDumpedWithVerboseBeforeTheWarning) {
  ScratchFolder folder;
  // The file is a block header and nothing more. The structure level has to be refused before a
  // record is read, or the run would end with the end-of-file error and status 1 that
  // header-only.bck gets below.
  ByteVector other = blockHeader({.STRUCLEV = 0x0102});
  folder.write("other.bin", other);
  std::string dump = kPlainBlockHeaderDump;
  // The new value has the same six characters' length, and the first match is the STRUCLEV line,
  // so the rest of the dump stays as it was.
  dump.replace(dump.find("0x0101"), 6, "0x0102");
  expectRun(runBckinfo(folder, {"-v", "other.bin"}), kBanner + dump, notRecognised("other.bin"), 0);

  // Recognised block header, but the first record is not a backup summary.
  folder.write("vol.bck", saveset({.records = {{.RTYPE = 2, .items = {textItem(21, "V")}}}}));
  // Even with -v the record header isn't dumped here: the output stops after the block header.
  // Being unrecognised is a warning on stderr, and the status stays 0.
  expectRun(runBckinfo(folder, {"-v", "vol.bck"}), kBanner + kPlainBlockHeaderDump, notRecognised("vol.bck"), 0);
}

TEST(Reading, StructureLevelFiveIsASavesetToo) {
  ScratchFolder folder;
  folder.write("v5.bck", saveset({.header = {.STRUCLEV = 0x0501},
                                  .records = {{.items = {textItem(backup::SSNAME, "V5")}}}}));
  expectRun(runBckinfo(folder, {"v5.bck"}), kBanner + namedSummary("V5"), "", 0);
}

TEST(Reading, FirstRecordIsWhereTheBlockHeaderSaysEvenInsideIt) {
  ScratchFolder folder;
  // The block header is 256 bytes long. A SIZE of 512 leaves a gap before the record, while 200
  // starts the record 56 bytes before the header's end, so a reader that assumed a fixed 256 would
  // miss both.
  for (std::uint16_t size : {std::uint16_t{512}, std::uint16_t{200}}) {
    SCOPED_TRACE(size);
    folder.write("s.bck", saveset({.header = {.SIZE = size},
                                   .records = {{.items = {textItem(backup::SSNAME, "AT")}}}}));
    expectRun(runBckinfo(folder, {"-q", "s.bck"}), namedSummary("AT"), "", 0);
  }
}

TEST(Reading, RecordsBeyondTheFirstReadAreReadOnToo) {
  // The first record starts past the first read, and its data runs on
  // across several more.
  ScratchFolder folder;
  // With 5000 bytes of COMMAND behind a start at 3000, the record ends a little past byte 8000.
  // The whole text is compared, so a piece dropped or repeated where two reads meet is noticed.
  const std::string command(5000, 'C');
  folder.write("far.bck", saveset({.header = {.SIZE = 3000},
                                   .records = {{.items = {textItem(backup::SSNAME, "FAR"),
                                                          textItem(backup::COMMAND, command)}}},
                                   .fileSize = 32768}));
  expectRun(runBckinfo(folder, {"-q", "far.bck"}),
            "Save set:          FAR\nCommand:           " + command + "\n\n", "", 0);
}

// A saveset cut short, or a read that fails, ends its own operand after
// what was already written about it; the run goes on with the next one.
TEST(Reading, ShortReadsEndTheirOperandAndTheRunGoesOn) {
  ScratchFolder folder;
  folder.write("good.bck", namedSaveset("GOOD"));
  folder.write("other.bck", namedSaveset("OTHER"));
  ByteVector tiny = blockHeader({});
  // One byte less than a full block header, the longest file that still fails in the read named
  // bbh.
  tiny.pop_back();
  folder.write("tiny.bck", tiny);
  folder.write("header-only.bck", blockHeader({}));
  ByteVector cut = savesetWith({textItem(backup::SSNAME, "CUT")});
  // Here both headers are complete and the last byte of the record's data is missing, which moves
  // the failure on to the read named bsa.
  cut.pop_back();
  folder.write("cut.bck", cut);
  // A record with no data at all gets a message of its own instead of the end-of-file one.
  folder.write("empty-record.bck", saveset({.records = {{.rawData = ByteVector{}}}}));
  // An image save whose volume summary record is missing, and one cut
  // inside it: the summary is out before the read of the next record fails.
  folder.write("image.bck", savesetWith({textItem(backup::SSNAME, "IMG"), u16Item(backup::NVOLS, 1)}));
  ByteVector cutVolume = saveset({.records = {{.items = {textItem(backup::SSNAME, "VOL"), u16Item(backup::NVOLS, 1)}},
                                              {.RTYPE = 2, .items = {textItem(21, "LABEL")}}}});
  cutVolume.resize(cutVolume.size() - 2);
  folder.write("cut-volume.bck", cutVolume);
  // A directory is refused before its heading is printed, so its row expects no "dir:" line on
  // stdout, unlike the operands that open and then fail to read.
  mkdir((folder.path + "/dir").c_str(), 0700);
  const std::string imageSummary = "Save set:          IMG\n\n\nImage save of volume set\nNumber of volumes: 1\n";
  const std::string volSummary = "Save set:          VOL\n\n\nImage save of volume set\nNumber of volumes: 1\n";
  const std::string good = "good.bck:\n" + namedSummary("GOOD");
  const std::string other = "other.bck:\n" + namedSummary("OTHER");

  // out is what follows the banner on stdout, and err is the whole of stderr. The status isn't a
  // field because each row must end with 1, even when later operands succeed.
  struct Case {
    std::vector<std::string> operands;
    std::string out;
    std::string err;
  };
  // The failing operand stands first, in the middle or last, so the rows show both that earlier
  // output is kept and that later operands are still read. The last row fails twice in one run.
  const Case cases[] = {
      {{"tiny.bck", "good.bck", "other.bck"}, "tiny.bck:\n" + good + other, "tiny.bck: bbh: unexpected end of file\n"},
      {{"good.bck", "header-only.bck", "other.bck"}, good + "header-only.bck:\n" + other,
       "header-only.bck: brh: unexpected end of file\n"},
      {{"good.bck", "other.bck", "cut.bck"}, good + other + "cut.bck:\n", "cut.bck: bsa: unexpected end of file\n"},
      {{"good.bck", "empty-record.bck", "other.bck"}, good + "empty-record.bck:\n" + other,
       "empty-record.bck: bsa: record has no data\n"},
      {{"image.bck", "good.bck", "other.bck"}, "image.bck:\n" + imageSummary + good + other,
       "image.bck: brh: unexpected end of file\n"},
      {{"good.bck", "cut-volume.bck", "other.bck"}, good + "cut-volume.bck:\n" + volSummary + other,
       "cut-volume.bck: bsa: unexpected end of file\n"},
      {{"good.bck", "dir", "other.bck"}, good + other, "dir: Is a directory\n"},
      // Reading at offset 0 of a process's memory fails: nothing is mapped there.
      {{"good.bck", "/proc/self/mem", "other.bck"}, good + "/proc/self/mem:\n" + other,
       "/proc/self/mem: bbh: Input/output error\n"},
      {{"tiny.bck", "cut.bck", "good.bck"}, "tiny.bck:\ncut.bck:\n" + good,
       "tiny.bck: bbh: unexpected end of file\ncut.bck: bsa: unexpected end of file\n"},
  };
  for (const Case& c : cases) {
    // There is no such path for a Windows program. The test looks at the second operand only, so a
    // row that uses this path must keep it there.
    if (testingWindowsProgram() && c.operands[1] == "/proc/self/mem") continue;
    SCOPED_TRACE(::testing::PrintToString(c.operands));
    expectRun(runBckinfo(folder, c.operands), kBanner + c.out, c.err, 1);
  }
}

TEST(Reading, ShortReadAfterTheRecordHeaderDump) {
  ScratchFolder folder;
  // RSIZE is set to 40 by hand, far more than the one-letter SSNAME fills. The record header is
  // dumped before its data is read, so the expected output stops short of the "Data" line.
  folder.write("cut.bck", saveset({.records = {{.items = {textItem(backup::SSNAME, "X")}, .RSIZE = 40}}}));
  expectRun(runBckinfo(folder, {"-v", "cut.bck"}), kBanner + kPlainBlockHeaderDump + recordHeaderDump(40, 1),
            "cut.bck: bsa: unexpected end of file\n", 1);
}

TEST(Reading, DamagedItemsEndTheWalkAndTheSummaryStillPrints) {
  ScratchFolder folder;
  // SSNAME, then a USERNAME whose SIZE runs 100 bytes past the record.
  Item runaway = textItem(backup::USERNAME, "SYS");
  // 103 is the 3 bytes of "SYS" plus the 100 that overrun. The item is dropped without a message,
  // the name read before it is kept, and the status is 0.
  runaway.size = 103;
  folder.write("d.bck", savesetWith({textItem(backup::SSNAME, "D"), runaway}));
  expectRun(runBckinfo(folder, {"d.bck"}), kBanner + namedSummary("D"), "", 0);
}

}  // namespace
}  // namespace bckinfo::testing
