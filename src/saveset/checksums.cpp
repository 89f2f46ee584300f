#include "saveset/checksums.h"

#include <array>
#include <limits>

#include "saveset/records.h"

#if defined(BCKINFO_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

namespace bckinfo::saveset {
namespace {

constexpr std::array<std::uint8_t, 4> kZeroCrcField{};
constexpr std::array<std::uint8_t, 2> kZeroChecksumField{};

// Bytes 0-35, then 40-253: the header less its two checksum fields.
constexpr std::size_t kAfterCrcField = kBlockCrcOffset + kZeroCrcField.size();
constexpr std::size_t kAfterChecksumField = kHeaderChecksumOffset + kZeroChecksumField.size();
static_assert(kAfterChecksumField == kBlockHeaderSize);

// CRC-16/ARC eight bytes at a time (slicing by eight): table k gives the
// CRC of a byte followed by k zero bytes, so that the eight bytes' parts
// are looked up side by side rather than one after another.
using Crc16Tables = std::array<std::array<std::uint16_t, 256>, 8>;
constexpr Crc16Tables crc16ArcTables() {
  Crc16Tables tables{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xA001u : crc >> 1;
    }
    tables[0][byte] = static_cast<std::uint16_t>(crc);
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (std::size_t byte = 0; byte < 256; ++byte) {
      const std::uint16_t before = tables[k - 1][byte];
      tables[k][byte] = static_cast<std::uint16_t>((before >> 8) ^ tables[0][before & 0xFFu]);
    }
  }
  return tables;
}
constexpr Crc16Tables kCrc16Arc = crc16ArcTables();

std::uint16_t crc16Arc(std::uint16_t crc, Bytes bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t low = (crc ^ p[0]) & 0xFFu;
    const std::uint32_t high = ((crc >> 8) ^ p[1]) & 0xFFu;
    crc = static_cast<std::uint16_t>(kCrc16Arc[7][low] ^ kCrc16Arc[6][high] ^ kCrc16Arc[5][p[2]] ^
                                     kCrc16Arc[4][p[3]] ^ kCrc16Arc[3][p[4]] ^ kCrc16Arc[2][p[5]] ^
                                     kCrc16Arc[1][p[6]] ^ kCrc16Arc[0][p[7]]);
  }
  for (; n > 0; --n, ++p) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrc16Arc[0][(crc ^ *p) & 0xFFu]);
  }
  return crc;
}

}  // namespace

std::uint32_t crc32(std::uint32_t crc, Bytes bytes) {
#if defined(BCKINFO_HAVE_LIBDEFLATE)
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
#else
  // zlib takes a length of at most UINT_MAX at a time.
  constexpr std::size_t kMost = std::numeric_limits<uInt>::max();
  while (bytes.size() > kMost) {
    crc = static_cast<std::uint32_t>(::crc32(crc, bytes.data(), static_cast<uInt>(kMost)));
    bytes = bytes.subspan(kMost);
  }
  return static_cast<std::uint32_t>(::crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
#endif
}

std::uint32_t blockCrc(Bytes block) {
  std::uint32_t crc = crc32(0, block.first(kBlockCrcOffset));
  crc = crc32(crc, kZeroCrcField);
  crc = crc32(crc, block.subspan(kAfterCrcField, kHeaderChecksumOffset - kAfterCrcField));
  crc = crc32(crc, kZeroChecksumField);
  return crc32(crc, block.subspan(kAfterChecksumField));
}

std::uint16_t headerChecksum(Bytes block) {
  std::uint16_t crc = crc16Arc(0, block.first(kBlockCrcOffset));
  crc = crc16Arc(crc, kZeroCrcField);
  crc = crc16Arc(crc, block.subspan(kAfterCrcField, kHeaderChecksumOffset - kAfterCrcField));
  return crc16Arc(crc, kZeroChecksumField);
}


}  // namespace bckinfo::saveset
