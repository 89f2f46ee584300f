/*
 * Checks the reading of low-byte-first integers from a nine-byte array and the bounds test for
 * such reads, including offsets and widths whose sum wraps around. Each byte holds its offset plus
 * one, so an expected number shows which bytes were read.
 */
#include "saveset/bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace bckinfo::saveset {
namespace {

constexpr std::array<std::uint8_t, 9> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

TEST(LittleEndianRead, AssemblesFromAnyOffsetLowByteFirst) {
  EXPECT_EQ(readLittleEndian(kBytes, 1, 2), 0x0302u);  // unaligned
  EXPECT_EQ(readLittleEndian(kBytes, 3, 4), 0x07060504u);
  EXPECT_EQ(readLittleEndian(kBytes, 1, 8), 0x0908070605040302ull);
  EXPECT_EQ(readU16(kBytes, 7), 0x0908u);
  // Every width, the usual ones read without the loop and the others with it.
  const std::uint64_t byWidth[9] = {0, 0x01, 0x0201, 0x030201, 0x04030201, 0x0504030201, 0x060504030201,
                                    0x07060504030201, 0x0807060504030201};
  for (std::size_t width = 0; width <= 8; ++width) {
    EXPECT_EQ(littleEndianValue(Bytes(kBytes).first(width)), byWidth[width]) << width;
  }
}

TEST(LittleEndianRead, RefusesAnythingThatDoesNotFitWithoutOverflowing) {
  struct Case {
    std::size_t offset, width;
  };
  // SIZE_MAX + 2 wraps to 1 and SIZE_MAX - 1 + 4 wraps to 2, so comparing the plain sum with 9
  // would accept both. {10, 0} asks for no bytes but starts past the end.
  for (Case c : {Case{8, 2}, Case{9, 1}, Case{10, 0}, Case{SIZE_MAX, 2}, Case{1, SIZE_MAX},
                 Case{SIZE_MAX - 1, 4}}) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " width " << c.width);
    EXPECT_FALSE(fitsIn(kBytes, c.offset, c.width));
    EXPECT_FALSE(bytesAt(kBytes, c.offset, c.width).has_value());
  }
  EXPECT_TRUE(fitsIn(kBytes, 9, 0));  // an empty value at the very end
  EXPECT_TRUE(fitsIn(kBytes, 0, 9));
}

}  // namespace
}  // namespace bckinfo::saveset
