/*
 * Turns descriptions of a saveset into bytes, taking the given values as they are, which lets a
 * test describe malformed input too. recordData joins the items, record puts a header before them,
 * and saveset places the records after the block header. Sizes and counts come from the contents
 * unless the description overrides them, while CRC and CHECKSUM are written as given and not
 * computed.
 */
#include "saveset_builder.h"

#include <algorithm>

namespace bckinfo::testing {
namespace {

// Overwrites bytes that must already exist, since out is not grown; appendLittleEndian is the form
// that adds them.
void putLittleEndian(ByteVector& out, std::size_t offset, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// The file number is split: its low 16 bits come first and the next 8 last, after sequence and
// volume. 0x012345 is stored as 45 23, with 01 in the sixth byte.
void putFileId(ByteVector& out, std::size_t offset, const FileId& id) {
  putLittleEndian(out, offset, id.number & 0xffff, 2);
  putLittleEndian(out, offset + 2, id.sequence, 2);
  out[offset + 4] = id.volume;
  out[offset + 5] = static_cast<std::uint8_t>(id.number >> 16);
}

void putCountedString(ByteVector& out, std::size_t offset, std::size_t capacity,
                      const std::string& text, std::optional<std::uint8_t> count) {
  // The count is not limited by the capacity: a 40-character name in a 31-byte field gives count
  // 40 and 31 characters.
  out[offset] = count.value_or(static_cast<std::uint8_t>(text.size()));
  std::copy_n(text.begin(), std::min(text.size(), capacity), out.begin() + static_cast<long>(offset + 1));
}

// Writes bytes at offset, growing out as needed; earlier bytes there are
// overwritten (a record placed inside the block header's bytes).
void place(ByteVector& out, std::size_t offset, const ByteVector& bytes) {
  if (out.size() < offset + bytes.size()) {
    out.resize(offset + bytes.size());
  }
  std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<long>(offset));
}

}  // namespace

void appendLittleEndian(ByteVector& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
}

Item textItem(std::uint16_t type, std::string_view text) {
  return {type, ByteVector(text.begin(), text.end()), std::nullopt};
}
Item bytesItem(std::uint16_t type, ByteVector bytes) { return {type, std::move(bytes), std::nullopt}; }
Item u8Item(std::uint16_t type, std::uint8_t value) { return {type, {value}, std::nullopt}; }

static Item numberItem(std::uint16_t type, std::uint64_t value, int bytes) {
  Item item{type, {}, std::nullopt};
  appendLittleEndian(item.value, value, bytes);
  return item;
}
Item u16Item(std::uint16_t type, std::uint16_t value) { return numberItem(type, value, 2); }
Item u32Item(std::uint16_t type, std::uint32_t value) { return numberItem(type, value, 4); }
Item u64Item(std::uint16_t type, std::uint64_t value) { return numberItem(type, value, 8); }
Item endItem(std::uint16_t size) { return {0, {}, size}; }

ByteVector blockHeader(const BlockHeaderSpec& s) {
  ByteVector out(256, 0);
  putLittleEndian(out, 0, s.SIZE, 2);
  putLittleEndian(out, 2, s.OPSYS, 2);
  putLittleEndian(out, 4, s.SUBSYS, 2);
  putLittleEndian(out, 6, s.APPLIC, 2);
  putLittleEndian(out, 8, s.NUMBER, 4);
  putLittleEndian(out, 32, s.STRUCLEV, 2);
  putLittleEndian(out, 34, s.VOLNUM, 2);
  putLittleEndian(out, 36, s.CRC, 4);
  putLittleEndian(out, 40, s.BLOCKSIZE, 4);
  putLittleEndian(out, 44, s.FLAGS, 4);
  putCountedString(out, 48, 31, s.SSNAME, s.ssnameCount);
  putFileId(out, 80, s.FID);
  putFileId(out, 86, s.DID);
  putCountedString(out, 92, 127, s.FILENAME, s.filenameCount);
  out[220] = s.RTYPE;
  out[221] = s.RATTRIB;
  putLittleEndian(out, 222, s.RSIZE, 2);
  out[224] = s.BKTSIZE;
  out[225] = s.VFCSIZE;
  putLittleEndian(out, 226, s.MAXREC, 2);
  putLittleEndian(out, 228, s.FILESIZE, 4);
  putLittleEndian(out, 254, s.CHECKSUM, 2);
  return out;
}

ByteVector recordData(const RecordSpec& s) {
  if (s.rawData) {
    return *s.rawData;
  }
  ByteVector data;
  appendLittleEndian(data, s.STRUCLEV, 2);
  for (const Item& item : s.items) {
    // An explicit size replaces the real length, but the value's bytes are still written in full,
    // so the two can disagree.
    appendLittleEndian(data, item.size.value_or(static_cast<std::uint16_t>(item.value.size())), 2);
    appendLittleEndian(data, item.type, 2);
    data.insert(data.end(), item.value.begin(), item.value.end());
  }
  data.insert(data.end(), s.padding, 0);
  return data;
}

ByteVector record(const RecordSpec& s) {
  ByteVector data = recordData(s);
  ByteVector out;
  // RSIZE covers the data without the 16 header bytes written here.
  appendLittleEndian(out, s.RSIZE.value_or(static_cast<std::uint16_t>(data.size())), 2);
  appendLittleEndian(out, s.RTYPE, 2);
  appendLittleEndian(out, s.FLAGS, 4);
  appendLittleEndian(out, s.ADDRESS, 4);
  appendLittleEndian(out, s.BLOCKFLAGS, 2);
  appendLittleEndian(out, 0, 2);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

ByteVector saveset(const SavesetSpec& s) {
  ByteVector out = blockHeader(s.header);
  // Records start at the header's SIZE, not at the 256 bytes blockHeader returns: a smaller SIZE
  // lays the first record over the header, and a larger one leaves zeros between them.
  std::size_t offset = s.header.SIZE;
  for (const RecordSpec& r : s.records) {
    ByteVector bytes = record(r);
    place(out, offset, bytes);
    offset += bytes.size();
  }
  // fileSize can lengthen the result with zeros but never shortens it.
  if (out.size() < s.fileSize) {
    out.resize(s.fileSize, 0);
  }
  return out;
}

ByteVector savesetWith(std::vector<Item> items) {
  SavesetSpec spec;
  spec.records.push_back(RecordSpec{.items = std::move(items)});
  return saveset(spec);
}

}  // namespace bckinfo::testing
