// The block starts read ahead on threads: each ask is served whole from
// what was read around one start, or not at all (the walk reads it
// itself), in order, to the end of the file, and never past a read that
// failed or would have waited for the disk.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bytes/heads.h"

namespace bckinfo::testing {
namespace {

using bytes::HeadReader;

constexpr std::size_t kStride = 4096;
constexpr std::size_t kBefore = 256;
constexpr std::size_t kAfter = 512;
constexpr std::uint64_t kBlocks = 300;  // whole blocks; a short one follows

std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// A file in memory: reads past its end give nothing; a read of a head
// where fault says so fails with the error it gives.
struct MemoryFile {
  std::vector<std::uint8_t> bytes;
  std::function<int(std::uint64_t block, bool onlyCached)> fault = [](std::uint64_t, bool) { return 0; };
  HeadReader::ReadAt reads() const {
    return [this](void* to, std::size_t count, std::uint64_t offset, bool onlyCached) -> std::ptrdiff_t {
      if (const int error = fault((offset + kBefore) / kStride, onlyCached)) {
        errno = error;
        return -1;
      }
      if (offset >= bytes.size()) return 0;
      const std::size_t n = std::min<std::size_t>(count, bytes.size() - offset);
      std::memcpy(to, bytes.data() + offset, n);
      return static_cast<std::ptrdiff_t>(n);
    };
  }
};

HeadReader::Layout layoutOf(std::uint64_t size) { return {0, size, kStride, kBefore, kAfter}; }

std::vector<std::uint8_t> copy(bytes::Bytes b) { return {b.begin(), b.end()}; }

std::optional<std::vector<std::uint8_t>> served(HeadReader& heads, std::uint64_t offset, std::size_t count) {
  const std::optional<bytes::Bytes> got = heads.at(offset, count);
  if (!got) return std::nullopt;
  return copy(*got);
}

std::vector<std::uint8_t> bytesOf(const std::vector<std::uint8_t>& file, std::uint64_t offset, std::size_t count) {
  return {file.begin() + static_cast<std::ptrdiff_t>(offset), file.begin() + static_cast<std::ptrdiff_t>(offset + count)};
}

// Every block's asks in turn, on one thread and on several, of a whole
// file and of one cut short of the size the walk was told.
TEST(HeadReader, ServesWhatLiesAroundEachStartInOrderToTheEnd) {
  constexpr std::uint64_t kSize = kBlocks * kStride + 300;
  struct Case {
    const char* name;
    std::uint64_t present;  // the bytes the file holds
    std::size_t threads;
  };
  for (const Case& c : {Case{"whole", kSize, 1}, Case{"whole, threads", kSize, 3},
                        Case{"cut", 250 * kStride + 100, 3}}) {
    SCOPED_TRACE(c.name);
    const MemoryFile file{counting(c.present)};
    HeadReader heads(layoutOf(kSize), 1, file.reads(), nullptr, c.threads);
    EXPECT_EQ(heads.threads(), c.threads);
    EXPECT_FALSE(heads.at(0, 16));  // block 1 (at 0) is not read ahead
    std::uint64_t expectRead = 0;
    for (std::uint64_t block = 1; block <= kBlocks + 1; ++block) {
      SCOPED_TRACE(block);
      const std::uint64_t start = block * kStride;
      // What was read around the start: up to the end of the file.
      const std::uint64_t from = start - kBefore;
      const std::uint64_t end = std::min<std::uint64_t>({start + kAfter, c.present, kSize});
      expectRead += end > from ? end - from : 0;
      struct Ask {
        std::uint64_t offset;
        std::size_t count;
      };
      for (const Ask ask : {Ask{from, kBefore}, Ask{start - 10, 20}, Ask{start, kAfter}, Ask{start + 100, 12},
                            Ask{start + kAfter - 12, 12}, Ask{start + kAfter - 12, 13}, Ask{start + 1000, 1}}) {
        SCOPED_TRACE(ask.offset - start);
        const bool within = ask.offset >= from && ask.offset + ask.count <= end && ask.offset + ask.count <= start + kAfter;
        if (within) {
          EXPECT_EQ(served(heads, ask.offset, ask.count), bytesOf(file.bytes, ask.offset, ask.count));
        } else {
          EXPECT_FALSE(heads.at(ask.offset, ask.count));
        }
      }
    }
    EXPECT_FALSE(heads.at((kBlocks + 2) * kStride, 1));  // past the end
    EXPECT_EQ(heads.bytesRead(), expectRead);
  }
}

// Ahead by more slots than are held, and back: what was passed is given
// back (the walk reads it itself), what is ahead still comes.
TEST(HeadReader, MovingOnGivesBackWhatWasPassed) {
  constexpr std::uint64_t kSize = kBlocks * kStride;
  const MemoryFile file{counting(kSize)};
  HeadReader heads(layoutOf(kSize), 1, file.reads(), nullptr, 2);
  const std::uint64_t far = 1 + HeadReader::kBlocksASlot * 3 + 5;
  EXPECT_EQ(served(heads, kStride, 16), bytesOf(file.bytes, kStride, 16));
  EXPECT_EQ(served(heads, far * kStride, 16), bytesOf(file.bytes, far * kStride, 16));
  EXPECT_FALSE(heads.at(2 * kStride, 16));
  for (std::uint64_t block = far + 1; block < kBlocks; ++block) {
    EXPECT_EQ(served(heads, block * kStride - 8, 16), bytesOf(file.bytes, block * kStride - 8, 16)) << block;
  }
  EXPECT_FALSE(heads.stopped());
}

// A read that fails, or more starts of a slot not in memory than in it
// (plus one), or than kMostWaits: nothing from there on is served, what
// came before is, and the reading ahead stops. A few starts not in memory
// are read from the disk.
TEST(HeadReader, AReadThatFailsOrManyThatWouldWaitStopTheReadingAhead) {
  // More slots than are held, so that some are left to read when it stops.
  constexpr std::uint64_t kMany = (HeadReader::kSlots + 8) * HeadReader::kBlocksASlot;
  constexpr std::uint64_t kSize = kMany * kStride;
  constexpr std::uint64_t kFailing = 200;
  struct Case {
    const char* name;
    std::function<int(std::uint64_t block, bool onlyCached)> fault;
    std::uint64_t firstUnserved;  // kMany: none
  };
  const Case cases[] = {
      {"a read that fails", [](std::uint64_t block, bool) { return block == kFailing ? EIO : 0; }, kFailing},
      {"no more in memory", [](std::uint64_t block, bool onlyCached) { return block >= kFailing && onlyCached ? EAGAIN : 0; },
       kFailing + HeadReader::kMostWaits},
      {"nothing in memory", [](std::uint64_t, bool onlyCached) { return onlyCached ? EAGAIN : 0; }, 2},
      {"a few starts not in memory",
       [](std::uint64_t block, bool onlyCached) { return block % 10 == 0 && onlyCached ? EAGAIN : 0; }, kMany},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile file{counting(kSize)};
    file.fault = c.fault;
    HeadReader heads(layoutOf(kSize), 1, file.reads(), nullptr, 2);
    for (std::uint64_t block = 1; block < c.firstUnserved; ++block) {
      EXPECT_EQ(served(heads, block * kStride, 64), bytesOf(file.bytes, block * kStride, 64)) << block;
    }
    if (c.firstUnserved == kMany) {
      EXPECT_FALSE(heads.stopped());
      continue;
    }
    std::uint64_t block = c.firstUnserved;
    for (; block < kMany && !heads.stopped(); ++block) {
      // After the slot that stopped, what another thread read already.
      const std::optional<std::vector<std::uint8_t>> got = served(heads, block * kStride, 64);
      EXPECT_TRUE(block > c.firstUnserved || !got) << block;
      if (got) {
        EXPECT_EQ(*got, bytesOf(file.bytes, block * kStride, 64)) << block;
      }
    }
    EXPECT_TRUE(heads.stopped());
    EXPECT_LT(block, kMany);
  }
}

TEST(HeadReader, WithoutThreadsNothingIsReadAhead) {
  const MemoryFile file{counting(kBlocks * kStride)};
  HeadReader heads(layoutOf(kBlocks * kStride), 1, file.reads(), nullptr, 0);
  EXPECT_EQ(heads.threads(), 0u);
  EXPECT_TRUE(heads.stopped());
  EXPECT_FALSE(heads.at(kStride, 16));
  EXPECT_EQ(heads.bytesRead(), 0u);
}

// Each block's sums, from the bytes from its start on, where they were
// all read: not for a short last block, nor off a start.
TEST(HeadReader, SumsEachBlockFromItsStart) {
  constexpr std::uint64_t kSize = kBlocks * kStride + 300;
  const MemoryFile file{counting(kSize)};
  const bytes::BlockSum sum = [](bytes::Bytes head, bool crcs) {
    return bytes::BlockSums{head[0], static_cast<std::uint16_t>(head.size()), crcs};
  };
  HeadReader heads(layoutOf(kSize), 1, file.reads(), sum, 2);
  for (std::uint64_t block = 1; block <= kBlocks; ++block) {
    const std::uint64_t start = block * kStride;
    ASSERT_TRUE(heads.at(start, 256)) << block;
    const std::optional<bytes::BlockSums> sums = heads.sumsAt(start);
    if (block == kBlocks) {
      EXPECT_FALSE(sums);
    } else {
      ASSERT_TRUE(sums) << block;
      EXPECT_EQ(sums->crc, file.bytes[start]);
      EXPECT_EQ(sums->checksum, kAfter);
      EXPECT_FALSE(sums->closes);  // summed without crcs
    }
    EXPECT_FALSE(heads.sumsAt(start + 1));
  }
}

}  // namespace
}  // namespace bckinfo::testing
