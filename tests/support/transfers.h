#pragma once

// What transfers do to a file's bytes, for tests of their diagnosis: the
// text-mode conversions, VMS variable-length record framing and padding
// at the end.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bckinfo::testing {

using ByteVector = std::vector<std::uint8_t>;

// Every LF (0x0a) becomes CR LF.
ByteVector lfToCrLf(const ByteVector& bytes);
// Every LF not after a CR becomes CR LF.
ByteVector bareLfToCrLf(const ByteVector& bytes);
// Every CR LF becomes LF.
ByteVector crLfToLf(const ByteVector& bytes);
// Each record of recordSize bytes behind its 2-byte little-endian length,
// a zero byte after an odd one.
ByteVector recordFramed(const ByteVector& bytes, std::size_t recordSize);
// count bytes of value after the end.
ByteVector padded(ByteVector bytes, std::size_t count, std::uint8_t value);

}  // namespace bckinfo::testing
