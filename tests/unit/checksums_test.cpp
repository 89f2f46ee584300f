// The two block checksums: the CRC-32 and CRC-16/ARC check values, and the
// rule that the fields holding them count as zero, whatever they hold.
#include "saveset/checksums.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace bckinfo::testing {
namespace {

saveset::Bytes bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// CRC-16/ARC bit by bit, as its definition reads.
std::uint16_t crc16ArcReference(saveset::Bytes bytes) {
  std::uint16_t crc = 0;
  for (std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
  }
  return crc;
}

TEST(ChecksumsTest, CheckValuesAndContinuation) {
  EXPECT_EQ(saveset::crc32(0, bytesOf("123456789")), 0xCBF43926u);
  EXPECT_EQ(saveset::crc32(saveset::crc32(0, bytesOf("1234")), bytesOf("56789")), 0xCBF43926u);
  EXPECT_EQ(saveset::crc32(0, {}), 0u);
  EXPECT_EQ(crc16ArcReference(bytesOf("123456789")), 0xBB3D);
}

TEST(ChecksumsTest, BothChecksumsTakeTheirFieldsAsZero) {
  for (std::size_t size : {std::size_t{256}, std::size_t{512}, std::size_t{8192}, std::size_t{32256}}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> block(size);
    for (std::size_t i = 0; i < size; ++i) {
      block[i] = static_cast<std::uint8_t>(i * 131 + 7);
    }
    std::vector<std::uint8_t> zeroed = block;
    for (std::size_t i : {36u, 37u, 38u, 39u, 254u, 255u}) {
      zeroed[i] = 0;
    }
    // An independent computation: zlib over the copy with the fields cleared.
    EXPECT_EQ(saveset::blockCrc(block), ::crc32(0, zeroed.data(), static_cast<uInt>(zeroed.size())));
    EXPECT_EQ(saveset::blockCrc(block), saveset::blockCrc(zeroed));

    const std::uint16_t arc = crc16ArcReference(saveset::Bytes(zeroed).first(256));
    EXPECT_EQ(saveset::headerChecksum(block), arc);

    // A change in the header changes both; past the header, only the CRC.
    std::vector<std::uint8_t> changed = block;
    changed[100] ^= 1;
    EXPECT_NE(saveset::blockCrc(changed), saveset::blockCrc(block));
    EXPECT_NE(saveset::headerChecksum(changed), arc);
    if (size > 256) {
      changed = block;
      changed[size - 1] ^= 1;
      EXPECT_NE(saveset::blockCrc(changed), saveset::blockCrc(block));
      EXPECT_EQ(saveset::headerChecksum(changed), arc);
    }
  }
}

}  // namespace
}  // namespace bckinfo::testing
