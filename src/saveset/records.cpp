#include "saveset/records.h"

#include <algorithm>

#include "cli/print.h"
#include "saveset/bytes.h"

namespace bckinfo::saveset {
namespace {

// Width of the two reserved areas of the block header and of the one in the
// record header, as the dumps name them.
constexpr int kBlockReservedFirst = 20;
constexpr int kBlockReservedSecond = 22;
constexpr int kRecordReserved = 2;

template <std::size_t Offset>
FileIdentifier decodeFileIdentifier(std::span<const std::uint8_t, kBlockHeaderSize> raw) {
  FileIdentifier id{};
  id.NUM = le16(raw.subspan<Offset + 0, 2>());
  id.SEQ = le16(raw.subspan<Offset + 2, 2>());
  id.RVN = le8(raw.subspan<Offset + 4, 1>());
  id.NMX = le8(raw.subspan<Offset + 5, 1>());
  return id;
}

template <std::size_t Offset, std::size_t Capacity>
CountedString<Capacity> decodeCountedString(std::span<const std::uint8_t, kBlockHeaderSize> raw) {
  CountedString<Capacity> string{};
  string.count = le8(raw.subspan<Offset, 1>());
  auto text = raw.subspan<Offset + 1, Capacity>();
  std::copy(text.begin(), text.end(), string.text.begin());
  return string;
}

// A count byte may claim more than the field holds; the dump never shows a
// byte from beyond the field.
template <std::size_t Capacity>
int shownLength(const CountedString<Capacity>& string) {
  return string.count < Capacity ? string.count : static_cast<int>(Capacity);
}

template <std::size_t Capacity>
const char* textOf(const CountedString<Capacity>& string) {
  return reinterpret_cast<const char*>(string.text.data());
}

int fileNumber(const FileIdentifier& id) { return id.NUM + id.NMX * 65536; }

}  // namespace

BlockHeader decodeBlockHeader(std::span<const std::uint8_t, kBlockHeaderSize> raw) {
  BlockHeader h{};
  h.SIZE      = le16(raw.subspan<0, 2>());
  h.OPSYS     = le16(raw.subspan<2, 2>());
  h.SUBSYS    = le16(raw.subspan<4, 2>());
  h.APPLIC    = le16(raw.subspan<6, 2>());
  h.NUMBER    = le32(raw.subspan<8, 4>());
  //            12..31 reserved
  h.STRUCLEV  = le16(raw.subspan<32, 2>());
  h.VOLNUM    = le16(raw.subspan<34, 2>());
  h.CRC       = le32(raw.subspan<36, 4>());
  h.BLOCKSIZE = le32(raw.subspan<40, 4>());
  h.FLAGS     = le32(raw.subspan<44, 4>());
  h.SSNAME    = decodeCountedString<48, 31>(raw);
  h.FID       = decodeFileIdentifier<80>(raw);
  h.DID       = decodeFileIdentifier<86>(raw);
  h.FILENAME  = decodeCountedString<92, 127>(raw);
  h.RTYPE     = le8(raw.subspan<220, 1>());
  h.RATTRIB   = le8(raw.subspan<221, 1>());
  h.RSIZE     = le16(raw.subspan<222, 2>());
  h.BKTSIZE   = le8(raw.subspan<224, 1>());
  h.VFCSIZE   = le8(raw.subspan<225, 1>());
  h.MAXREC    = le16(raw.subspan<226, 2>());
  h.FILESIZE  = le32(raw.subspan<228, 4>());
  //            232..253 reserved
  h.CHECKSUM  = le16(raw.subspan<254, 2>());
  return h;
}

RecordHeader decodeRecordHeader(std::span<const std::uint8_t, kRecordHeaderSize> raw) {
  RecordHeader h{};
  h.RSIZE      = le16(raw.subspan<0, 2>());
  h.RTYPE      = le16(raw.subspan<2, 2>());
  h.FLAGS      = le32(raw.subspan<4, 4>());
  h.ADDRESS    = le32(raw.subspan<8, 4>());
  h.BLOCKFLAGS = le16(raw.subspan<12, 2>());
  //             14..15 reserved
  return h;
}

// Each dump is a few print calls of one line per field: a -v run over many
// savesets prints these headers for every one of them.
void dumpBlockHeader(const BlockHeader& h) {
  print<"Block header\n"
        "  SIZE: %d\n"
        "  OPSYS: %d\n"
        "  SUBSYS: %d\n"
        "  APPLIC: %d\n"
        "  NUMBER: %d\n"
        "  %d bytes reserved\n"
        "  STRUCLEV: 0x%04x\n"
        "  VOLNUM: %d\n"
        "  CRC: 0x%08x\n"
        "  BLOCKSIZE: %d\n"
        "  FLAGS: 0x%08x\n"
        "  SSNAME: \"%.*s\"\n"
        "  FID: %d,%d,%d\n"
        "  DID: %d,%d,%d\n"
        "  FILENAME: \"%.*s\"\n">(
        h.SIZE,
        h.OPSYS,
        h.SUBSYS,
        h.APPLIC,
        static_cast<std::int32_t>(h.NUMBER),
        kBlockReservedFirst,
        h.STRUCLEV,
        h.VOLNUM,
        h.CRC,
        static_cast<std::int32_t>(h.BLOCKSIZE),
        h.FLAGS,
        shownLength(h.SSNAME), textOf(h.SSNAME),
        fileNumber(h.FID), h.FID.SEQ, h.FID.RVN,
        fileNumber(h.DID), h.DID.SEQ, h.DID.RVN,
        shownLength(h.FILENAME), textOf(h.FILENAME));
  if (h.FILENAME.count != 0) {
    print<"  RTYPE: 0x%02x\n"
          "  RATTRIB: 0x%02x\n"
          "  RSIZE: %d\n"
          "  BKTSIZE: %d\n"
          "  VFCSIZE: %d\n"
          "  MAXREC: %d\n"
          "  FILESIZE: %d\n">(
          h.RTYPE,
          h.RATTRIB,
          h.RSIZE,
          h.BKTSIZE,
          h.VFCSIZE,
          h.MAXREC,
          static_cast<std::int32_t>(h.FILESIZE));
  }
  print<"  %d bytes reserved\n"
        "  CHECKSUM: 0x%04x\n">(
        kBlockReservedSecond,
        h.CHECKSUM);
}

void dumpRecordHeader(const RecordHeader& h) {
  print<"Record header\n"
        "  RSIZE: %d\n"
        "  RTYPE: %d\n"
        "  FLAGS: 0x%08x\n"
        "  ADDRESS: %d\n"
        "  BLOCKFLAGS: 0x%04x\n"
        "  %d bytes reserved\n">(
        h.RSIZE,
        h.RTYPE,
        h.FLAGS,
        static_cast<std::int32_t>(h.ADDRESS),
        h.BLOCKFLAGS,
        kRecordReserved);
}

}  // namespace bckinfo::saveset
