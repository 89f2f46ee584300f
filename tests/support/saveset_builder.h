#pragma once

// Builds saveset bytes for tests from a readable description: the block
// header's fields, then records made of attribute items. Every field has a
// plain default, so a test names only what it is about. Malformed savesets
// are described with the overrides (a raw item SIZE, a record RSIZE, a
// counted-string count, raw record data).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bckinfo::testing {

using ByteVector = std::vector<std::uint8_t>;

// Backup summary attribute types.
namespace backup {
constexpr std::uint16_t SSNAME = 1, COMMAND = 2, COMMENT = 3, USERNAME = 4, USERUIC = 5, DATE = 6,
                        OPSYS = 7, SYSVER = 8, NODENAME = 9, SIR = 10, DRIVEID = 11, BACKVER = 12,
                        BLOCKSIZE = 13, XORSIZE = 14, BUFFERS = 15, VOLSETNAM = 16, NVOLS = 17,
                        BACKSIZE = 18, BACKFILES = 19, CRYPDATKEY = 81, CRYPAESDATKEY = 100;
}

struct FileId {
  std::uint32_t number = 0;  // 24 bits: low 16 first, high 8 last in the field
  std::uint16_t sequence = 0;
  std::uint8_t volume = 0;
};

struct BlockHeaderSpec {
  std::uint16_t SIZE = 256;
  std::uint16_t OPSYS = 0;
  std::uint16_t SUBSYS = 0;
  std::uint16_t APPLIC = 0;
  std::uint32_t NUMBER = 0;
  std::uint16_t STRUCLEV = 0x0101;
  std::uint16_t VOLNUM = 1;
  std::uint32_t CRC = 0;
  std::uint32_t BLOCKSIZE = 32256;
  std::uint32_t FLAGS = 0;
  std::string SSNAME{};
  std::optional<std::uint8_t> ssnameCount{};  // default: the text's length
  FileId FID{};
  FileId DID{};
  std::string FILENAME{};
  std::optional<std::uint8_t> filenameCount{};
  std::uint8_t RTYPE = 0;
  std::uint8_t RATTRIB = 0;
  std::uint16_t RSIZE = 0;
  std::uint8_t BKTSIZE = 0;
  std::uint8_t VFCSIZE = 0;
  std::uint16_t MAXREC = 0;
  std::uint32_t FILESIZE = 0;
  std::uint16_t CHECKSUM = 0;
};

struct Item {
  std::uint16_t type = 0;
  ByteVector value{};
  std::optional<std::uint16_t> size{};  // default: the value's length
};

Item textItem(std::uint16_t type, std::string_view text);
Item bytesItem(std::uint16_t type, ByteVector bytes);
Item u8Item(std::uint16_t type, std::uint8_t value);
Item u16Item(std::uint16_t type, std::uint16_t value);
Item u32Item(std::uint16_t type, std::uint32_t value);
Item u64Item(std::uint16_t type, std::uint64_t value);
Item endItem(std::uint16_t size = 0);  // type 0: ends the walk

struct RecordSpec {
  std::uint16_t RTYPE = 1;
  std::uint32_t FLAGS = 0;
  std::uint32_t ADDRESS = 0;
  std::uint16_t BLOCKFLAGS = 0;
  std::uint16_t STRUCLEV = 0x0101;
  std::vector<Item> items{};
  std::size_t padding = 0;             // zero bytes after the items, inside RSIZE
  std::optional<ByteVector> rawData{};   // replaces the structure level and items
  std::optional<std::uint16_t> RSIZE{};  // default: the data's length
};

struct SavesetSpec {
  BlockHeaderSpec header{};
  std::vector<RecordSpec> records{};  // placed one after another from header.SIZE on
  std::size_t fileSize = 0;         // zero-pad the file to this size
};

ByteVector blockHeader(const BlockHeaderSpec& spec);
ByteVector recordData(const RecordSpec& spec);
ByteVector record(const RecordSpec& spec);  // header and data
ByteVector saveset(const SavesetSpec& spec);

// A saveset whose backup summary record holds items, and nothing else.
ByteVector savesetWith(std::vector<Item> items);

void appendLittleEndian(ByteVector& out, std::uint64_t value, int bytes);

}  // namespace bckinfo::testing
