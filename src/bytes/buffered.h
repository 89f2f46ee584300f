#pragma once

// The two byte sources that read from below into one buffer of their own:
//
//  - a file: read at offsets (pread), so that what is not asked for stays
//    unread. A few bytes before the last read are kept, so that a reader
//    moving back a little does not read again. For a walk of a whole file,
//    its chunks are read ahead by threads of their own (see chunks.h); for
//    a walk of block starts, the pages at the next starts are asked for
//    whenever one is found not in memory yet.
//  - a stream (a pipe, standard input, a layer's pull): one buffer owns
//    every byte from the operand's start until it is released, so that the
//    start can be read again (by the next reader that tries the operand)
//    while nothing has been released. A read past the end pulls on; bytes
//    released and passed over are read and dropped.
//
// One Buffered serves a whole run, one operand at a time: its buffer grows
// to the most any operand needed and is kept for the next.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "bytes/chunks.h"
#include "bytes/heads.h"
#include "bytes/source.h"

namespace bckinfo::bytes {

class Buffered final : public Source {
 public:
  Buffered() = default;
  ~Buffered() {
    closeHeads();
    closeUncached();
  }
  Buffered(const Buffered&) = delete;
  Buffered& operator=(const Buffered&) = delete;

  // fd read at offsets; offset 0 is start in the file. fd stays the caller's.
  void openFile(int fd, std::uint64_t start = 0);
  // Pulled from pull, which must outlive the reading.
  void openStream(Pull& pull);
  // Forgets the operand; the buffer is kept.
  void close();
  // A file that turned out to be no file (ESPIPE on its first read): read
  // it in turn from now on, nothing having been taken.
  void readInTurn(DescriptorPull& pull);

  Bytes at(std::uint64_t offset, std::size_t count, std::size_t ahead = 0) override;
  std::optional<Bytes> held(std::uint64_t offset, std::size_t count) const override;
  Bytes glance(std::uint64_t offset, std::size_t count) override;
  void release(std::uint64_t before) override;
  std::optional<std::uint64_t> size() const override;
  bool seekable() const override { return pull_ == nullptr; }
  int error() const override { return error_ != 0 ? error_ : chunks_ ? chunks_->error() : 0; }
  std::uint64_t taken() const override {
    return taken_ + (chunks_ ? chunks_->bytesRead() : 0) + (heads_ ? heads_->bytesRead() : 0);
  }
  // Bytes of the file that a reader of its own took, counted as taken.
  void took(std::uint64_t bytes) { taken_ += bytes; }

  // How a walk of block starts reads them ahead: on so many threads (none:
  // on the walk's own), in a file of at least so many bytes. The run keeps
  // kHeadsAhead; a test changes it.
  struct HeadsAhead {
    std::size_t threads;
    std::uint64_t atLeast;
  };
  static constexpr HeadsAhead kHeadsAhead{4, 16 * 1024 * 1024};
  void readHeadsAhead(HeadsAhead heads) { headsAhead_ = heads; }

  // A file: the descriptor and where offset 0 lies in it; -1 for a stream.
  int fd() const { return pull_ == nullptr ? fd_ : -1; }
  std::uint64_t start() const { return start_; }
  // A stream pulled from a descriptor: that descriptor, else -1.
  Pull* pull() const { return pull_; }

  // A whole walk of a file of at least four chunks reads it forward, a
  // chunk at a time, on threads of their own. A walk of block starts: should
  // a read find its page not in the page cache, the pages at the next
  // blocks' starts (and just before them) are asked for ahead, so that the
  // disk reads them together rather than one by one; in a large file whose
  // pages are in memory, the blocks' starts are read ahead on threads of
  // their own (see heads.h).
  void expectBlocks(std::size_t blockSize, bool whole, BlockSum sum, bool crcs, bool groups = false) override;
  std::optional<BlockSums> sumsAt(std::uint64_t offset) const override;
  std::optional<Bytes> groupSumAt(std::uint64_t offset) const override;
  // The bytes held from offset 0 on, while nothing before them has gone.
  Bytes fromStart() const override { return bufferStart_ == 0 ? Bytes(buffer_.get(), used_) : Bytes(); }

 private:
  bool reserve(std::size_t capacity);
  std::size_t fill(std::uint8_t* to, std::size_t count, std::uint64_t offset);
  std::ptrdiff_t readFile(std::uint8_t* to, std::size_t count, std::uint64_t offset);
  // A walk of block starts whose pages are not in memory reads on through
  // a window of the file read past the page cache: false when it cannot.
  bool startUncached();
  std::ptrdiff_t readUncached(std::uint8_t* to, std::size_t count, std::uint64_t offset);
  void closeUncached();
  Bytes fromChunks(std::uint64_t offset, std::size_t count);
  void closeHeads();

  int fd_ = -1;
  Pull* pull_ = nullptr;
  std::uint64_t start_ = 0;
  mutable std::optional<std::optional<std::uint64_t>> size_;  // a file's, asked once
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t capacity_ = 0;
  std::uint64_t bufferStart_ = 0;  // the offset of buffer_[0]
  std::size_t used_ = 0;           // bytes held from bufferStart_ on
  std::uint64_t released_ = 0;
  bool ended_ = false;             // a stream's end was met
  int error_ = 0;
  std::uint64_t taken_ = 0;
  std::uint8_t glanced_[8];
  std::size_t stride_ = 0;         // expectBlockStarts
  std::uint64_t advisedTo_ = 0;    // the blocks before this one have been asked for
  std::uint64_t probeAt_ = 0;      // the block whose read asks next whether its pages are there
  int uncachedFd_ = -1;            // reads past the page cache, or -1
  bool uncachedTried_ = false;
  struct AlignedFree {
    void operator()(std::uint8_t* bytes) const;
  };
  std::unique_ptr<std::uint8_t[], AlignedFree> window_;  // kUncachedWindow bytes read past the page cache
  std::uint64_t windowStart_ = 0;  // the file offset of window_[0]
  std::size_t windowUsed_ = 0;
  std::unique_ptr<ChunkReader> chunks_;
  Bytes chunk_;                    // the chunk last taken from chunks_
  std::uint64_t chunkStart_ = 0;
  HeadsAhead headsAhead_ = kHeadsAhead;
  std::unique_ptr<HeadReader> heads_;  // the blocks' starts read ahead, while it reads
  int headsFd_ = -1;                   // what heads_ reads, when not fd_
};

}  // namespace bckinfo::bytes
