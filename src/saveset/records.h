#pragma once

// On-disk records that every saveset starts with: the 256-byte block header
// and the 16-byte record header. Each is decoded field by field from the
// bytes read into a plain struct.

#include <array>
#include <cstdint>
#include <span>

namespace bckinfo::saveset {

constexpr std::size_t kBlockHeaderSize = 256;
constexpr std::size_t kRecordHeaderSize = 16;

// Structure levels of the savesets the program recognises.
constexpr std::uint16_t kStructureLevelV1 = 0x0101;
constexpr std::uint16_t kStructureLevelV5 = 0x0501;

// Record types.
constexpr std::uint16_t kBackupSummaryRecord = 1;
constexpr std::uint16_t kVolumeSummaryRecord = 2;

// APPLIC of a block: one of data, or a redundancy (XOR) block of its group.
constexpr std::uint16_t kDataBlock = 1;
constexpr std::uint16_t kRedundancyBlock = 2;

// Block sizes a saveset's blocks may have: BACKUP writes 2,048 to 65,534
// bytes; smaller ones down to 512 are still walked.
constexpr std::uint32_t kSmallestBlock = 512;
constexpr std::uint32_t kLargestBlock = 65535;

// FLAGS bit of the block header: the saveset is compressed.
constexpr std::uint32_t kBlockFlagCompressed = 0x2;

// A file identifier: the file number is split, low 16 bits first and the
// high 8 bits last.
struct FileIdentifier {
  std::uint16_t NUM;  // file number, low 16 bits
  std::uint16_t SEQ;  // sequence number
  std::uint8_t RVN;   // relative volume number
  std::uint8_t NMX;   // file number, high 8 bits

  std::uint32_t fileNumber() const { return NUM + NMX * 65536u; }
};

// A counted string: a count byte, then up to capacity bytes of text.
template <std::size_t Capacity>
struct CountedString {
  std::uint8_t count;
  std::array<std::uint8_t, Capacity> text;

  // The text as far as the field holds it: a count byte may claim more
  // than the field's capacity, and nothing beyond the field is shown.
  std::span<const std::uint8_t> shown() const {
    return std::span<const std::uint8_t>(text).first(count < Capacity ? count : Capacity);
  }
};

struct BlockHeader {
  std::uint16_t SIZE;      // offset of the first record header
  std::uint16_t OPSYS;
  std::uint16_t SUBSYS;
  std::uint16_t APPLIC;
  std::uint32_t NUMBER;
  std::uint16_t STRUCLEV;
  std::uint16_t VOLNUM;
  std::uint32_t CRC;
  std::uint32_t BLOCKSIZE;
  std::uint32_t FLAGS;
  CountedString<31> SSNAME;
  FileIdentifier FID;
  FileIdentifier DID;
  CountedString<127> FILENAME;
  // File attributes of the saved file (not those of the record header).
  std::uint8_t RTYPE;
  std::uint8_t RATTRIB;
  std::uint16_t RSIZE;
  std::uint8_t BKTSIZE;
  std::uint8_t VFCSIZE;
  std::uint16_t MAXREC;
  std::uint32_t FILESIZE;
  std::uint16_t CHECKSUM;
};

struct RecordHeader {
  std::uint16_t RSIZE;  // record data bytes after this header
  std::uint16_t RTYPE;
  std::uint32_t FLAGS;
  std::uint32_t ADDRESS;
  std::uint16_t BLOCKFLAGS;
};

FileIdentifier decodeFileIdentifier(std::span<const std::uint8_t, 6> raw);
BlockHeader decodeBlockHeader(std::span<const std::uint8_t, kBlockHeaderSize> raw);
RecordHeader decodeRecordHeader(std::span<const std::uint8_t, kRecordHeaderSize> raw);

}  // namespace bckinfo::saveset
