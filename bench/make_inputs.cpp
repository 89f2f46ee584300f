// Writes the benchmark's savesets, made by the project's saveset builder:
//   bckinfo_bench_inputs DIR COUNT
// DIR/many/NNNNN.bck: COUNT savesets of one realistic 32,256-byte block
// each, plain and image saves in turn; DIR/small.bck (32 KiB) and
// DIR/huge.bck (the same bytes, then a hole up to 4 GiB).
//   bckinfo_bench_inputs --tapes DIR MIB
// DIR/tape.tap: a labelled SIMH tape image of about MIB MiB holding ten
// savesets in 9,216-byte blocks; DIR/tape-short.tap: the same with one
// shorter record in the middle of each saveset; DIR/tape-plain.tap: the
// same savesets in 32,256-byte blocks with no labels, which the program
// walks record by record;
// DIR/tape-alternating.tap: a labelled tape whose one data file holds
// records of 2 and 4 bytes in turn, MIB * 86,000 bytes of them, made to
// defeat any search for where the file ends.
//   bckinfo_bench_inputs --containers DIR COUNT MIB
// DIR/members/NNN.BCK: COUNT savesets of about MIB MiB each, a summary
// block and then blocks of text-like data, for archives of them.
//   bckinfo_bench_inputs --heavy DIR
// DIR/heavy.bck: a saveset whose two records are 65,535 bytes of small
// items of unknown types; DIR/heavy.tap: a tape image of 100 of them.
//   bckinfo_bench_inputs --whole DIR MIB COUNT
// DIR/whole.bck: a whole saveset of about MIB MiB in 32,256-byte blocks,
// files of 1,000 blocks each, with its redundancy blocks and checksums;
// DIR/whole-bad.bck: the same with one bit of a data block in its middle
// flipped, which that block's group restores; DIR/wholes/NNNNN.bck: COUNT
// small whole savesets of two blocks; DIR/whole-tape.tap: a labelled SIMH
// tape image of about MIB MiB holding ten whole savesets of such files
// (SET0.BCK to SET9.BCK) in 32,256-byte blocks.
//   bckinfo_bench_inputs --unix2dos DIR
// DIR/unix2dos.bck: a text tool's unix2dos copy of DIR/unix2dos-before.bck,
// a whole saveset of about 480 KB in 32,256-byte blocks of lines of text
// ending in LF, with 3 CR LF pairs of its own in each block.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "heavy_inputs.h"
#include "sample_savesets.h"
#include "tape_builder.h"
#include "transfers.h"

namespace {

bool writeFile(const std::string& path, const bckinfo::testing::ByteVector& bytes, off_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  bool ok = fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
            ftruncate(fd, size) == 0;
  if (fd >= 0) close(fd);
  if (!ok) std::perror(path.c_str());
  return ok;
}

// Streams a tape image to a file, a record at a time.
struct TapeFile {
  std::FILE* out;
  void bytes(const bckinfo::testing::ByteVector& b) { std::fwrite(b.data(), 1, b.size(), out); }
  void word(std::uint32_t w) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                               static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24)};
    std::fwrite(b, 1, 4, out);
  }
  void record(const bckinfo::testing::ByteVector& data) {
    word(static_cast<std::uint32_t>(data.size()));
    bytes(data);
    if (data.size() % 2 == 1) std::fputc(0, out);
    word(static_cast<std::uint32_t>(data.size()));
  }
  void label(std::string text) {
    text.resize(80, ' ');
    record(bckinfo::testing::ByteVector(text.begin(), text.end()));
  }
};

bool writeTape(const std::string& path, std::size_t mib, bool shorter, bool labelled = true,
               std::size_t blockSize = 9216) {
  using namespace bckinfo::testing;
  const std::size_t records = mib * 1048576 / 10 / (blockSize + 8);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  TapeFile tape{out};
  if (labelled) tape.label(vol1Label("BENCH1", "BENCH"));
  auto samples = shippedSamples();
  const ByteVector filler(blockSize, 0x5a);
  const ByteVector shortBlock(4000, 0x5a);
  for (int set = 1; set <= 10; ++set) {
    SavesetSpec spec = samples[static_cast<std::size_t>(set) % samples.size()].spec;
    spec.fileSize = blockSize;
    const std::string name = "SET" + std::to_string(set) + ".BCK";
    const long blocks = static_cast<long>(records);
    if (labelled) {
      tape.label(hdr1Label(name, set));
      tape.label(hdr2Label(blockSize));
      tape.word(0);
    }
    tape.record(saveset(spec));
    for (std::size_t i = 1; i < records; ++i) {
      tape.record(shorter && i == records / 2 ? shortBlock : filler);
    }
    tape.word(0);
    if (labelled) {
      tape.label(hdr1Label(name, set, "EOF1", blocks));
      tape.label(hdr2Label(blockSize, "EOF2"));
      tape.word(0);
    }
  }
  tape.word(0);
  const bool ok = std::fclose(out) == 0;
  if (!ok) std::perror(path.c_str());
  return ok;
}

bool writeAlternatingTape(const std::string& path, std::size_t bytes) {
  using namespace bckinfo::testing;
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  TapeFile tape{out};
  tape.label(vol1Label("BENCH2", "BENCH"));
  tape.label(hdr1Label("ALTERNATING", 1));
  tape.label(hdr2Label(4));
  tape.word(0);
  const ByteVector two(2, 0x5a), four(4, 0x5a);
  const std::size_t pairs = bytes / 22;  // 10 and 12 bytes a pair
  for (std::size_t i = 0; i < pairs; ++i) {
    tape.record(two);
    tape.record(four);
  }
  tape.word(0);
  tape.label(hdr1Label("ALTERNATING", 1, "EOF1", static_cast<long>(2 * pairs)));
  tape.label(hdr2Label(4, "EOF2"));
  tape.word(0);
  tape.word(0);
  const bool ok = std::fclose(out) == 0;
  if (!ok) std::perror(path.c_str());
  return ok;
}

// A saveset of blocks 32,256-byte blocks: the summary block, then lines of
// text that compress as files do.
bool writeMember(const std::string& path, const bckinfo::testing::ByteVector& first, std::size_t blocks, int seed) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  std::fwrite(first.data(), 1, first.size(), out);
  std::string block;
  std::uint32_t state = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
  for (std::size_t b = 1; b < blocks; ++b) {
    block.clear();
    while (block.size() < 32256) {
      state = state * 1103515245u + 12345u;
      char line[96];
      std::snprintf(line, sizeof line, "%08zu %05u DKA0:[PROJECTS.SRC]MODULE_%03u.C;%u  status %u\n", b,
                    state >> 17 & 0x3fff, state >> 8 & 0xff, state >> 4 & 0xf, state & 0xf);
      block += line;
    }
    std::fwrite(block.data(), 1, 32256, out);
  }
  const bool ok = std::fclose(out) == 0;
  if (!ok) std::perror(path.c_str());
  return ok;
}

}  // namespace

bool writeWhole(const std::string& dir, std::size_t mib, int count) {
  using namespace bckinfo::testing;
  WholeSavesetSpec big{.name = "BIG.BCK", .blockSize = 32256, .groupSize = 10};
  // A file of 1,000 blocks takes about 570,000 bytes of saveset, redundancy blocks included.
  const std::size_t files = mib * 1048576 / 570000;
  for (std::size_t i = 0; i < files; ++i) {
    big.files.push_back({.name = "[BENCH.DATA]FILE" + std::to_string(i) + ".DAT;1",
                         .fid = {static_cast<std::uint32_t>(100 + i), 1, 0}, .usedBlocks = 1000});
  }
  {
    WholeSaveset built = wholeSaveset(big);
    if (!writeFile(dir + "/whole.bck", built.bytes, static_cast<off_t>(built.bytes.size()))) return false;
    // A data block's byte well inside it: past its header, before its end.
    std::size_t middle = built.blocks.size() / 2;
    while (built.blocks[middle].redundancy) ++middle;
    built.bytes[built.blocks[middle].offset + 5000] ^= 0x10;
    if (!writeFile(dir + "/whole-bad.bck", built.bytes, static_cast<off_t>(built.bytes.size()))) return false;
  }
  {
    std::vector<TapeSaveset> savesets;
    for (int n = 0; n < 10; ++n) {
      WholeSavesetSpec set{.name = "SET" + std::to_string(n) + ".BCK", .blockSize = 32256, .groupSize = 10};
      for (std::size_t i = 0; i < files / 10; ++i) {
        set.files.push_back({.name = "[BENCH.DATA]FILE" + std::to_string(i) + ".DAT;1",
                             .fid = {static_cast<std::uint32_t>(100 + i), 1, 0}, .usedBlocks = 1000});
      }
      savesets.push_back({set.name, wholeSaveset(set).bytes, 32256});
    }
    const ByteVector tape = labelledTape("BENCH", savesets);
    if (!writeFile(dir + "/whole-tape.tap", tape, static_cast<off_t>(tape.size()))) return false;
  }
  WholeSavesetSpec small{.name = "SMALL.BCK", .blockSize = 8192, .groupSize = 10,
                         .files = {{.name = "[SMALL]A.TXT;1", .usedBlocks = 4, .firstFreeByte = 100},
                                   {.name = "[SMALL]B.TXT;1", .fid = {2, 1, 0}, .usedBlocks = 6}}};
  const ByteVector bytes = wholeSaveset(small).bytes;
  mkdir((dir + "/wholes").c_str(), 0755);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/wholes/%05d.bck", i);
    if (!writeFile(dir + name, bytes, static_cast<off_t>(bytes.size()))) return false;
  }
  return true;
}

int main(int argc, char* argv[]) {
  if (argc == 5 && std::string(argv[1]) == "--containers") {
    const std::string dir = std::string(argv[2]) + "/members";
    const int count = std::atoi(argv[3]);
    const std::size_t blocks = static_cast<std::size_t>(std::atol(argv[4])) * 1048576 / 32256;
    mkdir(dir.c_str(), 0755);
    auto samples = bckinfo::testing::shippedSamples();
    for (int i = 0; i < count; ++i) {
      auto spec = samples[static_cast<std::size_t>(i) % samples.size()].spec;
      spec.fileSize = 32256;
      char name[32];
      std::snprintf(name, sizeof name, "/%03d.BCK", i);
      if (!writeMember(dir + name, bckinfo::testing::saveset(spec), blocks, i)) return 1;
    }
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--unix2dos") {
    using namespace bckinfo::testing;
    const ByteVector before =
        savesetWithOwnPairs({.blockSize = 32256, .dataBlocks = 12, .ownPairs = 3, .lineLength = 72}).bytes;
    const ByteVector copy = bareLfToCrLf(before);
    const std::string dir = argv[2];
    return writeFile(dir + "/unix2dos-before.bck", before, static_cast<off_t>(before.size())) &&
                   writeFile(dir + "/unix2dos.bck", copy, static_cast<off_t>(copy.size()))
               ? 0
               : 1;
  }
  if (argc == 5 && std::string(argv[1]) == "--whole") {
    return writeWhole(argv[2], static_cast<std::size_t>(std::atol(argv[3])), std::atoi(argv[4])) ? 0 : 1;
  }
  if (argc == 4 && std::string(argv[1]) == "--tapes") {
    const std::string dir = argv[2];
    const std::size_t mib = static_cast<std::size_t>(std::atol(argv[3]));
    return writeTape(dir + "/tape.tap", mib, false) && writeTape(dir + "/tape-short.tap", mib, true) &&
                   writeTape(dir + "/tape-plain.tap", mib, false, false, 32256) &&
                   writeAlternatingTape(dir + "/tape-alternating.tap", mib * 86000)
               ? 0
               : 1;
  }
  if (argc == 3 && std::string(argv[1]) == "--heavy") {
    const std::string dir = argv[2];
    const auto heavy = bckinfo::testing::heavyItemsSaveset();
    const auto tape = bckinfo::testing::heavyItemsTape(100);
    return writeFile(dir + "/heavy.bck", heavy, static_cast<off_t>(heavy.size())) &&
                   writeFile(dir + "/heavy.tap", tape, static_cast<off_t>(tape.size()))
               ? 0
               : 1;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DIR COUNT\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const int count = std::atoi(argv[2]);
  auto samples = bckinfo::testing::shippedSamples();
  std::vector<bckinfo::testing::ByteVector> blocks;
  for (auto& sample : samples) {
    sample.spec.fileSize = 32256;
    blocks.push_back(bckinfo::testing::saveset(sample.spec));
  }
  mkdir((dir + "/many").c_str(), 0755);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/many/%05d.bck", i);
    const auto& block = blocks[static_cast<std::size_t>(i) % blocks.size()];
    if (!writeFile(dir + name, block, static_cast<off_t>(block.size()))) return 1;
  }
  const auto& image = blocks[1];  // an image save: three records read
  if (!writeFile(dir + "/small.bck", image, 32768) ||
      !writeFile(dir + "/huge.bck", image, off_t{4} << 30)) {
    return 1;
  }
  return 0;
}
