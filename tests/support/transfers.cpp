#include "transfers.h"

#include <algorithm>

namespace bckinfo::testing {
namespace {
constexpr std::uint8_t kCr = 0x0d, kLf = 0x0a;
}

ByteVector lfToCrLf(const ByteVector& bytes) {
  ByteVector out;
  for (std::uint8_t b : bytes) {
    if (b == kLf) out.push_back(kCr);
    out.push_back(b);
  }
  return out;
}

ByteVector bareLfToCrLf(const ByteVector& bytes) {
  ByteVector out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == kLf && (i == 0 || bytes[i - 1] != kCr)) out.push_back(kCr);
    out.push_back(bytes[i]);
  }
  return out;
}

ByteVector crLfToLf(const ByteVector& bytes) {
  ByteVector out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == kCr && i + 1 < bytes.size() && bytes[i + 1] == kLf) continue;
    out.push_back(bytes[i]);
  }
  return out;
}

ByteVector recordFramed(const ByteVector& bytes, std::size_t recordSize) {
  ByteVector out;
  for (std::size_t at = 0; at < bytes.size(); at += recordSize) {
    const std::size_t length = std::min(recordSize, bytes.size() - at);
    out.push_back(static_cast<std::uint8_t>(length));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
               bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    if (length % 2 != 0) out.push_back(0);
  }
  return out;
}

ByteVector padded(ByteVector bytes, std::size_t count, std::uint8_t value) {
  bytes.insert(bytes.end(), count, value);
  return bytes;
}

}  // namespace bckinfo::testing
