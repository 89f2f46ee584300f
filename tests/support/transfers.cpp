#include "transfers.h"

#include <zlib.h>

#include <algorithm>
#include <string>

#include "saveset_builder.h"

namespace bckinfo::testing {
namespace {
constexpr std::uint8_t kCr = 0x0d, kLf = 0x0a;

void put(ByteVector& out, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Both checksums, with bytes 36-39 and 254-255 taken as zero.
void seal(ByteVector& block, bool crcs) {
  std::fill_n(block.begin() + 36, 4, 0);
  std::fill_n(block.begin() + 254, 2, 0);
  if (crcs) put(block, 36, ::crc32(0L, block.data(), static_cast<uInt>(block.size())), 4);
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    const bool zero = (i >= 36 && i < 40) || i >= 254;
    crc = static_cast<std::uint16_t>(crc ^ (zero ? 0 : block[i]));
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  put(block, 254, crc, 2);
}

}  // namespace

ByteVector movedSaveset(const MovedSpec& spec) {
  ByteVector bytes;
  const std::size_t size = spec.blockSize;
  for (std::size_t n = 1; n <= spec.dataBlocks + 1; ++n) {
    const bool redundancy = n == spec.dataBlocks + 1;
    BlockHeaderSpec header{.APPLIC = static_cast<std::uint16_t>(redundancy ? 2 : 1),
                           .NUMBER = static_cast<std::uint32_t>(n),
                           .STRUCLEV = static_cast<std::uint16_t>(redundancy ? 0 : 0x0101),
                           .BLOCKSIZE = redundancy ? 0 : spec.blockSize,
                           .FLAGS = spec.crcs ? 0u : 1u,
                           .SSNAME = redundancy ? "" : "MOVED.BCK"};
    ByteVector block = blockHeader(header);
    if (n == 1) {
      const ByteVector summary = record({.items = {textItem(backup::SSNAME, "MOVED.BCK"),
                                                   u32Item(backup::BLOCKSIZE, spec.blockSize),
                                                   u16Item(backup::XORSIZE, 10)}});
      block.insert(block.end(), summary.begin(), summary.end());
    }
    const std::size_t dataFrom = block.size();
    block.resize(size);
    for (std::size_t i = dataFrom; i < size; ++i) block[i] = static_cast<std::uint8_t>(i * 13 + n * 7);
    if (spec.crLfInData && n == 2) {
      const std::string line = "A LINE OF TEXT\r\n";
      for (std::size_t i = dataFrom; i < size; ++i) {
        block[i] = static_cast<std::uint8_t>(line[(i - dataFrom) % line.size()]);
      }
    } else if (spec.crLfInData && n == 3) {
      for (std::size_t at : {dataFrom + 100, size - 200}) {
        block[at] = kCr;
        block[at + 1] = kLf;
      }
    }
    seal(block, spec.crcs);
    bytes.insert(bytes.end(), block.begin(), block.end());
  }
  return bytes;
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
