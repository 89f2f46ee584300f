/*
 * Turns the raw bytes of a block header or record header into plain structs, one field at a time
 * at fixed offsets. Text and numbers are copied out, so a result outlives the buffer it came from.
 * Nothing is judged here: values are passed on as found, and readBlockHeader and readRecord in the
 * reader decide what to accept.
 */
#include "saveset/records.h"

#include <algorithm>

#include "saveset/bytes.h"

namespace bckinfo::saveset {

// Bytes 05 00 01 00 00 02 give NUM 5, SEQ 1, RVN 0 and NMX 2, so fileNumber() is 2 * 65536 + 5 =
// 131077.
FileIdentifier decodeFileIdentifier(std::span<const std::uint8_t, 6> raw) {
  FileIdentifier id{};
  id.NUM = le16(raw.first<2>());
  id.SEQ = le16(raw.subspan<2, 2>());
  id.RVN = le8(raw.subspan<4, 1>());
  id.NMX = le8(raw.subspan<5, 1>());
  return id;
}

namespace {

// Offset is that of the count byte. The field takes Capacity + 1 bytes: SSNAME at 48 ends at 80,
// where FID starts.
template <std::size_t Offset, std::size_t Capacity>
CountedString<Capacity> decodeCountedString(std::span<const std::uint8_t, kBlockHeaderSize> raw) {
  CountedString<Capacity> string{};
  // Kept even when larger than Capacity; shown() does the clipping.
  string.count = le8(raw.subspan<Offset, 1>());
  auto text = raw.subspan<Offset + 1, Capacity>();
  std::copy(text.begin(), text.end(), string.text.begin());
  return string;
}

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
  h.FID       = decodeFileIdentifier(raw.subspan<80, 6>());
  h.DID       = decodeFileIdentifier(raw.subspan<86, 6>());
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

// RSIZE leaves out these 16 bytes, which readRecord adds when it steps to the next header.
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

}  // namespace bckinfo::saveset
