#pragma once

// A regular file read forward in chunks of whole blocks by threads of
// their own, ahead of their reader, each thread computing the sums of
// the blocks of the chunks it read while they are still in its cache: the
// copying out of the page cache and the CRCs then run beside each other and
// beside the walk. Three threads start; one more, up to six, each time the
// reader has had to wait for them since the chunks were first filled.
// Twelve chunks are held at most.
//
// With groups, the threads also XOR the blocks as they sum them: for each
// block whose sums say it closes a group, the XOR of the blocks since the
// last one that did (or from the start), so that the walk need not touch
// every byte again. A thread sums its chunk alone; the part of a group
// that runs over from the chunks before is XORed in by next(), one block's
// worth a chunk.
//
// Blocks need not lie end to end: with a stride, each of blocksAChunk
// units of stride bytes holds one block at blockAt in it (a tape image's
// records, each framed by its length words), and only the blocks are
// summed.
//
//   ChunkReader reader(fd, blockSize, blocksAChunk);
//   for (Bytes chunk; !(chunk = reader.next()).empty();) ... reader.sums(i) ...

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "bytes/source.h"

namespace bckinfo::bytes {


class ChunkReader {
 public:
  // Offset 0 is start in the file. Throws std::system_error when its
  // threads cannot be started.
  ChunkReader(int fd, std::uint64_t start, std::size_t blockSize, std::size_t blocksAChunk, BlockSum sum, bool crcs,
              bool groups = false);
  // Blocks of blockSize bytes at blockAt in units of stride bytes, read by
  // at most mostThreads threads (kFirstThreads to kMostThreads).
  ChunkReader(int fd, std::uint64_t start, std::size_t blockSize, std::size_t stride, std::size_t blockAt,
              std::size_t blocksAChunk, BlockSum sum, bool crcs, bool groups, std::size_t mostThreads);
  ~ChunkReader();
  ChunkReader(const ChunkReader&) = delete;
  ChunkReader& operator=(const ChunkReader&) = delete;

  static constexpr std::size_t kFirstThreads = 3;
  static constexpr std::size_t kMostThreads = 6;

  // The next chunk, from offset 0 on; shorter at the end of the file,
  // empty after it. Valid until the next call.
  Bytes next();
  // The sums of the chunk's whole block i (of unit i).
  BlockSums sums(std::size_t i) const { return chunks_[holding_].sums[i]; }
  // With groups, where the chunk's whole block i closes a group: the XOR of
  // the blocks since the last that did.
  std::optional<Bytes> groupSum(std::size_t i) const;
  // The error number of a read that failed, 0 when none did; read once
  // next() has returned an empty or short chunk.
  int error() const;
  std::uint64_t bytesRead() const;
  std::size_t chunkSize() const { return chunkSize_; }
  std::size_t blockSize() const { return blockSize_; }

 private:
  // Measured side by side, 21 runs in pairs. On --check of a 1 GiB
  // saveset in the page cache the walk waits on the threads: three threads
  // and six chunks took 1.2 to 1.3 times what four threads and eight
  // chunks took, six and twelve 0.80 of that, eight and sixteen no less;
  // with the pages evicted, six and twelve 0.68 of three and six. Four
  // threads with six chunks were slower than three: each thread needs two
  // chunks, one filled and one being filled. Where the walk's reader is
  // the slower (a copy written under --repair), six threads took 1.01 to
  // 1.12 of three's time: the pool grows only when it is waited for.
  // Each thread's two chunks, for the most threads it may have.
  static constexpr std::size_t kChunks = 2 * kMostThreads;
  // Starts one more thread; false when none can be had.
  bool startThread();
  struct Chunk {
    std::vector<std::uint8_t> bytes;
    std::vector<BlockSums> sums;
    // groups: the XOR before each block that closes a group (the first of
    // them only the chunk's own part until next() adds the rest), and of
    // the blocks after the last.
    std::vector<std::vector<std::uint8_t>> groupSums;
    std::vector<std::size_t> closing;  // the blocks that close a group, in order
    std::vector<std::uint8_t> tail;
    std::size_t used = 0;
    bool filled = false;
  };
  void work();
  void stop();

  int fd_;
  std::uint64_t start_;
  std::size_t blockSize_;
  std::size_t stride_;
  std::size_t blockAt_;
  std::size_t chunkSize_;
  BlockSum sum_;
  bool crcs_;
  bool groups_;
  std::vector<std::uint8_t> carry_;  // the consumer's: the XOR since the last block that closed a group
  Chunk chunks_[kChunks];
  mutable std::mutex lock_;
  std::condition_variable room_;    // the threads wait for a chunk to read into
  std::condition_variable filled_;  // the consumer waits for its chunk
  bool stop_ = false;
  std::uint64_t claimed_ = 0;  // chunks the threads have taken to read
  std::uint64_t end_ = UINT64_MAX;  // the index of the last chunk, once read
  int error_ = 0;
  std::uint64_t bytesRead_ = 0;
  // The consumer's side.
  std::size_t holding_ = 0;
  std::uint64_t taken_ = 0;
  std::size_t freed_ = 0;  // chunks given back since the threads were last woken
  bool ended_ = false;
  std::thread threads_[kMostThreads];
  std::size_t mostThreads_;
  std::size_t chunkCount_;  // of chunks_ in use: two for each thread it may have
  std::size_t threadsStarted_ = 0;  // the consumer's
  std::uint64_t grownAt_ = 0;       // the chunks taken when the last thread started
};

}  // namespace bckinfo::bytes
