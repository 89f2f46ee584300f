// Writes savesets made by the project's builder into a folder:
//   bckinfo_make_samples DIR               the shipped samples and tape image, whole
//   bckinfo_make_samples --fuzz-seeds DIR  the fuzzer's seed corpus
//   bckinfo_make_samples --hostile DIR     savesets with hostile texts, damaged ones, tape images,
//                                          copies damaged by transfers
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sample_savesets.h"
#include "tape_builder.h"
#include "transfers.h"

namespace {

using namespace bckinfo::testing;

// Small savesets that reach every branch of the reader: each record type,
// both structure levels, a first record inside and beyond the block header,
// items of every type, a type-0 item, items that run past their record.
std::vector<Sample> fuzzSeeds() {
  std::vector<Sample> seeds = shippedSamples();
  RecordSpec everyBackupType{.items = {}};
  for (std::uint16_t type = 1; type <= 19; ++type) {
    everyBackupType.items.push_back(u64Item(type, 0x0102030405060708ULL));
  }
  everyBackupType.items.push_back(bytesItem(backup::CRYPDATKEY, {1, 2, 3}));
  everyBackupType.items.push_back(bytesItem(backup::CRYPAESDATKEY, {4}));
  everyBackupType.items.push_back(u16Item(300, 1));
  seeds.push_back({"every-backup-type.bck", {.records = {everyBackupType}}});

  RecordSpec damaged{.items = {textItem(backup::SSNAME, "D"), u16Item(backup::NVOLS, 2)}};
  Item runaway = textItem(backup::COMMAND, "CMD");
  runaway.size = 40;
  damaged.items.push_back(runaway);
  seeds.push_back({"damaged-item.bck", {.records = {damaged}}});

  seeds.push_back({"inside-header.bck",
                   {.header = {.SIZE = 200, .STRUCLEV = 0x0501},
                    .records = {{.items = {u16Item(backup::NVOLS, 1)}}, fullVolumeSummary()}}});
  seeds.push_back({"beyond-header.bck",
                   {.header = {.SIZE = 512, .FILENAME = "X.DAT;1", .filenameCount = 200},
                    .records = {{.items = {u16Item(backup::NVOLS, 0)}}, {.RTYPE = 2, .items = {endItem()}, .padding = 8}}}});
  seeds.push_back({"wrong-first-record.bck", {.records = {{.RTYPE = 2, .items = {textItem(21, "V")}}}}});
  seeds.push_back({"not-recognised.bck", {.header = {.STRUCLEV = 0x0102}}});
  return seeds;
}

// Texts a terminal or a JSON reader could trip on, and every way of coming
// up short.
std::vector<Sample> hostileSavesets() {
  std::vector<Sample> hostile;
  constexpr char kControls[] = "ESC\x1b[2J BEL\x07 NUL\0 CR\r LF\n DEL\x7f CSI\x9b";
  const std::string controls(kControls, sizeof kControls - 1);
  hostile.push_back({"controls.bck",
                     {.header = {.SSNAME = controls},
                      .records = {{.items = {textItem(backup::SSNAME, controls), textItem(backup::COMMAND, controls),
                                             textItem(backup::COMMENT, "\"quoted\" and \\back\\slashed")}}}}});
  hostile.push_back({"latin1.bck",
                     {.records = {{.items = {textItem(backup::USERNAME, "J\xd6RG \xa0\xff"),
                                             textItem(backup::NODENAME, "\xe9\xe8"), u16Item(backup::OPSYS, 0x1234),
                                             u64Item(backup::DATE, 0x8000000000000000ULL),
                                             u64Item(backup::BACKSIZE, 0xffffffffffffffffULL), u16Item(300, 1)}}}}});
  RecordSpec damaged{.items = {textItem(backup::SSNAME, "D"), u16Item(backup::NVOLS, 2)}};
  Item runaway = textItem(backup::COMMAND, "CMD");
  runaway.size = 40;
  damaged.items.push_back(runaway);
  hostile.push_back({"overrun.bck", {.records = {damaged}}});
  hostile.push_back({"no-data.bck", {.records = {{.rawData = ByteVector{}}}}});
  hostile.push_back({"no-volume-record.bck",
                     {.records = {{.items = {textItem(backup::SSNAME, "IMG"), u16Item(backup::NVOLS, 1)}}}}});
  hostile.push_back({"wrong-first-record.bck", {.records = {{.RTYPE = 2, .items = {textItem(21, "V")}}}}});
  // Texts blank-padded to their fixed widths, as OpenVMS writes them.
  hostile.push_back({"padded.bck",
                     {.records = {{.items = {textItem(backup::SSNAME, "PADDED.BCK"),
                                             textItem(backup::USERNAME, "SYSTEM      "),
                                             textItem(backup::SYSVER, "V7.3-2  "), textItem(backup::NODENAME, "ALPHA1  "),
                                             textItem(backup::COMMAND, "BACKUP/IMAGE DKA100: MKA500:PADDED.BCK  "),
                                             textItem(backup::VOLSETNAM, "USERSET     "), u16Item(backup::NVOLS, 2)}},
                                  {.RTYPE = 2,
                                   .items = {textItem(volume::VOLNAME, "USERS       "),
                                             textItem(volume::OWNERNAME, "SYSTEM      "),
                                             textItem(volume::FORMAT, "DECFILE11B  ")}}}}});
  hostile.push_back({"every-volume-type.bck",
                     {.records = {{.items = {u16Item(backup::NVOLS, 1)}}, fullVolumeSummary()}}});
  return hostile;
}

// The shipped tape image: two of the samples, whole, on a labelled tape, as
// BACKUP writes them, a record a block.
ByteVector sampleTape() {
  std::vector<TapeSaveset> savesets;
  for (const WholeSample& sample : wholeSamples()) {
    if (sample.fileName == "projects.bck" || sample.fileName == "disk-image.bck") {
      savesets.push_back({sample.spec.name, wholeSaveset(sample.spec).bytes, sample.spec.blockSize});
    }
  }
  return labelledTape("SITE1", savesets);
}

// Tape images: a labelled one, one cut short with a bad first block, one
// with no data file, and one whose labels hold a zero byte and miscount.
std::vector<std::pair<std::string, ByteVector>> tapeImages() {
  const ByteVector users = saveset(usersImageSaveSummary());
  const ByteVector data = saveset(vaxEncryptedSaveSummary());
  std::vector<std::pair<std::string, ByteVector>> images;
  images.push_back({"labelled.tap", labelledTape("SITE\xe9" "1", {{"USERS.BCK", users, 2048}, {"DATA.BCK", data, 2048}})});
  TapeBuilder cut{.form = TapeForm::E11};
  ByteVector firstBlock = users;
  firstBlock.resize(2048, 0);
  cut.record(firstBlock, 0x80000000u).mark();
  cut.record(ByteVector(99, 'x'));
  cut.bytes.resize(cut.bytes.size() - 10);
  images.push_back({"cut.tap", cut.bytes});
  // Labels and marks, no data file.
  TapeBuilder empty;
  empty.label(vol1Label("EMPTY1", "D%C OPERATOR")).mark().mark();
  images.push_back({"empty.tap", empty.bytes});
  // Labels that hold a zero byte, and an EOF1 that counts a block more
  // than its data file holds.
  TapeBuilder miscounted;
  miscounted.label(vol1Label(std::string("V\0HIDE", 6), "D%C OPERATOR"));
  miscounted.label(hdr1Label(std::string("DATA.BCK\0HIDDEN", 15), 1)).label(hdr2Label(2048)).mark();
  miscounted.blocks(data, 2048).mark();
  miscounted.label(hdr1Label("DATA.BCK", 1, "EOF1", static_cast<long>((data.size() + 2047) / 2048) + 1));
  miscounted.label(hdr2Label(2048, "EOF2")).mark().mark();
  images.push_back({"miscounted.tap", miscounted.bytes});
  return images;
}

// Copies of a small whole saveset as transfers damage them.
std::vector<std::pair<std::string, ByteVector>> transferredCopies() {
  const ByteVector moved = movedSaveset({.blockSize = 2048});
  const ByteVector withCrLf = movedSaveset({.blockSize = 2048, .crLfInData = true});
  return {{"transfer-lf-to-crlf.bck", lfToCrLf(withCrLf)},
          {"transfer-bare-lf.bck", bareLfToCrLf(withCrLf)},
          {"transfer-unix2dos.bck",
           bareLfToCrLf(savesetWithOwnPairs({.blockSize = 2048, .dataBlocks = 6, .ownPairs = 2}).bytes)},
          {"transfer-crlf-to-lf.bck", crLfToLf(withCrLf)},
          {"transfer-lf-no-crcs.bck", lfToCrLf(movedSaveset({.blockSize = 2048, .crcs = false}))},
          {"transfer-framed.bck", recordFramed(moved, 2048)},
          {"transfer-framed-odd.bck", recordFramed(movedSaveset({.blockSize = 2049}), 2049)},
          {"transfer-padded-zero.bck", padded(moved, 1536, 0)},
          {"transfer-padded-sub.bck", padded(moved, 300, 0x1a)},
          {"transfer-lf-to-crlf.tap", lfToCrLf(labelledTape("SITE1", {{"MOVED.BCK", moved, 2048}}))}};
}

bool writeBytes(const std::string& path, const ByteVector& bytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
    std::perror(path.c_str());
    return false;
  }
  return true;
}

bool writeAll(const std::string& folder, const std::vector<Sample>& samples) {
  for (const Sample& sample : samples) {
    if (!writeBytes(folder + "/" + sample.fileName, saveset(sample.spec))) return false;
  }
  return true;
}

// The shipped samples: whole savesets, the tape image of two of them, and
// the worked examples of -l, --check and transfer damage.
bool writeShipped(const std::string& folder) {
  for (const WholeSample& sample : wholeSamples()) {
    if (!writeBytes(folder + "/" + sample.fileName, wholeSaveset(sample.spec).bytes)) return false;
  }
  const ByteVector reports = wholeSaveset(reportsSaveset()).bytes;
  return writeBytes(folder + "/site1.tap", sampleTape()) && writeBytes(folder + "/reports.bck", reports) &&
         writeBytes(folder + "/reports-damaged.bck", damagedReportsSaveset()) &&
         writeBytes(folder + "/reports-cut.bck", cutReportsSaveset()) &&
         writeBytes(folder + "/reports-ascii.bck", lfToCrLf(reports));
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 2) {
    return writeShipped(argv[1]) ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--fuzz-seeds") == 0) {
    if (!writeAll(argv[2], fuzzSeeds())) return 1;
    if (!writeBytes(std::string(argv[2]) + "/whole.bck", wholeSaveset(reportsSaveset()).bytes) ||
        !writeBytes(std::string(argv[2]) + "/whole-damaged.bck", damagedReportsSaveset())) {
      return 1;
    }
    for (const auto& [name, bytes] : tapeImages()) {
      if (!writeBytes(std::string(argv[2]) + "/" + name, bytes)) return 1;
    }
    for (const auto& [name, bytes] : transferredCopies()) {
      if (!writeBytes(std::string(argv[2]) + "/" + name, bytes)) return 1;
    }
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--hostile") == 0) {
    std::vector<Sample> files = hostileSavesets();
    if (!writeAll(argv[2], files)) return 1;
    for (const auto& [name, bytes] : tapeImages()) {
      if (!writeBytes(std::string(argv[2]) + "/" + name, bytes)) return 1;
    }
    for (const auto& [name, bytes] : transferredCopies()) {
      if (!writeBytes(std::string(argv[2]) + "/" + name, bytes)) return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: %s [--fuzz-seeds | --hostile] DIR\n", argv[0]);
  return 2;
}
