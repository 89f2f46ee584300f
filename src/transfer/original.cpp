/*
 * Copies the source's bytes out in order, moving on by what came, and releases only bytes it has
 * already copied.
 */
#include "transfer/original.h"

#include <cstring>

namespace bckinfo::transfer {

std::size_t Original::read(std::uint8_t* to, std::size_t count) {
  if (count == 0) return 0;
  const bytes::Bytes got = source_->at(at_, count);
  if (got.empty()) return 0;
  std::memcpy(to, got.data(), got.size());
  at_ += got.size();
  if (releasing_) source_->release(at_);
  return got.size();
}

}  // namespace bckinfo::transfer
