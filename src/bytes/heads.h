#pragma once

// The starts of a file's blocks read ahead of a walk of them by a few
// threads of their own, for a walk that reads only each block's start (its
// header, its first records and the end of the block before): the reads,
// one for each block and mostly served from the page cache, then run beside
// each other and beside the walk rather than one after another on it.
//
// Block k's start lies at k * stride; around it the bytes from before it
// to after it are read (clipped to the file), in slots of kBlocksASlot
// blocks, kSlots slots held at most: the memory is bounded whatever the
// file claims. The walk takes them in order. The reads take only what is
// in memory: a start that is not is read from the disk, but a slot that
// finds more so than it found in memory, or more than kMostWaits (a file
// mostly not in memory, which the walk reads its own way, in large
// requests), or a read that fails, stops the reading ahead. Whatever was
// not read ahead is for the walk to read itself, so that what it gets, and
// any error, is what its own read gives.
//
// With a sum, the threads also compute each block's sums (without the CRC,
// which needs the whole block) from the after bytes read from its start on.
//
//   HeadReader heads(layout, firstBlock, HeadReader::readsOf(fd), sum, threads);
//   if (std::optional<Bytes> got = heads.at(offset, count)) ... else read it.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "bytes/source.h"

namespace bckinfo::bytes {

class HeadReader {
 public:
  struct Layout {
    std::uint64_t start = 0;  // where offset 0 lies in the file
    std::uint64_t size = 0;   // the bytes from start on, as the walk found them
    std::size_t stride = 0;   // the block size
    std::size_t before = 0;   // bytes read before each block's start
    std::size_t after = 0;    // and from it on
  };
  // Reads count bytes at a file offset into to, as pread: the count read,
  // 0 at the end, -1 with errno set; onlyCached: what is in memory, else
  // -1 with EAGAIN. Called by the threads at once.
  using ReadAt = std::function<std::ptrdiff_t(void* to, std::size_t count, std::uint64_t offset, bool onlyCached)>;
  // The reads of fd; where the system cannot tell what is in memory, every
  // read is a plain one.
  static ReadAt readsOf(int fd);

  static constexpr std::size_t kBlocksASlot = 64;
  static constexpr std::size_t kSlots = 16;
  static constexpr std::size_t kMostWaits = 8;

  // Reads ahead from block firstBlock on, on up to threads threads; fewer
  // where no more can be started, and none at all when none can (the walk
  // then reads every block itself). before + after must not exceed stride.
  HeadReader(Layout layout, std::uint64_t firstBlock, ReadAt read, BlockSum sum, std::size_t threads);
  ~HeadReader();
  HeadReader(const HeadReader&) = delete;
  HeadReader& operator=(const HeadReader&) = delete;

  // The count bytes at offset, when they lie whole within those read
  // around one block's start; nullopt when they do not (outside them, a
  // block read ahead of which the walk has moved on, a read that failed or
  // stopped short). The blocks of the slots before offset's are not asked
  // again: their room goes to the blocks ahead. Valid until the next call.
  std::optional<Bytes> at(std::uint64_t offset, std::size_t count);
  // The sums of the block that starts at offset, from the bytes at() gives
  // of it, once at() has been asked for them.
  std::optional<BlockSums> sumsAt(std::uint64_t offset) const;
  // Whether nothing more will be read ahead: a read stopped it, or no
  // thread could be started.
  bool stopped() const;
  std::size_t threads() const { return started_; }
  std::uint64_t bytesRead() const;

 private:
  enum class State { Free, Reading, Filled };
  struct Slot {
    std::vector<std::uint8_t> bytes;   // kBlocksASlot heads of before + after bytes
    std::vector<std::size_t> got;      // the bytes read of each head
    std::vector<BlockSums> sums;       // each head's, where it holds all of after
    std::uint64_t number = 0;          // the slot of the file it holds
    State state = State::Free;
  };
  void work();
  void fill(Slot& slot, std::uint64_t number, bool& stop);
  // Where block's bytes lie in its slot; read ahead from from on.
  std::uint64_t headStart(std::uint64_t block) const;
  bool summed(const Slot& slot, std::uint64_t block) const;

  Layout layout_;
  std::size_t headSize_;
  std::uint64_t firstBlock_;
  std::uint64_t slotsInFile_;  // slots from firstBlock_ to the file's last block
  ReadAt read_;
  BlockSum sum_;
  Slot slots_[kSlots];
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool stop_ = false;          // the reader's end: no more slots are taken
  bool closing_ = false;       // the destructor's
  std::uint64_t claimed_ = 0;  // slots the threads have taken to read
  std::uint64_t released_ = 0; // slots the walk is past
  std::uint64_t bytesRead_ = 0;
  std::size_t started_ = 0;
  std::vector<std::thread> threads_;
  // The walk's side: the slot it holds, when it holds one.
  const Slot* holding_ = nullptr;
};

}  // namespace bckinfo::bytes
