// Writes savesets made by the project's builder into a folder:
//   bckinfo_make_samples DIR               the shipped samples
//   bckinfo_make_samples --fuzz-seeds DIR  the fuzzer's seed corpus
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sample_savesets.h"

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

bool writeAll(const std::string& folder, const std::vector<Sample>& samples) {
  for (const Sample& sample : samples) {
    const std::string path = folder + "/" + sample.fileName;
    const ByteVector bytes = saveset(sample.spec);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
      std::perror(path.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 2) {
    return writeAll(argv[1], shippedSamples()) ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--fuzz-seeds") == 0) {
    return writeAll(argv[2], fuzzSeeds()) ? 0 : 1;
  }
  std::fprintf(stderr, "usage: %s [--fuzz-seeds] DIR\n", argv[0]);
  return 2;
}
