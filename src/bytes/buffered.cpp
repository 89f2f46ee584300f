#include "bytes/buffered.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/platform.h"

namespace bckinfo::bytes {
namespace {

// Blocks whose starts are asked for at a time, and the bytes asked for
// around each start: the end of the block before, the start of the block.
constexpr std::uint64_t kBlocksAdvised = 256;
constexpr std::uint64_t kBeforeStart = 2048;
constexpr std::uint64_t kAfterStart = 1024;
// A stream's bytes passed over are read and dropped this many at a time.
constexpr std::size_t kSkipChunk = 64 * 1024;
// Blocks a chunk read ahead on other threads holds.
constexpr std::size_t kBlocksAChunk = 8;
// Where the block starts' pages are not in memory, the walk reads the file
// past the page cache in requests this large: a disk (and a virtual one)
// serves one pass of large reads sooner than the 33,000 small ones of the
// block starts of a 1 GiB saveset, though it reads every byte, and the
// pages it would have filled are left to others.
constexpr std::size_t kUncachedWindow = 4 * 1024 * 1024;
constexpr std::uint64_t kUncachedWindowsAtLeast = 4;
// A walk of the block starts of a file large enough (kHeadsAhead), where
// threads can be started, reads them ahead on threads of their own: around
// each start, the end of the block before (where its last record header
// mostly lies) and the block's header and first records (what the walk
// reads of a block first), and sum each block's header.
constexpr std::size_t kHeadBefore = 512;
constexpr std::size_t kHeadAfter = 512;

}  // namespace

std::ptrdiff_t DescriptorPull::pull(std::uint8_t* to, std::size_t count, int& error) {
  for (;;) {
    const std::ptrdiff_t got = platform::readSome(fd_, to, count);
    if (got >= 0) return got;
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

void Buffered::openFile(int fd, std::uint64_t start) {
  close();
  fd_ = fd;
  start_ = start;
}

void Buffered::openStream(Pull& pull) {
  close();
  pull_ = &pull;
}

void Buffered::readInTurn(DescriptorPull& pull) {
  pull_ = &pull;
  error_ = 0;
  size_.reset();
}

void Buffered::close() {
  closeHeads();
  fd_ = -1;
  pull_ = nullptr;
  start_ = bufferStart_ = released_ = taken_ = 0;
  used_ = 0;
  ended_ = false;
  error_ = 0;
  size_.reset();
  stride_ = 0;
  advisedTo_ = probeAt_ = 0;
  closeUncached();
  chunks_.reset();
  chunk_ = {};
  chunkStart_ = 0;
}

std::optional<std::uint64_t> Buffered::size() const {
  if (pull_ != nullptr) return pull_->declaredSize();
  if (!size_) {
    const platform::FileStatus status = platform::statusOf(fd_);
    size_.emplace();
    if (status.error == 0 && status.kind == platform::FileKind::Regular) {
      *size_ = status.size > start_ ? status.size - start_ : 0;
    }
  }
  return *size_;
}

bool Buffered::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return true;
  const std::size_t grown = std::max(capacity, capacity_ < SIZE_MAX / 2 ? capacity_ * 2 : capacity);
  std::unique_ptr<std::uint8_t[]> bigger(new (std::nothrow) std::uint8_t[grown]);
  if (!bigger) {
    error_ = ENOMEM;
    return false;
  }
  if (used_ > 0) std::memcpy(bigger.get(), buffer_.get(), used_);
  buffer_ = std::move(bigger);
  capacity_ = grown;
  return true;
}

void Buffered::AlignedFree::operator()(std::uint8_t* bytes) const {
  ::operator delete[](bytes, std::align_val_t(platform::kUncachedAlignment));
}

bool Buffered::startUncached() {
  uncachedTried_ = true;
  // A small file is read as it is asked for: the window would cost more
  // than the reads it saves.
  const std::optional<std::uint64_t> fileSize = size();
  if (!fileSize || *fileSize / kUncachedWindow < kUncachedWindowsAtLeast) return false;
  uncachedFd_ = platform::openUncached(fd_);
  if (uncachedFd_ < 0) return false;
  window_.reset(static_cast<std::uint8_t*>(
      ::operator new[](kUncachedWindow, std::align_val_t(platform::kUncachedAlignment), std::nothrow)));
  if (!window_) {
    closeUncached();
    return false;
  }
  windowStart_ = windowUsed_ = 0;
  return true;
}

void Buffered::closeUncached() {
  if (uncachedFd_ >= 0) platform::closeFile(uncachedFd_);
  uncachedFd_ = -1;
  uncachedTried_ = false;
  window_.reset();
  windowStart_ = windowUsed_ = 0;
}

// From the window, read again (aligned) where offset is outside it. Should
// a read past the page cache fail (a file system that takes none at this
// alignment), the walk goes on reading through the page cache.
std::ptrdiff_t Buffered::readUncached(std::uint8_t* to, std::size_t count, std::uint64_t offset) {
  const std::uint64_t at = start_ + offset;
  if (at < windowStart_ || at - windowStart_ >= windowUsed_) {
    windowStart_ = at / platform::kUncachedAlignment * platform::kUncachedAlignment;
    windowUsed_ = 0;
    std::ptrdiff_t n;
    do {
      n = platform::readAt(uncachedFd_, window_.get(), kUncachedWindow, windowStart_);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      closeUncached();
      uncachedTried_ = true;
      return platform::readAt(fd_, to, count, at);
    }
    windowUsed_ = static_cast<std::size_t>(n);
    if (at - windowStart_ >= windowUsed_) return 0;  // the end of the file
  }
  const std::size_t from = static_cast<std::size_t>(at - windowStart_);
  const std::size_t n = std::min(count, windowUsed_ - from);
  std::memcpy(to, window_.get() + from, n);
  return static_cast<std::ptrdiff_t>(n);
}

// A read at offset; with blocks' starts expected, one that would wait for
// the disk goes on past the page cache, or where it cannot, first asks for
// the starts of the blocks after it.
std::ptrdiff_t Buffered::readFile(std::uint8_t* to, std::size_t count, std::uint64_t offset) {
  if (uncachedFd_ >= 0) return readUncached(to, count, offset);
  // Whether the pages are there is asked once every few blocks.
  if (stride_ != 0 && offset / stride_ >= probeAt_) {
    probeAt_ = offset / stride_ + kBlocksAdvised / 8;
    const std::ptrdiff_t n = platform::readAtIfCached(fd_, to, count, start_ + offset);
    if (n >= 0) return n;
    if (errno != EAGAIN) {
      stride_ = 0;  // a file that cannot be asked (EOPNOTSUPP): read as it comes
      return platform::readAt(fd_, to, count, start_ + offset);
    }
    // Not before the walk is a window in: a walk that stops early (a report
    // read ahead that grew too large to hold) takes no window.
    if (!uncachedTried_ && offset >= kUncachedWindow && startUncached()) return readUncached(to, count, offset);
    const std::uint64_t block = offset / stride_;
    std::uint64_t from = std::max(advisedTo_, block);
    if (from < block + kBlocksAdvised / 2) {
      for (const std::uint64_t end = block + kBlocksAdvised; from < end; ++from) {
        const std::uint64_t at = start_ + from * stride_;
        const std::uint64_t first = at > kBeforeStart ? at - kBeforeStart : 0;
        platform::adviseWillNeed(fd_, first, at + kAfterStart - first);
      }
      advisedTo_ = from;
    }
  }
  return platform::readAt(fd_, to, count, start_ + offset);
}

// Reads into to, for offset: a file at least count bytes (all it has), a
// stream until least arrived, asking up to count. Returns how many came.
std::size_t Buffered::fill(std::uint8_t* to, std::size_t count, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < count && error_ == 0 && !ended_) {
    std::ptrdiff_t n;
    int error = 0;
    if (pull_ != nullptr) {
      n = pull_->pull(to + got, count - got, error);
    } else {
      n = readFile(to + got, count - got, offset + got);
      if (n < 0) error = errno;
      if (n < 0 && error == EINTR) continue;
    }
    if (n < 0) {
      error_ = error != 0 ? error : EIO;
    } else if (n == 0) {
      ended_ = true;
    } else {
      got += static_cast<std::size_t>(n);
      taken_ += static_cast<std::uint64_t>(n);
      if (pull_ != nullptr) break;  // a stream: what came, the caller asks again if it needs more
    }
  }
  return got;
}

std::optional<BlockSums> Buffered::sumsAt(std::uint64_t offset) const {
  if (heads_) return heads_->sumsAt(offset);
  if (!chunks_ || offset < chunkStart_ || offset - chunkStart_ >= chunk_.size()) return std::nullopt;
  const std::uint64_t at = offset - chunkStart_;
  const std::size_t block = chunks_->blockSize();
  if (at % block != 0 || block > chunk_.size() - at) return std::nullopt;
  return chunks_->sums(static_cast<std::size_t>(at / block));
}

std::optional<Bytes> Buffered::groupSumAt(std::uint64_t offset) const {
  if (!chunks_ || !sumsAt(offset)) return std::nullopt;
  return chunks_->groupSum(static_cast<std::size_t>((offset - chunkStart_) / chunks_->blockSize()));
}

void Buffered::expectBlocks(std::size_t blockSize, bool whole, BlockSum sum, bool crcs, bool groups) {
  if (!seekable()) return;
  closeHeads();  // a walk before this one's
  if (!whole) {
    stride_ = blockSize;
    const std::optional<std::uint64_t> fileSize = size();
    if (platform::kThreads && headsAhead_.threads > 0 && fileSize && *fileSize >= headsAhead_.atLeast) {
      // Blocks smaller than the bytes read around a start are read whole.
      const std::size_t after = std::min(kHeadAfter, blockSize);
      const HeadReader::Layout layout{start_, *fileSize, blockSize, std::min(kHeadBefore, blockSize - after), after};
      // Block 1 is read already; the reads ahead find out whether the
      // pages are in memory, and soon stop where they are not. They read a
      // descriptor of their own where there is one, so that the system's
      // read-ahead for the walk's own reads (of a file not in memory) is
      // what it would be without them.
      headsFd_ = platform::openAgain(fd_);
      heads_ = std::make_unique<HeadReader>(layout, 1, HeadReader::readsOf(headsFd_ >= 0 ? headsFd_ : fd_),
                                            after == kHeadAfter ? sum : nullptr, headsAhead_.threads);
    }
    return;
  }
  const std::optional<std::uint64_t> fileSize = size();
  // Without threads (the page's module) every block is read here.
  if (platform::kThreads && fileSize && *fileSize / 4 >= blockSize * kBlocksAChunk) {
    try {
      chunks_ = std::make_unique<ChunkReader>(fd_, start_, blockSize, kBlocksAChunk, sum, crcs, groups);
    } catch (const std::system_error&) {
      return;  // no threads to be had: every block is read here
    }
    chunk_ = chunks_->next();
    chunkStart_ = 0;
  }
}

std::optional<Bytes> Buffered::held(std::uint64_t offset, std::size_t count) const {
  const auto within = [&](Bytes bytes, std::uint64_t start) -> std::optional<Bytes> {
    if (offset < start || offset - start > bytes.size() || count > bytes.size() - (offset - start)) return std::nullopt;
    return bytes.subspan(static_cast<std::size_t>(offset - start), count);
  };
  if (chunks_) {
    if (std::optional<Bytes> bytes = within(chunk_, chunkStart_)) return bytes;
  }
  return within(Bytes(buffer_.get(), used_), bufferStart_);
}

void Buffered::release(std::uint64_t before) { released_ = std::max(released_, before); }

Bytes Buffered::glance(std::uint64_t offset, std::size_t count) {
  if (pull_ != nullptr || count > sizeof glanced_) return at(offset, count);
  std::size_t got = 0;
  while (got < count) {
    const std::ptrdiff_t n = platform::readAt(fd_, glanced_ + got, count - got, start_ + offset + got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    taken_ += static_cast<std::uint64_t>(n);
  }
  return Bytes(glanced_, got);
}

// Forward through the chunks read ahead; the last, short one ends the file.
Bytes Buffered::fromChunks(std::uint64_t offset, std::size_t count) {
  while (offset - chunkStart_ >= chunk_.size() && chunk_.size() != 0) {
    const std::uint64_t end = chunkStart_ + chunk_.size();
    chunk_ = chunks_->next();
    chunkStart_ = end;
  }
  const std::uint64_t at = offset - chunkStart_;
  if (at < chunk_.size() && (count <= chunk_.size() - at || chunk_.size() < chunks_->chunkSize())) {
    return chunk_.subspan(static_cast<std::size_t>(at),
                          std::min<std::size_t>(count, chunk_.size() - static_cast<std::size_t>(at)));
  }
  return {};
}

void Buffered::closeHeads() {
  if (heads_) taken_ += heads_->bytesRead();
  heads_.reset();  // its threads end before the descriptor they read
  if (headsFd_ >= 0) platform::closeFile(headsFd_);
  headsFd_ = -1;
}

Bytes Buffered::at(std::uint64_t offset, std::size_t count, std::size_t ahead) {
  if (heads_) {
    if (const std::optional<Bytes> bytes = heads_->at(offset, count)) return *bytes;
    // The rest is read here, from where the reading ahead stopped.
    if (heads_->stopped()) closeHeads();
  }
  if (chunks_ && offset >= chunkStart_) {
    const Bytes bytes = fromChunks(offset, count);
    if (!bytes.empty() || chunk_.empty()) return bytes;
  }
  const std::uint64_t end = bufferStart_ + used_;
  if (offset >= bufferStart_ && offset <= end && count <= end - offset) {
    return Bytes(buffer_.get() + (offset - bufferStart_), count);
  }
  const std::size_t want = std::max(count, ahead);
  if (offset > UINT64_MAX - want) return {};
  std::uint64_t keepFrom;
  if (seekable()) {
    if (offset < bufferStart_ || offset > end) {
      // Out of the bytes held: read afresh there.
      used_ = 0;
      bufferStart_ = offset;
      ended_ = false;
    }
    keepFrom = std::clamp(released_, bufferStart_, offset);
  } else {
    if (offset < bufferStart_) return {};  // released: never read again
    keepFrom = std::max(bufferStart_, std::min(released_, offset));
    // Bytes released and not yet read are read and dropped.
    while (bufferStart_ + used_ < keepFrom && error_ == 0 && !ended_) {
      bufferStart_ += used_;
      used_ = 0;
      const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(keepFrom - bufferStart_, kSkipChunk));
      if (!reserve(std::max(step, std::min(want, kSkipChunk)))) return {};
      used_ = fill(buffer_.get(), step, bufferStart_);
    }
    if (bufferStart_ + used_ < keepFrom) {
      bufferStart_ += used_;
      used_ = 0;
      return {};
    }
  }
  // The bytes before keepFrom go; those after it move to the front.
  const std::size_t drop = static_cast<std::size_t>(keepFrom - bufferStart_);
  if (drop > 0) {
    used_ -= drop;
    std::memmove(buffer_.get(), buffer_.get() + drop, used_);
    bufferStart_ = keepFrom;
  }
  const std::uint64_t from = offset - bufferStart_;
  if (from > SIZE_MAX - want) return {};
  const std::size_t least = static_cast<std::size_t>(from) + count;
  const std::size_t most = static_cast<std::size_t>(from) + want;
  if (!reserve(most)) {
    if (used_ <= from) return {};
    return Bytes(buffer_.get() + from, std::min<std::size_t>(count, used_ - static_cast<std::size_t>(from)));
  }
  while (used_ < least && error_ == 0 && !ended_) {
    used_ += fill(buffer_.get() + used_, most - used_, bufferStart_ + used_);
    if (seekable()) break;
  }
  if (used_ <= from) return {};
  return Bytes(buffer_.get() + from, std::min<std::size_t>(count, used_ - static_cast<std::size_t>(from)));
}

}  // namespace bckinfo::bytes
