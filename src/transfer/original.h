#pragma once

// An operand's bytes as stored, read forward from offset 0: first those an
// Input holds (the start it has read), then the rest from where the Input
// reads (at offsets from a file, on from a pipe or a pulled source), or
// from bytes in memory alone.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "saveset/bytes.h"
#include "saveset/input.h"

namespace bckinfo::transfer {

class Original {
 public:
  // The Input must not be read again while this reads: its bytes are
  // served as they stand.
  explicit Original(const saveset::Input& input);
  explicit Original(saveset::Bytes bytes);
  // held, then the rest from where rest reads: at offsets past held when it
  // can, else on from where it stands.
  Original(saveset::Bytes held, const saveset::Input::Source& rest);

  // Every byte read past those held is kept in into too.
  void keepInto(std::vector<std::uint8_t>* into) { kept_ = into; }

  // Up to count bytes at the next offset; 0 at the end or after a failed
  // read (error()).
  std::size_t read(std::uint8_t* to, std::size_t count);
  int error() const { return error_; }

 private:
  saveset::Input::Source source_;
  std::uint64_t at_ = 0;
  int error_ = 0;
  std::vector<std::uint8_t>* kept_ = nullptr;
};

}  // namespace bckinfo::transfer
