#pragma once

// The XOR of blocks, which a redundancy block holds of its group: one loop
// for the threads that sum a file ahead, the check and the mends.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace bckinfo::bytes {

// XORs from into to, over the shorter of the two. The two never overlap:
// restrict pointers and a count of its own keep this a loop the compiler
// vectorises.
inline void xorInto(std::span<std::uint8_t> to, std::span<const std::uint8_t> from) {
  const std::size_t n = std::min(to.size(), from.size());
  std::uint8_t* __restrict into = to.data();
  const std::uint8_t* __restrict bytes = from.data();
  for (std::size_t i = 0; i < n; ++i) into[i] ^= bytes[i];
}

}  // namespace bckinfo::bytes
