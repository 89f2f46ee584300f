#pragma once

// The bytes of a whole saveset, read at offsets in increasing order: from a
// regular file with pread (only the bytes asked for, so that a walk can
// pass over file data unread), from a pipe forward (bytes passed over are
// read and dropped), or from memory. The bytes an Input has already taken
// from a pipe are served first.
//
// At most one buffer is held: the largest read asked for.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "saveset/bytes.h"
#include "saveset/chunk_reader.h"
#include "saveset/input.h"

namespace bckinfo::saveset {

class BlockSource {
 public:
  // What input reads from, with the bytes it has read from offset 0 on.
  explicit BlockSource(const Input::Source& source);

  // A file of at least four chunks of blocksAChunk blocks is then read
  // forward, a chunk at a time, by threads of their own that compute each
  // block's checksums as they go (the CRC only where crcs: the saveset has
  // them): for a walk that takes every block in turn.
  void readAheadInChunks(std::size_t blockSize, std::size_t blocksAChunk, bool crcs);
  // Reads will come at the start of each block of blockSize bytes (and
  // just before it): should one find its page not in the page cache, the
  // pages at the next blocks' starts are asked for ahead, so that the disk
  // reads them together rather than one by one.
  void expectBlockStarts(std::size_t blockSize) { stride_ = blockSize; }

  // The checksums of the block at offset, when a thread reading ahead has
  // computed them.
  std::optional<BlockSums> sumsAt(std::uint64_t offset) const;

  // The count bytes at offset when they are held already, with no read:
  // for a look ahead that must cost nothing.
  std::optional<Bytes> held(std::uint64_t offset, std::size_t count) const;

  // Up to count bytes at offset, fewer when the saveset ends first (or a
  // read fails: error()); valid until the next call. ahead: as many bytes
  // may be read in one go, to serve the reads that follow. Offsets never
  // go back before the end of the last read of a pipe.
  Bytes read(std::uint64_t offset, std::size_t count, std::size_t ahead = 0);

  // The saveset's size when it can be known without reading it through:
  // a file's, or what an archive declares of its member.
  std::optional<std::uint64_t> size() const { return size_; }
  bool seekable() const { return seekable_; }
  int error() const { return error_ != 0 ? error_ : chunks_ ? chunks_->error() : 0; }
  // Bytes taken from the descriptor so far.
  std::uint64_t bytesRead() const { return bytesRead_ + (chunks_ ? chunks_->bytesRead() : 0); }

 private:
  std::size_t fill(std::uint8_t* to, std::size_t count, std::uint64_t offset);
  std::ptrdiff_t readAt(std::uint8_t* to, std::size_t count, std::uint64_t offset);

  int fd_;
  const PullSource* pull_;             // a member of an archive: read in turn from it
  bool seekable_;
  std::uint64_t start_;                // a file: where offset 0 lies in it
  Bytes prefix_;                       // pipe or memory: the bytes read before the walk
  std::optional<std::uint64_t> size_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t bufferStart_ = 0;
  std::size_t bufferUsed_ = 0;
  std::uint64_t streamAt_ = 0;         // pipe: the offset the next read gives
  bool streamEnded_ = false;
  int error_ = 0;
  std::uint64_t bytesRead_ = 0;
  std::size_t stride_ = 0;             // expectBlockStarts
  std::uint64_t advisedTo_ = 0;        // the blocks before this one have been asked for
  std::uint64_t probeAt_ = 0;          // the block whose read asks next whether its pages are there
  std::unique_ptr<ChunkReader> chunks_;
  Bytes chunk_;                 // the chunk last taken from chunks_
  std::uint64_t chunkStart_ = 0;
};

}  // namespace bckinfo::saveset
