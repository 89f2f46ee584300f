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

constexpr std::array<std::uint16_t, 256> crc16ArcTable() {
  std::array<std::uint16_t, 256> table{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xA001u : crc >> 1;
    }
    table[byte] = static_cast<std::uint16_t>(crc);
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> kCrc16Arc = crc16ArcTable();

std::uint16_t crc16Arc(std::uint16_t crc, Bytes bytes) {
  for (std::uint8_t byte : bytes) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrc16Arc[(crc ^ byte) & 0xFFu]);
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
