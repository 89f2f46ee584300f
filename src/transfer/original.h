#pragma once

// An operand's bytes as stored, read forward from offset 0 through its
// byte source: a file again at offsets, a stream from the start it still
// holds, or bytes in memory.

#include <cstddef>
#include <cstdint>

#include "bytes/source.h"
#include "saveset/bytes.h"

namespace bckinfo::transfer {

class Original {
 public:
  // stored from offset 0 on. releasing: what is read is let go, for the
  // last reading of a stream; a file's source lets go in any case, as it
  // can read again.
  explicit Original(bytes::Source& stored, bool releasing = false)
      : source_(&stored), releasing_(releasing || stored.seekable()) {}
  explicit Original(saveset::Bytes bytes) : memory_(bytes), source_(&memory_) {}
  Original(const Original& other) : memory_(other.memory_), source_(other.source_ == &other.memory_ ? &memory_ : other.source_), releasing_(other.releasing_), at_(other.at_) {}
  Original& operator=(const Original&) = delete;

  // Up to count bytes at the next offset; 0 at the end or after a failed
  // read (error()).
  std::size_t read(std::uint8_t* to, std::size_t count);
  int error() const { return source_->error(); }

 private:
  bytes::Memory memory_;
  bytes::Source* source_;
  bool releasing_ = false;
  std::uint64_t at_ = 0;
};

}  // namespace bckinfo::transfer
