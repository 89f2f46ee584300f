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

// Whole savesets: every block with its records, file records with their
// attribute items, file data spread over as many blocks as it takes, a
// redundancy block after each group of data blocks and after the last,
// and both checksums of every block. The checksums are computed here on
// their own (zlib's crc32, a bit-by-bit CRC-16/ARC), not by the program's
// code, so that a test of the program's check is a test against BACKUP's
// rules.

// File record attribute types.
namespace file {
constexpr std::uint16_t FILENAME = 0x2a, STRUCLEV = 0x2b, FID = 0x2c, BACKLINK = 0x2d, FILESIZE = 0x2e,
                        UIC = 0x2f, FPRO = 0x30, UCHAR = 0x33, RECATTR = 0x34, REVISION = 0x35, CREDATE = 0x36,
                        REVDATE = 0x37, EXPDATE = 0x38, BAKDATE = 0x39;
}

// Record types.
constexpr std::uint16_t kFillerRecord = 0, kFileRecord = 3, kFileDataRecord = 4;

struct CalendarDate {
  int year = 2011, month = 10, day = 3, hour = 18, minute = 42, second = 7, hundredths = 31;
};

struct FileSpec {
  std::string name = "[DATA]FILE.TXT;1";
  bool named = true;                  // false: the record holds no name item
  FileId fid{1, 1, 0};
  FileId did{4, 4, 0};
  std::uint32_t usedBlocks = 1;       // blocks of data stored
  std::uint16_t firstFreeByte = 0;    // 0: the data end on a block boundary
  std::uint32_t allocated = 0;        // default: usedBlocks rounded up to 3
  std::uint8_t organisationAndFormat = 0x02;  // sequential, variable length
  std::uint8_t recordAttributes = 0x02;       // carriage return
  std::uint16_t recordSize = 0;
  std::uint32_t owner = 0x00010004;   // [1,4]
  std::uint16_t protection = 0xFA00;  // System:RWED, Owner:RWED, Group:RE, World:
  bool directory = false;
  std::uint16_t revisions = 1;
  std::optional<CalendarDate> created = CalendarDate{};
  std::optional<CalendarDate> revised{};
  std::optional<CalendarDate> expires{};
  std::optional<CalendarDate> backedUp{};
  std::vector<Item> extraItems{};     // after the known ones: types the program does not know
};

struct WholeSavesetSpec {
  std::string name = "WHOLE.BCK";
  std::uint32_t blockSize = 32256;
  std::uint16_t groupSize = 10;       // 0: no redundancy blocks
  bool crcs = true;                   // false: FLAGS bit 0, every CRC field 0
  std::uint16_t opsys = 0x0400;
  std::vector<FileSpec> files{};
  // The records before the files, as given (a backup summary record, and
  // for an image save its volume summary record); none: a backup summary
  // of the fields above.
  std::vector<RecordSpec> summaryRecords{};
  std::uint16_t volumeNumber = 1;  // VOLNUM of every data block
  std::uint32_t flags = 0;         // FLAGS bits beside the no-CRC bit (2: compressed), in every block
};

// One line of the listing the program is expected to print, as values.
struct ManifestEntry {
  std::string name;
  std::uint32_t blocksUsed;
  std::uint32_t allocated;
  std::uint64_t bytes;
  std::string created;     // dd-MMM-yyyy hh:mm:ss.cc, empty when not set
  bool directory;
};

struct BuiltBlock {
  std::size_t offset;
  std::uint32_t number;
  bool redundancy;
};

struct WholeSaveset {
  ByteVector bytes;
  std::vector<BuiltBlock> blocks;
  std::vector<ManifestEntry> manifest;
  std::size_t dataBlocks = 0;
  std::size_t redundancyBlocks = 0;
  // The listing the program prints: a blank line, a line a file, the total.
  std::string listing() const;
};

WholeSaveset wholeSaveset(const WholeSavesetSpec& spec);

// The two checksums of the block of size bytes at offset written again
// (after a test changed a field), as BACKUP would have written them; the
// CRC only when withCrc.
void sealBlock(ByteVector& bytes, std::size_t offset, std::size_t size, bool withCrc);
// Every redundancy block of built made again over its group's data blocks
// and sealed, after a test changed data blocks and sealed them again.
void sealRedundancyBlocks(WholeSaveset& built, std::size_t blockSize, bool withCrc);

// The standard CRC-32 (zlib) and CRC-16/ARC (bit by bit) of a block, with
// bytes 36-39 and 254-255 taken as zero.
std::uint32_t referenceBlockCrc(const std::uint8_t* block, std::size_t size);
std::uint16_t referenceHeaderChecksum(const std::uint8_t* block);

// The listing line of one file, as the program prints it.
std::string listingLine(const ManifestEntry& entry);

}  // namespace bckinfo::testing
