#pragma once

// Little-endian reads for saveset bytes. Every value is assembled byte by
// byte, so nothing depends on alignment or on the host's byte order.
//
// Two kinds of read:
//  - fixed layouts (block header, record header) take fixed-extent spans, so
//    an offset or width that does not fit the layout fails to compile;
//  - attribute values, whose position comes from the file, go through
//    readLittleEndian(), which checks the bound first and returns nothing
//    when the value does not fit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace bckinfo::saveset {

using Bytes = std::span<const std::uint8_t>;

// The value of up to eight bytes, least significant byte first.
constexpr std::uint64_t valueOfBytes(Bytes bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i > 0; --i) {
    value = (value << 8) | bytes[i - 1];
  }
  return value;
}

constexpr std::uint8_t le8(std::span<const std::uint8_t, 1> b) { return b[0]; }
constexpr std::uint16_t le16(std::span<const std::uint8_t, 2> b) {
  return static_cast<std::uint16_t>(valueOfBytes(b));
}
constexpr std::uint32_t le32(std::span<const std::uint8_t, 4> b) {
  return static_cast<std::uint32_t>(valueOfBytes(b));
}
constexpr std::uint64_t le64(std::span<const std::uint8_t, 8> b) { return valueOfBytes(b); }

// The same for bytes whose count is only known at run time. The widths
// numbers come in are read as fixed widths, without a loop: captured
// numbers are read this way for every saveset.
constexpr std::uint64_t littleEndianValue(Bytes bytes) {
  switch (bytes.size()) {
    case 1: return le8(bytes.first<1>());
    case 2: return le16(bytes.first<2>());
    case 4: return le32(bytes.first<4>());
    case 8: return le64(bytes.first<8>());
    default: return valueOfBytes(bytes);
  }
}

// True when count bytes starting at offset lie inside data. Written so that
// neither side can overflow, whatever offset and count hold.
constexpr bool fitsIn(Bytes data, std::size_t offset, std::size_t count) {
  return offset <= data.size() && count <= data.size() - offset;
}

// The width bytes at offset, or nothing when they do not all lie in data.
constexpr std::optional<Bytes> bytesAt(Bytes data, std::size_t offset, std::size_t width) {
  if (!fitsIn(data, offset, width)) {
    return std::nullopt;
  }
  return data.subspan(offset, width);
}

// An unsigned little-endian value of width bytes (1 to 8) at offset, or
// nothing when it does not fit.
constexpr std::optional<std::uint64_t> readLittleEndian(Bytes data, std::size_t offset,
                                                        std::size_t width) {
  std::optional<Bytes> bytes = bytesAt(data, offset, width);
  if (!bytes) {
    return std::nullopt;
  }
  return littleEndianValue(*bytes);
}

constexpr std::optional<std::uint16_t> readU16(Bytes data, std::size_t offset) {
  std::optional<std::uint64_t> value = readLittleEndian(data, offset, 2);
  if (!value) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(*value);
}

}  // namespace bckinfo::saveset
