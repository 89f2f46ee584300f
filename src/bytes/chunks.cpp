#include "bytes/chunks.h"

#include <algorithm>
#include <cerrno>
#include <span>
#include <system_error>
#include <utility>

#include "bytes/xor.h"
#include "platform/platform.h"

namespace bckinfo::bytes {

ChunkReader::ChunkReader(int fd, std::uint64_t start, std::size_t blockSize, std::size_t blocksAChunk, BlockSum sum,
                         bool crcs, bool groups)
    : ChunkReader(fd, start, blockSize, blockSize, 0, blocksAChunk, sum, crcs, groups, kMostThreads) {}

ChunkReader::ChunkReader(int fd, std::uint64_t start, std::size_t blockSize, std::size_t stride, std::size_t blockAt,
                         std::size_t blocksAChunk, BlockSum sum, bool crcs, bool groups, std::size_t mostThreads)
    : fd_(fd),
      start_(start),
      blockSize_(blockSize),
      stride_(stride),
      blockAt_(blockAt),
      chunkSize_(stride * blocksAChunk),
      sum_(sum),
      crcs_(crcs),
      groups_(groups),
      mostThreads_(std::clamp(mostThreads, kFirstThreads, kMostThreads)),
      chunkCount_(2 * mostThreads_) {
  for (Chunk& chunk : std::span(chunks_, chunkCount_)) {
    chunk.bytes.resize(chunkSize_);
    chunk.sums.resize(blocksAChunk);
    if (groups_) chunk.tail.resize(blockSize_);
  }
  if (groups_) carry_.resize(blockSize_);
  try {
    while (threadsStarted_ < kFirstThreads) {
      threads_[threadsStarted_] = std::thread([this] { work(); });
      ++threadsStarted_;
    }
  } catch (...) {
    stop();  // a thread that could not start: those that did end
    throw;
  }
}

bool ChunkReader::startThread() {
  try {
    threads_[threadsStarted_] = std::thread([this] { work(); });
  } catch (const std::system_error&) {
    return false;
  }
  ++threadsStarted_;
  return true;
}

ChunkReader::~ChunkReader() { stop(); }

void ChunkReader::stop() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  room_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void ChunkReader::work() {
  for (;;) {
    std::uint64_t index;
    {
      // The next chunk, once the consumer is past the chunk whose place it
      // takes, and unless the file ended before it.
      std::unique_lock<std::mutex> hold(lock_);
      room_.wait(hold, [&] {
        return stop_ || claimed_ > end_ || (claimed_ < taken_ + chunkCount_ && !chunks_[claimed_ % chunkCount_].filled);
      });
      if (stop_ || claimed_ > end_) return;
      index = claimed_++;
    }
    Chunk& chunk = chunks_[index % chunkCount_];  // this thread's until it is marked filled
    std::size_t got = 0;
    int error = 0;
    const std::uint64_t at = start_ + index * chunkSize_;
    while (got < chunkSize_) {
      const std::ptrdiff_t n = platform::readAt(fd_, chunk.bytes.data() + got, chunkSize_ - got, at + got);
      if (n > 0) {
        got += static_cast<std::size_t>(n);
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        error = errno;
        break;
      }
    }
    // Whether the XOR since the last block that closed a group (or the
    // chunk's start) holds anything yet: the first block is copied, not XORed.
    bool tailHeld = false;
    if (groups_) chunk.closing.clear();
    const std::size_t span = blockAt_ + blockSize_;  // of a unit, to its block's end
    for (std::size_t b = 0; b < chunk.sums.size() && b * stride_ <= got && span <= got - b * stride_; ++b) {
      const Bytes block(chunk.bytes.data() + b * stride_ + blockAt_, blockSize_);
      chunk.sums[b] = sum_(block, crcs_);
      if (!groups_) continue;
      if (chunk.sums[b].closes) {
        // The XOR so far is this block's group's; the next starts from nothing.
        const std::size_t k = chunk.closing.size();
        if (chunk.groupSums.size() <= k) chunk.groupSums.emplace_back(blockSize_);
        if (tailHeld) {
          chunk.groupSums[k].swap(chunk.tail);
        } else {
          std::fill(chunk.groupSums[k].begin(), chunk.groupSums[k].end(), std::uint8_t{0});
        }
        tailHeld = false;
        chunk.closing.push_back(b);
      } else if (tailHeld) {
        xorInto(chunk.tail, block);
      } else {
        std::copy(block.begin(), block.end(), chunk.tail.begin());
        tailHeld = true;
      }
    }
    if (groups_ && !tailHeld) std::fill(chunk.tail.begin(), chunk.tail.end(), std::uint8_t{0});
    {
      std::lock_guard<std::mutex> hold(lock_);
      chunk.used = got;
      chunk.filled = true;
      if (error != 0) error_ = error;
      bytesRead_ += got;
      if (got < chunkSize_ && index < end_) end_ = index;
    }
    filled_.notify_one();
  }
}

Bytes ChunkReader::next() {
  if (ended_) return {};
  std::unique_lock<std::mutex> hold(lock_);
  // The chunk held since the last call goes back, and its place can be
  // read into. The threads are woken once there are as many free places
  // as threads, or when the consumer has to wait: each wake-up costs the
  // consumer more than reading a few chunks less far ahead does.
  if (taken_ != 0) {
    chunks_[holding_].filled = false;
    ++freed_;
  }
  holding_ = static_cast<std::size_t>(taken_ % chunkCount_);
  Chunk& chunk = chunks_[holding_];
  if (!chunk.filled) {
    if (std::exchange(freed_, 0) != 0) room_.notify_all();
    // Waited for once the chunks were first filled, and again since the
    // last thread started: the threads are the slower, and get one more.
    if (threadsStarted_ < mostThreads_ && taken_ >= grownAt_ + chunkCount_) {
      grownAt_ = taken_;
      // Not under the lock: the threads there are go on filling meanwhile.
      hold.unlock();
      (void)startThread();  // without one, the threads there are go on
      hold.lock();
    }
    filled_.wait(hold, [&] { return chunk.filled; });
  }
  ++taken_;
  const bool wake = freed_ >= threadsStarted_;
  if (wake) freed_ = 0;
  hold.unlock();
  if (wake) room_.notify_all();
  if (groups_) {
    // The part of the group the chunks before began goes to the chunk's
    // first block that closes it, or on to the next chunk.
    if (chunk.closing.empty()) {
      xorInto(carry_, chunk.tail);
    } else {
      xorInto(chunk.groupSums[0], carry_);
      carry_.swap(chunk.tail);
    }
  }
  ended_ = chunk.used < chunkSize_;
  return Bytes(chunk.bytes.data(), chunk.used);
}

std::optional<Bytes> ChunkReader::groupSum(std::size_t i) const {
  const Chunk& chunk = chunks_[holding_];
  for (std::size_t k = 0; k < chunk.closing.size(); ++k) {
    if (chunk.closing[k] == i) return Bytes(chunk.groupSums[k].data(), blockSize_);
  }
  return std::nullopt;
}

int ChunkReader::error() const {
  std::lock_guard<std::mutex> hold(lock_);
  return error_;
}

std::uint64_t ChunkReader::bytesRead() const {
  std::lock_guard<std::mutex> hold(lock_);
  return bytesRead_;
}

}  // namespace bckinfo::bytes
