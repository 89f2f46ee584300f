// Whole savesets for tests: see saveset_builder.h.
#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include "sample_savesets.h"
#include "saveset_builder.h"

namespace bckinfo::testing {
namespace {

// Builds a whole saveset in memory from a WholeSavesetSpec, together with a manifest and the
// listing text that go with it. wholeSaveset has Layout pack summary, file and file data records
// into fixed-size blocks, then numbers and copies those blocks and follows each group with a block
// holding their XOR. Sealing writes a block's CRC and header checksum, so it has to come after its
// other bytes are final. When data blocks are altered later, sealRedundancyBlocks brings the XOR
// blocks back into line with them.
constexpr std::size_t kHeader = 256;
constexpr std::size_t kRecordHead = 16;
constexpr std::size_t kVirtualBlock = 512;

// Writes the low bytes of value, lowest first: 0x1234 in 2 bytes becomes 34 12. The vector must
// already reach offset + bytes, since nothing here grows it.
void put(ByteVector& out, std::size_t offset, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// A long stored high word first, as the record attributes keep HIBLK and EFBLK.
void putHighWordFirst(ByteVector& out, std::size_t offset, std::uint32_t value) {
  // 0x00012345 comes out as 01 00 45 23: little-endian within each word, with the high word in
  // front.
  put(out, offset, value >> 16, 2);
  put(out, offset + 2, value & 0xffff, 2);
}

ByteVector fileIdBytes(const FileId& id) {
  ByteVector out(6, 0);
  // The number is split: its low word comes first and bits 16 to 23 go last, behind the volume, so
  // 0x12345 gives 45 23 at the start and 01 in byte 5.
  put(out, 0, id.number & 0xffff, 2);
  put(out, 2, id.sequence, 2);
  out[4] = id.volume;
  out[5] = static_cast<std::uint8_t>(id.number >> 16);
  return out;
}

std::uint64_t timeOf(const CalendarDate& d) {
  return vmsTime(d.year, d.month, d.day, d.hour, d.minute, d.second, d.hundredths);
}

std::string vmsText(const CalendarDate& d) {
  static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%s-%04d %02d:%02d:%02d.%02d", d.day, kMonths[d.month - 1], d.year, d.hour,
                d.minute, d.second, d.hundredths);
  return text;
}

// A first free byte of 0 means the last used block is full, so the end of file is at the start of
// the next one: 3 used blocks give block 4, but block 3 when the first free byte is 100.
std::uint32_t endOfFileBlock(const FileSpec& f) {
  return f.firstFreeByte == 0 ? f.usedBlocks + 1 : f.usedBlocks;
}

// An allocation of 0 in the spec stands for the used blocks rounded up to a multiple of three, so
// 4 used count as 6 allocated.
std::uint32_t allocatedOf(const FileSpec& f) {
  return f.allocated != 0 ? f.allocated : (f.usedBlocks + 2) / 3 * 3;
}

ByteVector recordAttributes(const FileSpec& f) {
  ByteVector fat(32, 0);
  fat[0] = f.organisationAndFormat;
  fat[1] = f.recordAttributes;
  put(fat, 2, f.recordSize, 2);
  putHighWordFirst(fat, 4, allocatedOf(f));
  putHighWordFirst(fat, 8, endOfFileBlock(f));
  put(fat, 12, f.firstFreeByte, 2);
  return fat;
}

// The file record's data: structure level, items, zero padding to 16 bytes.
ByteVector fileRecordData(const FileSpec& f) {
  RecordSpec spec{.RTYPE = kFileRecord};
  if (f.named) spec.items.push_back(textItem(file::FILENAME, f.name));
  spec.items.push_back(u16Item(file::STRUCLEV, 0x0201));
  spec.items.push_back(bytesItem(file::FID, fileIdBytes(f.fid)));
  spec.items.push_back(bytesItem(file::BACKLINK, fileIdBytes(f.did)));
  spec.items.push_back(u32Item(file::FILESIZE, allocatedOf(f)));
  spec.items.push_back(u32Item(file::UIC, f.owner));
  spec.items.push_back(u16Item(file::FPRO, f.protection));
  spec.items.push_back(u32Item(file::UCHAR, f.directory ? 0x2000u : 0u));
  spec.items.push_back(bytesItem(file::RECATTR, recordAttributes(f)));
  spec.items.push_back(u16Item(file::REVISION, f.revisions));
  const std::pair<std::uint16_t, const std::optional<CalendarDate>*> dates[] = {
      {file::CREDATE, &f.created}, {file::REVDATE, &f.revised}, {file::EXPDATE, &f.expires}, {file::BAKDATE, &f.backedUp}};
  // A date the spec lacks still gets its item, holding a zero time.
  for (const auto& [type, date] : dates) {
    spec.items.push_back(u64Item(type, *date ? timeOf(**date) : 0));
  }
  for (const Item& item : f.extraItems) spec.items.push_back(item);
  ByteVector data = recordData(spec);
  data.resize((data.size() + 15) / 16 * 16, 0);
  return data;
}

ByteVector summaryData(const WholeSavesetSpec& s) {
  RecordSpec spec{.RTYPE = 1,
                  .items = {textItem(backup::SSNAME, s.name), textItem(backup::USERNAME, "SYSTEM"),
                            u32Item(backup::USERUIC, 0x00010004), u64Item(backup::DATE, vmsTime(2011, 10, 3, 18, 42, 7, 31)),
                            u16Item(backup::OPSYS, s.opsys), textItem(backup::SYSVER, "V7.3"),
                            textItem(backup::NODENAME, "NODE1"), textItem(backup::BACKVER, "V7.3"),
                            u32Item(backup::BLOCKSIZE, s.blockSize), u16Item(backup::XORSIZE, s.groupSize),
                            u16Item(backup::BUFFERS, 3)}};
  ByteVector data = recordData(spec);
  data.resize((data.size() + 15) / 16 * 16, 0);
  return data;
}

// Packs records into blocks of blockSize bytes. at_ is the next free offset in the last block, and
// equals blockSize once that block is closed. The spec is held by reference and must outlive the
// Layout. Block numbers, CRCs and checksums stay zero here, for wholeSaveset to fill in.
class Layout {
 public:
  explicit Layout(const WholeSavesetSpec& spec) : spec_(spec) {}

  // Places a record of type with data into the current block, opening a
  // new one for file (its index, or -1 for none) when it does not fit.
  void place(std::uint16_t type, const ByteVector& data, std::uint32_t flags, std::uint32_t address, int file) {
    // The fit is not tested again after opening, so a record with its head may take at most
    // blockSize - 256 bytes. A closed block has nothing left, which makes the next record start a
    // new one.
    if (blocks_.empty() || kRecordHead + data.size() > spec_.blockSize - at_) open(file);
    ByteVector& block = blocks_.back();
    put(block, at_, data.size(), 2);
    put(block, at_ + 2, type, 2);
    put(block, at_ + 4, flags, 4);
    put(block, at_ + 8, address, 4);
    std::copy(data.begin(), data.end(), block.begin() + static_cast<long>(at_ + kRecordHead));
    at_ += kRecordHead + data.size();
  }

  // Virtual blocks of data that fit in what is left of the current block.
  std::uint32_t room() const {
    // This test also keeps the subtraction below from wrapping. A fresh 8,192-byte block has 8192
    // - 256 - 16 = 7,920 bytes for data, room for 15 virtual blocks.
    if (blocks_.empty() || spec_.blockSize - at_ < kRecordHead) return 0;
    return static_cast<std::uint32_t>((spec_.blockSize - at_ - kRecordHead) / kVirtualBlock);
  }

  void open(int file) {
    close();
    blocks_.emplace_back(spec_.blockSize, 0);
    ByteVector& block = blocks_.back();
    put(block, 0, kHeader, 2);
    put(block, 2, spec_.opsys, 2);
    put(block, 6, 1, 2);  // APPLIC: a data block
    put(block, 32, 0x0101, 2);
    put(block, 34, spec_.volumeNumber, 2);
    put(block, 40, spec_.blockSize, 4);
    put(block, 44, (spec_.crcs ? 0 : 1) | spec_.flags, 4);
    block[48] = static_cast<std::uint8_t>(spec_.name.size());
    std::copy(spec_.name.begin(), spec_.name.end(), block.begin() + 49);
    if (file >= 0) {
      const FileSpec& f = spec_.files[static_cast<std::size_t>(file)];
      const ByteVector fid = fileIdBytes(f.fid), did = fileIdBytes(f.did);
      std::copy(fid.begin(), fid.end(), block.begin() + 80);
      std::copy(did.begin(), did.end(), block.begin() + 86);
      // At most 127 characters fit between the length byte at 92 and the format byte at 220.
      const std::size_t count = std::min<std::size_t>(f.name.size(), 127);
      block[92] = static_cast<std::uint8_t>(count);
      std::copy_n(f.name.begin(), count, block.begin() + 93);
      block[220] = f.organisationAndFormat;
      block[221] = f.recordAttributes;
      put(block, 222, f.recordSize, 2);
      put(block, 228, allocatedOf(f), 4);
    }
    at_ = kHeader;
  }

  // The current block's records end with a filler record over the rest.
  void close() {
    if (blocks_.empty()) return;
    // The filler needs just its size written, as the block began as zeros: 100 bytes left give a
    // size of 84. Fewer than 16 cannot hold a record head and stay zero.
    const std::size_t left = spec_.blockSize - at_;
    if (left >= kRecordHead) {
      put(blocks_.back(), at_, left - kRecordHead, 2);
    }
    at_ = spec_.blockSize;
  }

  std::size_t count() const { return blocks_.size(); }
  std::vector<ByteVector>& blocks() { return blocks_; }

 private:
  const WholeSavesetSpec& spec_;
  std::vector<ByteVector> blocks_;
  std::size_t at_ = 0;
};

}  // namespace

std::uint32_t referenceBlockCrc(const std::uint8_t* block, std::size_t size) {
  ByteVector copy(block, block + size);
  std::fill_n(copy.begin() + 36, 4, 0);
  std::fill_n(copy.begin() + 254, 2, 0);
  return static_cast<std::uint32_t>(::crc32(0L, copy.data(), static_cast<uInt>(copy.size())));
}

// A bitwise reflected CRC-16 with polynomial 0xA001, starting from 0. The CRC and checksum fields
// are fed in as zeros, not skipped, because leaving bytes out would drop their shift steps and
// change the result.
std::uint16_t referenceHeaderChecksum(const std::uint8_t* block) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < kHeader; ++i) {
    const bool zero = (i >= 36 && i < 40) || i >= 254;
    crc = static_cast<std::uint16_t>(crc ^ (zero ? 0 : block[i]));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
  }
  return crc;
}

// The order of the two calculations does not matter, as both take the CRC and checksum fields as
// zero; for the same reason a block can be sealed again after a change.
void sealBlock(ByteVector& bytes, std::size_t offset, std::size_t size, bool withCrc) {
  const std::uint32_t crc = withCrc ? referenceBlockCrc(bytes.data() + offset, size) : 0;
  const std::uint16_t checksum = referenceHeaderChecksum(bytes.data() + offset);
  put(bytes, offset + 36, crc, 4);
  put(bytes, offset + 254, checksum, 2);
}

namespace {

// The bytes of a block that a redundancy block's XOR covers: all but
// SIZE, OPSYS, SUBSYS, APPLIC, NUMBER, the CRC, FLAGS and the checksum.
bool xorCovers(std::size_t i) {
  const bool own = i < 12 || (i >= 36 && i < 40) || (i >= 44 && i < 48) || (i >= 254 && i < 256);
  return !own;
}

}  // namespace

// Recomputes the XOR blocks in place. The sum gathers data blocks in order until a redundancy
// block takes it over, then restarts from zero. Bytes outside xorCovers, such as the block number,
// are kept, and data blocks are not resealed here.
void sealRedundancyBlocks(WholeSaveset& built, std::size_t blockSize, bool withCrc) {
  ByteVector sum(blockSize, 0);
  for (const BuiltBlock& block : built.blocks) {
    std::uint8_t* bytes = built.bytes.data() + block.offset;
    for (std::size_t i = 0; i < blockSize; ++i) {
      if (!xorCovers(i)) continue;
      if (block.redundancy) {
        bytes[i] = sum[i];
      } else {
        sum[i] ^= bytes[i];
      }
    }
    if (!block.redundancy) continue;
    sealBlock(built.bytes, block.offset, blockSize, withCrc);
    std::fill(sum.begin(), sum.end(), std::uint8_t{0});
  }
}

WholeSaveset wholeSaveset(const WholeSavesetSpec& spec) {
  WholeSaveset built;
  Layout layout(spec);
  if (spec.summaryRecords.empty()) layout.place(1, summaryData(spec), 0, 0, -1);
  for (const RecordSpec& summary : spec.summaryRecords) {
    layout.place(summary.RTYPE, recordData(summary), summary.FLAGS, summary.ADDRESS, -1);
  }
  for (std::size_t i = 0; i < spec.files.size(); ++i) {
    const FileSpec& f = spec.files[i];
    const int index = static_cast<int>(i);
    const std::uint32_t flags = f.directory ? 2 : 0;
    layout.place(kFileRecord, fileRecordData(f), flags, 0, index);
    for (std::uint32_t vbn = 1; vbn <= f.usedBlocks;) {
      // A fresh block must have room for one virtual block, so files with data need a blockSize of
      // at least 256 + 16 + 512 = 784; with less, vbn would not advance.
      if (layout.room() == 0) layout.open(index);
      const std::uint32_t chunk = std::min(layout.room(), f.usedBlocks - vbn + 1);
      ByteVector data(chunk * kVirtualBlock);
      for (std::size_t b = 0; b < data.size(); ++b) {
        // b restarts with each chunk, so the bytes depend on how the file is cut up. In file 0,
        // virtual block 2 begins with 0 when it shares a chunk with block 1 (512 * 13 is a
        // multiple of 256), but with 7 when it starts a chunk.
        data[b] = static_cast<std::uint8_t>((vbn - 1) * 7 + b * 13 + i * 31);
      }
      layout.place(kFileDataRecord, data, flags, vbn, index);
      vbn += chunk;
    }
  }
  layout.close();

  // Numbered in order, a redundancy block after each group and the last.
  const std::size_t group = spec.groupSize;
  // Data and redundancy blocks share one count: three data blocks in groups of two get 1, 2 and 4,
  // and their redundancy blocks 3 and 5.
  std::uint32_t number = 0;
  ByteVector xorBlock;
  std::size_t inGroup = 0;
  // The covered bytes already hold the group's XOR, so what is set here and by sealBlock is the
  // fields that xorCovers leaves out.
  auto closeGroup = [&] {
    ByteVector& r = xorBlock;
    put(r, 0, kHeader, 2);
    put(r, 2, spec.opsys, 2);
    put(r, 4, 0, 2);
    put(r, 6, 2, 2);  // APPLIC: a redundancy block
    put(r, 8, ++number, 4);
    put(r, 44, (spec.crcs ? 0 : 1) | spec.flags, 4);
    const std::size_t offset = built.bytes.size();
    built.bytes.insert(built.bytes.end(), r.begin(), r.end());
    sealBlock(built.bytes, offset, spec.blockSize, spec.crcs);
    built.blocks.push_back({offset, number, true});
    ++built.redundancyBlocks;
    inGroup = 0;
  };
  for (std::size_t b = 0; b < layout.count(); ++b) {
    ByteVector& block = layout.blocks()[b];
    put(block, 8, ++number, 4);
    const std::size_t offset = built.bytes.size();
    built.bytes.insert(built.bytes.end(), block.begin(), block.end());
    sealBlock(built.bytes, offset, spec.blockSize, spec.crcs);
    built.blocks.push_back({offset, number, false});
    ++built.dataBlocks;
    if (group == 0) continue;
    if (inGroup == 0) xorBlock.assign(spec.blockSize, 0);
    // Taken after the insert, which may move the bytes, and done with before closeGroup inserts
    // again.
    const std::uint8_t* sealed = built.bytes.data() + offset;
    for (std::size_t i = 0; i < spec.blockSize; ++i) {
      if (xorCovers(i)) xorBlock[i] ^= sealed[i];
    }
    if (++inGroup == group) closeGroup();
  }
  // A short last group still gets its redundancy block; a group just closed has left inGroup at 0
  // and gets no second one.
  if (group != 0 && inGroup != 0) closeGroup();

  for (std::size_t i = 0; i < spec.files.size(); ++i) {
    const FileSpec& f = spec.files[i];
    const std::uint32_t efblk = endOfFileBlock(f);
    // The size in bytes is the full blocks before the end-of-file block plus the first free byte:
    // 3 used blocks with first free byte 100 give 2 * 512 + 100 = 1,124.
    built.manifest.push_back({f.named ? f.name : std::string(), f.usedBlocks, allocatedOf(f),
                              static_cast<std::uint64_t>(efblk - 1) * 512 + f.firstFreeByte,
                              f.created ? vmsText(*f.created) : std::string(), f.directory});
  }
  return built;
}

std::string listingLine(const ManifestEntry& e) {
  std::string line = e.name.empty() ? "(no name)" : e.name;
  // The name column is 40 wide, so 39 characters is the longest name that shares a line with its
  // figures and keeps a space before them.
  if (line.size() >= 40) {
    line += "\n" + std::string(40, ' ');  // a name too long for its column: the figures on the next line
  } else {
    line.resize(40, ' ');
  }
  char blocks[16];
  std::snprintf(blocks, sizeof blocks, "%6u", e.blocksUsed);
  line += blocks;
  if (!e.created.empty()) line += "  " + e.created;
  if (e.directory) line += "  directory";
  return line + "\n";
}

std::string WholeSaveset::listing() const {
  std::string text = "\n";
  std::uint64_t blocks = 0;
  for (const ManifestEntry& e : manifest) {
    text += listingLine(e);
    blocks += e.blocksUsed;
  }
  text += "Total of " + std::to_string(manifest.size()) + (manifest.size() == 1 ? " file, " : " files, ") +
          std::to_string(blocks) + (blocks == 1 ? " block\n" : " blocks\n");
  return text;
}

}  // namespace bckinfo::testing
