#pragma once

// The two checksums every saveset block carries, computed over the block as
// BACKUP computes them: with the fields that hold them (CRC, bytes 36 to 39,
// and CHECKSUM, bytes 254 and 255) taken as zero.
//
//  - The block CRC (offset 36) is the standard reflected CRC-32 of the
//    whole block (zlib's crc32). A saveset written without CRCs (FLAGS
//    bit 0) holds 0 there.
//  - The header checksum (offset 254) is CRC-16/ARC (reflected polynomial
//    0xA001, start 0, no final xor) of the 256-byte header alone; every
//    block has it.

#include <cstdint>

#include "saveset/bytes.h"

namespace bckinfo::saveset {

constexpr std::size_t kBlockCrcOffset = 36;
constexpr std::size_t kHeaderChecksumOffset = 254;

// FLAGS bit of the block header: the saveset was written without block CRCs.
constexpr std::uint32_t kBlockFlagNoCrc = 0x1;

// The standard CRC-32 of bytes, continuing from crc (0 to start).
std::uint32_t crc32(std::uint32_t crc, Bytes bytes);

// The CRC-32 of a whole block, its CRC and CHECKSUM fields taken as zero.
// block holds at least the 256-byte header.
std::uint32_t blockCrc(Bytes block);

// CRC-16/ARC of the first 256 bytes of block, its CRC and CHECKSUM fields
// taken as zero. block holds at least the 256-byte header.
std::uint16_t headerChecksum(Bytes block);


}  // namespace bckinfo::saveset
