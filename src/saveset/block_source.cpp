#include "saveset/block_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace bckinfo::saveset {
namespace {

// Blocks whose starts are asked for at a time, and the bytes asked for
// around each start: the end of the block before, the start of the block.
constexpr std::uint64_t kBlocksAdvised = 256;
constexpr std::uint64_t kBeforeStart = 2048;
constexpr std::uint64_t kAfterStart = 1024;

}  // namespace

BlockSource::BlockSource(const Input::Source& source)
    : fd_(source.fd), pull_(source.pull), seekable_(source.seekable), start_(source.start), prefix_(source.read),
      streamAt_(source.read.size()) {
  if (fd_ < 0 && pull_ == nullptr) {
    size_ = prefix_.size();
  } else if (seekable_) {
    const platform::FileStatus status = platform::statusOf(fd_);
    if (status.error == 0 && status.kind == platform::FileKind::Regular) {
      size_ = status.size > start_ ? status.size - start_ : 0;
    }
  }
}

// Reads count bytes for offset into to: at the offset from a file, in
// turn from a pipe; returns how many arrived before the end.
std::size_t BlockSource::fill(std::uint8_t* to, std::size_t count, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < count && error_ == 0) {
    std::ptrdiff_t n;
    if (seekable_) {
      n = readAt(to + got, count - got, offset + got);
    } else {
      if (streamEnded_) break;
      n = pull_ != nullptr ? pull_->readSome(to + got, count - got) : platform::readSome(fd_, to + got, count - got);
    }
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      bytesRead_ += static_cast<std::uint64_t>(n);
    } else if (n == 0) {
      streamEnded_ = !seekable_;
      break;
    } else if (errno != EINTR) {
      error_ = errno;
    }
  }
  if (!seekable_) streamAt_ += got;
  return got;
}

std::optional<BlockSums> BlockSource::sumsAt(std::uint64_t offset) const {
  if (!chunks_ || offset < chunkStart_ || offset - chunkStart_ >= chunk_.size()) return std::nullopt;
  const std::uint64_t at = offset - chunkStart_;
  const std::size_t block = chunks_->blockSize();
  if (at % block != 0 || block > chunk_.size() - at) return std::nullopt;
  return chunks_->sums(static_cast<std::size_t>(at / block));
}

void BlockSource::readAheadInChunks(std::size_t blockSize, std::size_t blocksAChunk, bool crcs) {
  if (platform::kThreads && fd_ >= 0 && seekable_ && size_ && *size_ / 4 >= blockSize * blocksAChunk) {
    chunks_ = std::make_unique<ChunkReader>(fd_, start_, blockSize, blocksAChunk, crcs);
    chunk_ = chunks_->next();
    chunkStart_ = 0;
  }
}

// A read at offset; with blocks' starts expected, one that would wait for
// the disk first asks for the starts of the blocks after it.
std::ptrdiff_t BlockSource::readAt(std::uint8_t* to, std::size_t count, std::uint64_t offset) {
  // Whether the pages are there is asked once every few blocks.
  if (stride_ != 0 && offset / stride_ >= probeAt_) {
    probeAt_ = offset / stride_ + kBlocksAdvised / 8;
    const std::ptrdiff_t n = platform::readAtIfCached(fd_, to, count, start_ + offset);
    if (n >= 0) return n;
    if (errno != EAGAIN) {
      stride_ = 0;  // a file that cannot be asked (EOPNOTSUPP): read as it comes
      return platform::readAt(fd_, to, count, start_ + offset);
    }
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

std::optional<Bytes> BlockSource::held(std::uint64_t offset, std::size_t count) const {
  const auto within = [&](Bytes bytes, std::uint64_t start) -> std::optional<Bytes> {
    if (offset < start || offset - start > bytes.size() || count > bytes.size() - (offset - start)) return std::nullopt;
    return bytes.subspan(static_cast<std::size_t>(offset - start), count);
  };
  if (chunks_) {
    if (std::optional<Bytes> bytes = within(chunk_, chunkStart_)) return bytes;
  }
  if (std::optional<Bytes> bytes = within(Bytes(buffer_.data(), bufferUsed_), bufferStart_)) return bytes;
  return within(prefix_, 0);
}

Bytes BlockSource::read(std::uint64_t offset, std::size_t count, std::size_t ahead) {
  if (chunks_ && offset >= chunkStart_) {
    // Forward through the chunks; the last, short one ends the file.
    while (offset - chunkStart_ >= chunk_.size() && chunk_.size() != 0) {
      const std::uint64_t end = chunkStart_ + chunk_.size();
      chunk_ = chunks_->next();
      chunkStart_ = end;
    }
    const std::uint64_t at = offset - chunkStart_;
    if (at < chunk_.size() && (count <= chunk_.size() - at || chunk_.size() < chunks_->chunkSize())) {
      return chunk_.subspan(static_cast<std::size_t>(at), std::min<std::size_t>(count, chunk_.size() - static_cast<std::size_t>(at)));
    }
    if (chunk_.empty()) return {};
  }
  if (fd_ < 0 && pull_ == nullptr) {
    if (offset >= prefix_.size()) return {};
    const std::size_t at = static_cast<std::size_t>(offset);
    return prefix_.subspan(at, std::min(count, prefix_.size() - at));
  }
  if (offset >= bufferStart_ && offset - bufferStart_ <= bufferUsed_ &&
      count <= bufferUsed_ - (offset - bufferStart_)) {
    return Bytes(buffer_.data() + (offset - bufferStart_), count);
  }
  const std::size_t want = std::max(count, ahead);
  if (buffer_.size() < want) buffer_.resize(want);
  std::size_t used = 0;
  if (!seekable_) {
    // The buffer holds the bytes from bufferStart_ to where the pipe is:
    // those still wanted move to its front, those passed over are dropped.
    if (offset < prefix_.size() && streamAt_ == prefix_.size()) {
      used = std::min(want, prefix_.size() - static_cast<std::size_t>(offset));
      std::memcpy(buffer_.data(), prefix_.data() + offset, used);
    } else if (offset >= bufferStart_ && offset - bufferStart_ < bufferUsed_) {
      const std::size_t skip = static_cast<std::size_t>(offset - bufferStart_);
      used = bufferUsed_ - skip;
      std::memmove(buffer_.data(), buffer_.data() + skip, used);
    }
    while (streamAt_ < offset && error_ == 0 && !streamEnded_) {
      const std::uint64_t gap = offset - streamAt_;
      const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(gap, buffer_.size()));
      if (fill(buffer_.data(), step, streamAt_) == 0) break;
    }
    if (streamAt_ < offset) {
      bufferUsed_ = 0;
      return {};
    }
    if (used < count) used += fill(buffer_.data() + used, want - used, offset + used);
  } else {
    used = fill(buffer_.data(), want, offset);
  }
  bufferStart_ = offset;
  bufferUsed_ = used;
  return Bytes(buffer_.data(), std::min(count, used));
}

}  // namespace bckinfo::saveset
