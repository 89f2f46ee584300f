// The block walk, the file list and the check over whole savesets from the
// builder, read from memory, from a file at offsets and from a pipe; and
// the damaged copies the check must tell apart.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "saveset/block_walk.h"
#include "saveset/checksums.h"
#include "saveset/check.h"
#include "saveset/file_list.h"
#include "bytes/buffered.h"
#include "saveset/input.h"
#include "saveset_builder.h"
#include "tape/tape.h"
#include "tape_builder.h"

namespace bckinfo::testing {
namespace {

using saveset::BlockProblem;
using saveset::BlockWalk;
using saveset::CheckResult;

struct Walked {
  std::vector<ManifestEntry> files;  // name, blocks used, allocated, bytes, directory
  std::vector<bool> complete;
  CheckResult check;
  std::uint64_t bytesRead = 0;
};

Walked walk(bytes::Source& source, BlockWalk::Reading reading, std::uint16_t groupSize) {
  Walked out;
  BlockWalk blocks(source, reading);
  saveset::FileList files;
  saveset::SavesetCheck check(groupSize);
  auto keep = [&](const saveset::FileEntry* e) {
    if (e == nullptr) return;
    out.files.push_back({e->name ? std::string(e->name->begin(), e->name->end()) : std::string(), e->blocksUsed,
                         e->blocksAllocated.value_or(0), e->bytes.value_or(0), "", e->directory});
    out.complete.push_back(e->complete());
  };
  while (const saveset::WalkedBlock* block = blocks.next()) {
    check.take(*block, blocks.crcs());
    files.block(*block);
    for (const saveset::WalkedRecord& r : block->records) keep(files.take(r));
  }
  keep(files.finish());
  out.check = check.finish();
  out.bytesRead = source.taken();
  return out;
}

Walked walkMemory(const ByteVector& bytes, std::uint16_t group, BlockWalk::Reading reading = BlockWalk::Reading::Whole) {
  bytes::Memory source{saveset::Bytes(bytes)};
  return walk(source, reading, group);
}

int memoryFile(const ByteVector& bytes) {
  const int fd = memfd_create("walk", 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return fd;
}

Walked walkFile(const ByteVector& bytes, std::uint16_t group, BlockWalk::Reading reading) {
  const int fd = memoryFile(bytes);
  bytes::Buffered source;
  source.openFile(fd);
  Walked out = walk(source, reading, group);
  close(fd);
  return out;
}

// Through a pipe, the first prefix bytes taken already (as the summary's
// Input takes them).
Walked walkPipe(const ByteVector& bytes, std::uint16_t group, std::size_t prefix) {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  std::thread writer([&] {
    std::size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t n = write(ends[1], bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 5000));
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    close(ends[1]);
  });
  // The prefix comes through the pipe too, read before the walk.
  bytes::DescriptorPull pipeEnd(ends[0]);
  bytes::Buffered source;
  source.openStream(pipeEnd);
  EXPECT_EQ(source.at(0, prefix).size(), std::min(prefix, bytes.size()));
  Walked out = walk(source, BlockWalk::Reading::Whole, group);
  writer.join();
  close(ends[0]);
  return out;
}

std::vector<FileSpec> someFiles() {
  std::vector<FileSpec> files;
  FileSpec dir{.name = "[000000]DATA.DIR;1", .fid = {4, 4, 0}, .did = {4, 4, 0}, .usedBlocks = 1, .directory = true};
  dir.organisationAndFormat = 0x01;
  files.push_back(dir);
  files.push_back({.name = "[DATA]EMPTY.TXT;1", .fid = {20, 1, 0}, .usedBlocks = 0});
  files.push_back({.name = "[DATA]SMALL.TXT;3", .fid = {21, 2, 0}, .usedBlocks = 3, .firstFreeByte = 100});
  files.push_back({.name = "[DATA]BIG.DAT;1", .fid = {70000, 1, 0}, .usedBlocks = 150, .allocated = 153});
  files.push_back({.name = "[DATA.SUB]ODD.LIS;12", .fid = {22, 5, 0}, .usedBlocks = 17, .firstFreeByte = 511,
                   .extraItems = {u32Item(0x77, 5)}});
  return files;
}

void expectListing(const Walked& got, const WholeSaveset& built) {
  ASSERT_EQ(got.files.size(), built.manifest.size());
  for (std::size_t i = 0; i < got.files.size(); ++i) {
    EXPECT_EQ(got.files[i].name, built.manifest[i].name);
    EXPECT_EQ(got.files[i].blocksUsed, built.manifest[i].blocksUsed) << built.manifest[i].name;
    EXPECT_EQ(got.files[i].allocated, built.manifest[i].allocated) << built.manifest[i].name;
    EXPECT_EQ(got.files[i].bytes, built.manifest[i].bytes) << built.manifest[i].name;
    EXPECT_EQ(got.files[i].directory, built.manifest[i].directory) << built.manifest[i].name;
    EXPECT_TRUE(got.complete[i]) << built.manifest[i].name;
  }
}

TEST(BlockWalk, IntactSavesetsOfEveryShapeFromEverySource) {
  for (std::uint32_t blockSize : {8192u, 32256u}) {
    for (std::uint16_t group : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{3}, std::uint16_t{10}}) {
      for (bool crcs : {true, false}) {
        SCOPED_TRACE(std::to_string(blockSize) + " group " + std::to_string(group) + (crcs ? " crcs" : " no crcs"));
        const WholeSaveset built = wholeSaveset({.blockSize = blockSize, .groupSize = group, .crcs = crcs, .files = someFiles()});
        const std::vector<Walked> ways = {walkMemory(built.bytes, group),
                                          walkFile(built.bytes, group, BlockWalk::Reading::Whole),
                                          walkFile(built.bytes, group, BlockWalk::Reading::Headers),
                                          walkPipe(built.bytes, group, 2048), walkPipe(built.bytes, group, 0)};
        for (const Walked& got : ways) {
          expectListing(got, built);
          EXPECT_EQ(got.check.verdict, CheckResult::Verdict::Intact);
          EXPECT_EQ(got.check.dataBlocks, built.dataBlocks);
          EXPECT_EQ(got.check.redundancyBlocks, built.redundancyBlocks);
          EXPECT_EQ(got.check.crcs, crcs);
          EXPECT_TRUE(got.check.faults.empty());
        }
        EXPECT_TRUE(ways[2].check.crcsRead == false);
        EXPECT_TRUE(ways[1].check.crcsRead);
      }
    }
  }
}

TEST(BlockWalk, ReadingHeadersTakesFewBytesOfAFile) {
  std::vector<FileSpec> files;
  for (int i = 0; i < 20; ++i) files.push_back({.name = "[BIG]F" + std::to_string(i) + ".DAT;1", .usedBlocks = 400});
  const WholeSaveset built = wholeSaveset({.blockSize = 32256, .groupSize = 10, .files = files});
  const Walked got = walkFile(built.bytes, 10, BlockWalk::Reading::Headers);
  expectListing(got, built);
  EXPECT_LT(got.bytesRead * 20, built.bytes.size());
}

// A file large enough to be read ahead in chunks by threads that compute
// the checksums: the same verdicts as computed in turn, bad blocks at a
// chunk's start, inside it and at the file's last, short chunk.
TEST(BlockWalk, ReadAheadInChunksGivesTheSameVerdicts) {
  std::vector<FileSpec> files;
  for (int i = 0; i < 20; ++i) files.push_back({.name = "[BIG]F" + std::to_string(i) + ".DAT;1", .usedBlocks = 400});
  const WholeSaveset built = wholeSaveset({.blockSize = 32256, .groupSize = 10, .files = files});
  const Walked whole = walkFile(built.bytes, 10, BlockWalk::Reading::Whole);
  expectListing(whole, built);
  EXPECT_EQ(whole.check.verdict, CheckResult::Verdict::Intact);
  EXPECT_EQ(whole.check.dataBlocks, built.dataBlocks);
  ByteVector damaged = built.bytes;
  for (std::size_t block : {std::size_t{8}, std::size_t{13}, built.blocks.size() - 2}) damaged[block * 32256 + 1000] ^= 1;
  damaged[17 * 32256 + 100] ^= 1;  // a header checksum
  damaged.resize(damaged.size() - 5000);
  for (const Walked& got : {walkFile(damaged, 10, BlockWalk::Reading::Whole), walkMemory(damaged, 10)}) {
    EXPECT_EQ(got.check.verdict, CheckResult::Verdict::Cut);
    ASSERT_EQ(got.check.faults.size(), 4u);
    EXPECT_EQ(got.check.faults[0].block, 9u);
    EXPECT_EQ(got.check.faults[1].block, 14u);
    EXPECT_EQ(got.check.faults[2].what, BlockProblem::HeaderChecksum);
    EXPECT_EQ(got.check.faults[3].block, built.blocks.size() - 1);
    EXPECT_EQ(got.check.faults[3].what, BlockProblem::Crc);
  }
}

// Every block verifies and a group's XOR is not its redundancy block, or
// blocks that are none of the group lie among its own: the XOR summed
// ahead by the threads reading a file gives the verdicts the blocks
// XORed in turn give.
TEST(BlockWalk, ParitySummedAheadGivesTheSameVerdicts) {
  constexpr std::size_t kBlock = 32256;
  std::vector<FileSpec> files;
  for (int i = 0; i < 10; ++i) files.push_back({.name = "[BIG]F" + std::to_string(i) + ".DAT;1", .usedBlocks = 400});
  const WholeSaveset built = wholeSaveset({.blockSize = kBlock, .groupSize = 10, .files = files});
  const auto block = [&](std::size_t i) {
    const auto at = built.bytes.begin() + static_cast<std::ptrdiff_t>(i * kBlock);
    return ByteVector(at, at + static_cast<std::ptrdiff_t>(kBlock));
  };
  // A byte of data block i changed, the block sealed again: it verifies, its group does not.
  const auto changed = [&](ByteVector bytes, std::size_t i) {
    bytes[i * kBlock + 3000] ^= 0x40;
    sealBlock(bytes, i * kBlock, kBlock, true);
    return bytes;
  };
  // Block i again after it, or a copy of block from after block i.
  const auto inserted = [&](ByteVector bytes, std::size_t i, std::size_t from) {
    const ByteVector copy = block(from);
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>((i + 1) * kBlock), copy.begin(), copy.end());
    return bytes;
  };
  ByteVector badHeader = changed(built.bytes, 25);
  badHeader[21 * kBlock + 100] ^= 1;  // the redundancy block before that group: placed by its place
  struct Case {
    std::string name;
    ByteVector bytes;
    std::size_t parityFaults;
  };
  const std::vector<Case> cases = {
      {"first group", changed(built.bytes, 2), 1},
      {"a group over two chunks", changed(built.bytes, 30), 1},
      {"two groups", changed(changed(built.bytes, 12), 60), 2},
      {"a data block read twice", inserted(built.bytes, 25, 25), 0},
      {"read twice in a group that does not hold", inserted(changed(built.bytes, 40), 41, 41), 1},
      {"a redundancy block read twice", inserted(built.bytes, 32, 32), 0},
      {"a block out of its place", inserted(built.bytes, 47, 5), 0},
      {"after a redundancy block with a bad header", badHeader, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Walked ahead = walkFile(c.bytes, 10, BlockWalk::Reading::Whole);
    const Walked inTurn = walkMemory(c.bytes, 10);
    EXPECT_EQ(ahead.check.verdict, inTurn.check.verdict);
    EXPECT_EQ(ahead.check.badBlocks, inTurn.check.badBlocks);
    std::size_t parity = 0;
    ASSERT_EQ(ahead.check.faults.size(), inTurn.check.faults.size());
    for (std::size_t i = 0; i < ahead.check.faults.size(); ++i) {
      const saveset::CheckFault& a = ahead.check.faults[i];
      const saveset::CheckFault& b = inTurn.check.faults[i];
      EXPECT_EQ(std::tie(a.block, a.offset, a.what, a.restorable, a.firstBlock, a.lastBlock),
                std::tie(b.block, b.offset, b.what, b.restorable, b.firstBlock, b.lastBlock));
      parity += a.what == BlockProblem::Parity;
    }
    EXPECT_EQ(parity, c.parityFaults);
  }
}

// Everything a walk of block starts gives of each block (what the listing
// and the damage messages are made of), one line a block.
std::vector<std::string> blocksWalked(const ByteVector& bytes, bytes::Buffered::HeadsAhead heads) {
  const int fd = memoryFile(bytes);
  bytes::Buffered source;
  source.readHeadsAhead(heads);
  source.openFile(fd);
  std::vector<std::string> lines;
  BlockWalk blocks(source, BlockWalk::Reading::Headers);
  while (const saveset::WalkedBlock* b = blocks.next()) {
    std::string line = std::to_string(b->offset) + " " + std::to_string(b->position) + " " + std::to_string(b->present) +
                       " problem " + std::to_string(static_cast<int>(b->problem)) + "@" + std::to_string(b->problemAt) +
                       " checksum " + std::to_string(b->checksumGood) + " crc " + std::to_string(static_cast<int>(b->crc));
    if (b->header) line += " number " + std::to_string(b->header->NUMBER) + " size " + std::to_string(b->header->BLOCKSIZE);
    for (const saveset::WalkedRecord& r : b->records) {
      line += " [" + std::to_string(r.header.RTYPE) + " " + std::to_string(r.header.RSIZE) + " @" + std::to_string(r.offset) +
              " " + std::string(r.data.begin(), r.data.end()) + "]";
    }
    line += " trailing " + std::to_string(b->trailingBytes) + " " + std::to_string(b->trailingMore) + " " +
            std::to_string(b->trailingExamined) + " " + std::to_string(b->padByte.value_or(0x100));
    lines.push_back(line);
  }
  lines.push_back("error " + std::to_string(source.error()));
  close(fd);
  return lines;
}

// The starts of the blocks read ahead on threads give the walk every
// block, record and fault that reading them in turn gives: whole savesets
// of several block sizes, damaged blocks, a block of another size, a file
// cut inside a block and after one, bytes after the saveset's end.
TEST(BlockWalk, StartsReadAheadGiveWhatReadingThemInTurnGives) {
  std::vector<FileSpec> files;
  for (int i = 0; i < 20; ++i) files.push_back({.name = "[BIG]F" + std::to_string(i) + ".DAT;1", .usedBlocks = 400});
  files.push_back({.name = "[BIG]SMALL.TXT;1", .usedBlocks = 1, .firstFreeByte = 10});
  const WholeSaveset big = wholeSaveset({.blockSize = 32256, .groupSize = 10, .files = files});
  const WholeSaveset small = wholeSaveset({.blockSize = 2048, .groupSize = 4, .crcs = false, .files = files});
  const WholeSaveset odd = wholeSaveset({.blockSize = 8704, .groupSize = 0, .files = files});
  constexpr std::size_t kBlock = 32256;
  ByteVector damaged = big.bytes;
  damaged[17 * kBlock + 100] ^= 1;  // a header checksum
  damaged[40 * kBlock + 3000] ^= 1;  // data: no matter to headers
  damaged[70 * kBlock + kBlock - 5] ^= 1;  // where the last record header of a block may lie
  damaged[71 * kBlock + 258] ^= 0x7f;      // a record header: its size runs over
  ByteVector otherSize = big.bytes;
  otherSize[30 * kBlock + 12] ^= 0x04;  // BLOCKSIZE
  sealBlock(otherSize, 30 * kBlock, kBlock, true);
  ByteVector cutInside = big.bytes;
  cutInside.resize(cutInside.size() - 5000);
  ByteVector cutAfter = big.bytes;
  cutAfter.resize(cutAfter.size() - 3 * kBlock);
  ByteVector padded = big.bytes;
  padded.resize(padded.size() + 100000, 0);
  ByteVector garbage = big.bytes;
  for (std::size_t i = 0; i < 3 * kBlock; ++i) garbage.push_back(static_cast<std::uint8_t>(i * 13));
  struct Case {
    std::string name;
    const ByteVector& bytes;
  };
  for (const Case& c : {Case{"whole", big.bytes}, Case{"2048-byte blocks", small.bytes}, Case{"8704-byte blocks", odd.bytes},
                        Case{"damaged", damaged}, Case{"a block of another size", otherSize},
                        Case{"cut inside a block", cutInside}, Case{"cut after a block", cutAfter},
                        Case{"padded", padded}, Case{"bytes after the end", garbage}}) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> inTurn = blocksWalked(c.bytes, {0, 0});
    for (const std::size_t threads : {1u, 4u}) {
      EXPECT_EQ(blocksWalked(c.bytes, {threads, 0}), inTurn) << threads;
    }
  }
}

// The builder's own checksums against the program's: the same rules apart.
TEST(BlockWalk, TheBuildersChecksumsAreTheProgramsToo) {
  const WholeSaveset built = wholeSaveset({.blockSize = 8192, .groupSize = 2, .files = someFiles()});
  for (const BuiltBlock& b : built.blocks) {
    const saveset::Bytes block(built.bytes.data() + b.offset, 8192);
    EXPECT_EQ(saveset::blockCrc(block), saveset::le32(block.subspan<36, 4>()));
    EXPECT_EQ(saveset::headerChecksum(block), saveset::le16(block.subspan<254, 2>()));
  }
}

// A tape's data file is a framed source: each record one block, whatever
// its length, at the offset where the records before it end; the event
// after the last record is kept for the tape's reader.
TEST(BlockWalk, EachRecordOfADataFileIsOneBlock) {
  constexpr std::size_t kSize = 8192;
  const WholeSaveset built = wholeSaveset({.blockSize = kSize, .groupSize = 0, .files = someFiles()});
  const auto blockOf = [&](std::size_t n) {
    return ByteVector(built.bytes.begin() + static_cast<std::ptrdiff_t>(n * kSize),
                      built.bytes.begin() + static_cast<std::ptrdiff_t>((n + 1) * kSize));
  };
  ASSERT_GE(built.blocks.size(), 6u);
  const auto walkTape = [&](const ByteVector& image, const auto& each) {
    bytes::Memory source{saveset::Bytes(image)};
    tape::TapeWalk tapeWalk(source);
    tapeWalk.readEveryRecord();
    std::optional<tape::TapeEvent> first = tapeWalk.next();
    ASSERT_TRUE(first && first->kind == tape::TapeEvent::Kind::DataFile);
    int steps = 0;
    tape::DataFileRecords records(tapeWalk, first->file.firstRecord, [&] { ++steps; });
    Walked got = walk(records, BlockWalk::Reading::Whole, 0);
    const std::optional<tape::TapeEvent> after = records.after();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->kind, tape::TapeEvent::Kind::TapeMark);
    EXPECT_GT(steps, 0);
    each(got);
  };
  walkTape(unlabelledTape({{"A", built.bytes, kSize}}), [&](const Walked& got) {
    expectListing(got, built);
    EXPECT_EQ(got.check.verdict, CheckResult::Verdict::Intact);
    EXPECT_EQ(got.check.dataBlocks, built.dataBlocks);
  });
  // Block 3 cut to 1000 bytes, an empty record after block 4, block 5 twice.
  ByteVector cut = blockOf(2);
  cut.resize(1000);
  TapeBuilder tape;
  tape.record(blockOf(0)).record(blockOf(1)).record(cut);
  tape.record(blockOf(3)).record({}, 0x80000000).record(blockOf(4)).record(blockOf(4));
  for (std::size_t n = 5; n < built.blocks.size(); ++n) tape.record(blockOf(n));
  tape.mark().mark();
  bytes::Memory image{saveset::Bytes(tape.bytes)};
  tape::TapeWalk tapeWalk(image);
  tapeWalk.readEveryRecord();
  const std::optional<tape::TapeEvent> first = tapeWalk.next();
  ASSERT_TRUE(first && first->kind == tape::TapeEvent::Kind::DataFile);
  tape::DataFileRecords records(tapeWalk, first->file.firstRecord);
  BlockWalk blocks(records, BlockWalk::Reading::Headers);
  std::vector<std::tuple<std::uint64_t, std::size_t, BlockProblem>> got;
  while (const saveset::WalkedBlock* block = blocks.next()) got.emplace_back(block->offset, block->present, block->problem);
  ASSERT_EQ(got.size(), built.blocks.size() + 2);
  EXPECT_EQ(got[2], std::make_tuple(std::uint64_t{2 * kSize}, std::size_t{1000}, BlockProblem::Cut));
  EXPECT_EQ(got[3], std::make_tuple(std::uint64_t{2 * kSize + 1000}, kSize, BlockProblem::None));
  EXPECT_EQ(got[4], std::make_tuple(std::uint64_t{3 * kSize + 1000}, std::size_t{0}, BlockProblem::Cut));
  EXPECT_EQ(got[6], std::make_tuple(std::uint64_t{4 * kSize + 1000}, kSize, BlockProblem::Repeated));
  EXPECT_EQ(std::get<2>(got.back()), BlockProblem::None);
  EXPECT_EQ(records.after()->kind, tape::TapeEvent::Kind::TapeMark);
}

}  // namespace
}  // namespace bckinfo::testing
