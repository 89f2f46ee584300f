// The byte sources under every reader: a file read at offsets, a stream
// that owns what it pulled until released, and bytes in memory give the
// same bytes for the same asks.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <vector>

#include "bytes/buffered.h"
#include "bytes/source.h"

namespace bckinfo::testing {
namespace {

std::vector<std::uint8_t> counting(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Pulls from memory at most `most` bytes a call, and counts what it gave.
struct Trickle final : bytes::Pull {
  bytes::Bytes from;
  std::size_t most;
  std::size_t at = 0;
  int failAt = -1;  // the offset where a pull fails, -1 never
  std::ptrdiff_t pull(std::uint8_t* to, std::size_t count, int& error) override {
    if (failAt >= 0 && at >= static_cast<std::size_t>(failAt)) {
      error = EIO;
      return -1;
    }
    const std::size_t n = std::min({count, most, from.size() - at});
    std::memcpy(to, from.data() + at, n);
    at += n;
    return static_cast<std::ptrdiff_t>(n);
  }
};

std::vector<std::uint8_t> copy(bytes::Bytes b) { return {b.begin(), b.end()}; }

// One ask and what every kind must answer.
struct Ask {
  std::uint64_t offset;
  std::size_t count;
  std::size_t ahead;
};

TEST(ByteSources, EveryKindGivesTheSameBytesForTheSameAsks) {
  const std::vector<std::uint8_t> data = counting(200000);
  const Ask asks[] = {{0, 256, 2048}, {10, 100, 0}, {0, 4096, 0},   {3000, 70000, 0},
                      {73000, 5, 9000}, {190000, 20000, 0}, {200000, 1, 0}, {250000, 4, 0}};
  const int fd = memfd_create("bytes", 0);
  ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  bytes::Memory memory(data);
  bytes::Buffered file;
  file.openFile(fd);
  Trickle trickle;
  trickle.from = data;
  trickle.most = 777;
  bytes::Buffered stream;
  stream.openStream(trickle);
  for (const Ask& ask : asks) {
    SCOPED_TRACE(ask.offset);
    const std::vector<std::uint8_t> want = copy(memory.at(ask.offset, ask.count));
    const std::size_t expected =
        ask.offset >= data.size() ? 0 : std::min<std::size_t>(ask.count, data.size() - ask.offset);
    EXPECT_EQ(want.size(), expected);
    EXPECT_EQ(copy(file.at(ask.offset, ask.count, ask.ahead)), want);
    EXPECT_EQ(copy(stream.at(ask.offset, ask.count, ask.ahead)), want);
  }
  EXPECT_EQ(file.size(), data.size());
  EXPECT_FALSE(stream.size());
  EXPECT_TRUE(file.seekable());
  EXPECT_FALSE(stream.seekable());
  EXPECT_EQ(file.error(), 0);
  EXPECT_EQ(stream.error(), 0);
  // The stream went back to its start: it owned every byte, none released.
  EXPECT_EQ(stream.taken(), data.size());
  close(fd);
}

// A walk of block starts over a large file whose pages are not in memory
// reads it past the page cache, in large aligned windows; wherever the
// file starts in its descriptor and wherever an ask falls (across a
// window's edge, back before it, at and past the end), the bytes are the
// file's. (Where the file system has no such reads, or the pages stay,
// the same asks go through the page cache.)
TEST(ByteSources, BlockStartsOfAFileNotInMemoryAreItsBytes) {
  const std::size_t size = 21 * 1024 * 1024 + 1234;
  const std::vector<std::uint8_t> data = counting(size);
  char name[] = "/var/tmp/bckinfo-cold-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  unlink(name);
  ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  fdatasync(fd);
  constexpr std::uint64_t kStart = 1000;  // where the file's own offset 0 lies
  constexpr std::size_t kBlock = 32256;
  for (const bool evicted : {true, false}) {
    SCOPED_TRACE(evicted ? "evicted" : "in memory");
    if (evicted) {
      posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    } else {
      std::vector<std::uint8_t> all(size);
      ASSERT_EQ(pread(fd, all.data(), size, 0), static_cast<ssize_t>(size));  // every page in memory
    }
    bytes::Buffered file;
    file.openFile(fd, kStart);
    file.expectBlocks(kBlock, false, nullptr, false);
    const std::uint64_t window = 4 * 1024 * 1024;
    std::vector<Ask> asks;
    for (std::uint64_t block = 0; block * kBlock < size; block += 37) asks.push_back({block * kBlock, 512, 0});
    asks.push_back({window - kStart - 100, 300, 0});          // across a window's edge
    asks.push_back({3 * kBlock, 512, 0});                     // back
    asks.push_back({size - kStart - 10, 512, 0});             // the end
    asks.push_back({size - kStart, 16, 0});                   // past it
    for (const Ask& ask : asks) {
      SCOPED_TRACE(ask.offset);
      const std::uint64_t at = kStart + ask.offset;
      const std::size_t n = at >= size ? 0 : std::min<std::size_t>(ask.count, size - at);
      const std::vector<std::uint8_t> want(data.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(at, size)),
                                           data.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(at, size) + n));
      EXPECT_EQ(copy(file.at(ask.offset, ask.count, ask.ahead)), want);
    }
    EXPECT_EQ(file.error(), 0);
    file.close();
  }
  close(fd);
}

TEST(ByteSources, AStreamLetsGoWhatIsReleasedAndPullsNoFurtherThanAsked) {
  const std::vector<std::uint8_t> data = counting(100000);
  Trickle trickle;
  trickle.from = data;
  trickle.most = 100000;
  bytes::Buffered stream;
  stream.openStream(trickle);
  EXPECT_EQ(stream.at(0, 10).size(), 10u);
  EXPECT_EQ(trickle.at, 10u);  // a pipe is read only as far as the answer needs
  EXPECT_TRUE(stream.held(0, 10));
  EXPECT_FALSE(stream.held(0, 11));
  stream.release(50000);
  // Passed over, read and dropped; what follows is there.
  EXPECT_EQ(copy(stream.at(60000, 100)), copy(bytes::Bytes(data).subspan(60000, 100)));
  EXPECT_EQ(trickle.at, 60100u);
  EXPECT_TRUE(stream.at(40000, 10).empty());  // released: never again
  EXPECT_FALSE(stream.held(0, 10));
  EXPECT_EQ(stream.fromStart().size(), 0u);
  EXPECT_EQ(copy(stream.at(99990, 100)), copy(bytes::Bytes(data).subspan(99990, 10)));
  EXPECT_EQ(stream.error(), 0);
}

TEST(ByteSources, AFailedPullIsTheSourcesErrorAndEndsItsBytes) {
  const std::vector<std::uint8_t> data = counting(5000);
  Trickle trickle;
  trickle.from = data;
  trickle.most = 1000;
  trickle.failAt = 3000;
  bytes::Buffered stream;
  stream.openStream(trickle);
  EXPECT_EQ(stream.at(0, 5000).size(), 3000u);
  EXPECT_EQ(stream.error(), EIO);
  EXPECT_EQ(copy(stream.at(100, 10)), copy(bytes::Bytes(data).subspan(100, 10)));  // what came stays
}

TEST(ByteSources, AFileReadsOnlyWhatIsAskedAndGlancesWithoutLosingItsBuffer) {
  const std::vector<std::uint8_t> data = counting(1 << 20);
  const int fd = memfd_create("bytes", 0);
  ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  bytes::Buffered file;
  file.openFile(fd, 4096);  // offset 0 is 4096 bytes into the file
  EXPECT_EQ(file.size(), data.size() - 4096);
  EXPECT_EQ(copy(file.at(0, 16)), copy(bytes::Bytes(data).subspan(4096, 16)));
  EXPECT_EQ(file.taken(), 16u);
  EXPECT_EQ(copy(file.glance(500000, 4)), copy(bytes::Bytes(data).subspan(504096, 4)));
  EXPECT_TRUE(file.held(0, 16));
  EXPECT_EQ(file.taken(), 20u);
  // Far on: read afresh there, the bytes between unread.
  EXPECT_EQ(copy(file.at(800000, 8, 64)), copy(bytes::Bytes(data).subspan(804096, 8)));
  EXPECT_EQ(file.taken(), 84u);
  EXPECT_TRUE(file.held(800000, 64));
  EXPECT_FALSE(file.held(0, 1));
  EXPECT_EQ(copy(file.at(0, 16)), copy(bytes::Bytes(data).subspan(4096, 16)));  // and back
  close(fd);
}

std::size_t openDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Starts read ahead, by threads that read a descriptor of their own: the
// bytes are the file's, at an offset into it, from a walk started again
// and after the file closed; no descriptor is left open.
TEST(ByteSources, StartsReadAheadAreTheFilesBytesAndLeaveNoDescriptorOpen) {
  constexpr std::size_t kBlock = 2048;
  constexpr std::uint64_t kStart = 100;
  const std::vector<std::uint8_t> data = counting(kBlock * 300 + 700);
  const int fd = memfd_create("bytes", 0);
  ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  const std::size_t before = openDescriptors();
  {
    bytes::Buffered file;
    file.readHeadsAhead({3, 0});
    for (int walk = 0; walk < 3; ++walk) {
      file.openFile(fd, kStart);
      file.expectBlocks(kBlock, false, nullptr, false);
      file.expectBlocks(kBlock, false, nullptr, false);  // a walk started again
      for (std::uint64_t at = kBlock; at < data.size() - kStart; at += kBlock) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(600, data.size() - kStart - (at - 16)));
        ASSERT_EQ(copy(file.at(at - 16, 600)), copy(bytes::Bytes(data).subspan(kStart + at - 16, n))) << at;
      }
      EXPECT_EQ(file.error(), 0);
      if (walk == 1) file.close();
    }
  }
  EXPECT_EQ(openDescriptors(), before);
  close(fd);
}

TEST(ByteSources, AWholeWalkOfALargeFileIsServedByChunksWithTheirSums) {
  constexpr std::size_t kBlock = 512;
  const std::vector<std::uint8_t> data = counting(kBlock * 8 * 4 * 3 + 100);
  const int fd = memfd_create("bytes", 0);
  ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  bytes::Buffered file;
  file.openFile(fd);
  const bytes::BlockSum sum = [](bytes::Bytes block, bool) {
    return bytes::BlockSums{block[0], static_cast<std::uint16_t>(block.size())};
  };
  file.expectBlocks(kBlock, true, sum, true);
  for (std::uint64_t at = 0; at < data.size(); at += kBlock) {
    const bytes::Bytes block = file.at(at, kBlock);
    ASSERT_EQ(copy(block), copy(bytes::Bytes(data).subspan(at, std::min<std::size_t>(kBlock, data.size() - at))));
    const std::optional<bytes::BlockSums> sums = file.sumsAt(at);
    if (block.size() == kBlock) {
      ASSERT_TRUE(sums);
      EXPECT_EQ(sums->crc, data[at]);
    } else {
      EXPECT_FALSE(sums);
    }
  }
  EXPECT_TRUE(file.at(data.size(), 1).empty());
  EXPECT_EQ(file.taken(), data.size());
  close(fd);
}

// With groups, the XOR of the blocks between those the sums say close a
// group, however many chunks apart: next to each other, in one chunk, over
// the four chunks held and more, from the file's start.
TEST(ByteSources, ChunksKeepTheXorOfTheBlocksBetweenThoseThatCloseAGroup) {
  constexpr std::size_t kBlock = 512;
  const std::size_t blocks = 8 * 4 * 3;
  std::vector<std::uint8_t> data = counting(kBlock * blocks + 100);
  for (std::size_t b = 0; b < blocks; ++b) data[b * kBlock] = static_cast<std::uint8_t>(b * 7 % 251);
  const std::vector<std::size_t> closing = {3, 4, 5, 12, 13, 20, 45, 46, 90, 95};
  for (std::size_t b : closing) data[b * kBlock] = 0xFF;
  const int fd = memfd_create("bytes", 0);
  ASSERT_EQ(write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  bytes::Buffered file;
  file.openFile(fd);
  const bytes::BlockSum sum = [](bytes::Bytes block, bool) {
    return bytes::BlockSums{0, 0, block[0] == 0xFF};
  };
  file.expectBlocks(kBlock, true, sum, true, true);
  std::vector<std::uint8_t> expected(kBlock, 0);
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::uint64_t at = b * kBlock;
    ASSERT_EQ(file.at(at, kBlock).size(), kBlock);
    const std::optional<bytes::Bytes> got = file.groupSumAt(at);
    const bool closes = std::find(closing.begin(), closing.end(), b) != closing.end();
    ASSERT_EQ(got.has_value(), closes) << b;
    if (closes) {
      EXPECT_EQ(copy(*got), expected) << b;
      std::fill(expected.begin(), expected.end(), std::uint8_t{0});
    } else {
      for (std::size_t i = 0; i < kBlock; ++i) expected[i] ^= data[at + i];
    }
  }
  EXPECT_FALSE(file.groupSumAt(blocks * kBlock));
  close(fd);
}

TEST(ByteSources, MemoryNotSeekableStillServesItsBytes) {
  const std::vector<std::uint8_t> data = counting(10);
  bytes::Memory memory(data, false);
  EXPECT_FALSE(memory.seekable());
  EXPECT_EQ(memory.size(), 10u);
  EXPECT_EQ(memory.at(8, 5).size(), 2u);
  EXPECT_FALSE(memory.held(8, 5));
  EXPECT_TRUE(memory.at(10, 1).empty());
}

}  // namespace
}  // namespace bckinfo::testing
