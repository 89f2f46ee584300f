#pragma once

// A regular file read forward in chunks of whole blocks by two threads of
// their own, ahead of their reader, each thread computing the sums of
// the blocks of the chunks it read while they are still in its cache: the
// copying out of the page cache and the CRCs then run beside each other and
// beside the walk. Four chunks are held at most.
//
//   ChunkReader reader(fd, blockSize, blocksAChunk);
//   for (Bytes chunk; !(chunk = reader.next()).empty();) ... reader.sums(i) ...

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "bytes/source.h"

namespace bckinfo::bytes {


class ChunkReader {
 public:
  // Offset 0 is start in the file.
  ChunkReader(int fd, std::uint64_t start, std::size_t blockSize, std::size_t blocksAChunk, BlockSum sum, bool crcs);
  ~ChunkReader();
  ChunkReader(const ChunkReader&) = delete;
  ChunkReader& operator=(const ChunkReader&) = delete;

  // The next chunk, from offset 0 on; shorter at the end of the file,
  // empty after it. Valid until the next call.
  Bytes next();
  // The sums of the chunk's whole block i.
  BlockSums sums(std::size_t i) const { return chunks_[holding_].sums[i]; }
  // The error number of a read that failed, 0 when none did; read once
  // next() has returned an empty or short chunk.
  int error() const;
  std::uint64_t bytesRead() const;
  std::size_t chunkSize() const { return chunkSize_; }
  std::size_t blockSize() const { return blockSize_; }

 private:
  static constexpr std::size_t kChunks = 4;
  static constexpr std::size_t kThreads = 2;
  struct Chunk {
    std::vector<std::uint8_t> bytes;
    std::vector<BlockSums> sums;
    std::size_t used = 0;
    bool filled = false;
  };
  void work();

  int fd_;
  std::uint64_t start_;
  std::size_t blockSize_;
  std::size_t chunkSize_;
  BlockSum sum_;
  bool crcs_;
  Chunk chunks_[kChunks];
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool stop_ = false;
  std::uint64_t claimed_ = 0;  // chunks the threads have taken to read
  std::uint64_t end_ = UINT64_MAX;  // the index of the last chunk, once read
  int error_ = 0;
  std::uint64_t bytesRead_ = 0;
  // The consumer's side.
  std::size_t holding_ = 0;
  std::uint64_t taken_ = 0;
  bool ended_ = false;
  std::thread threads_[kThreads];
};

}  // namespace bckinfo::bytes
