/*
 * Turns a stream of walked records into one entry per file, with counts of the data blocks that
 * arrived for it. A file record is decoded through a table of item types and then held while the
 * data records after it are counted. The next file record, or the finish, moves it to a second
 * slot and returns a pointer to that slot, so a result lasts only until another file is handed on.
 * Each block should be announced before its records are taken, because its header can stop the
 * counting.
 */
#include "saveset/file_list.h"

#include "saveset/walk.h"

namespace bckinfo::saveset {
namespace {

constexpr std::size_t kVirtualBlock = 512;

// A long of the record attributes, stored high word first.
std::uint32_t highWordFirst(Bytes v) {
  return static_cast<std::uint32_t>(le16(v.first<2>())) << 16 | le16(v.subspan<2, 2>());
}

std::optional<std::uint64_t> dateOf(Bytes v) {
  const std::uint64_t time = le64(v.first<8>());
  if (time == 0) return std::nullopt;
  return time;
}

void recordAttributes(FileEntry& e, Bytes v) {
  e.organisation = static_cast<std::uint8_t>(v[0] >> 4);
  e.recordFormat = static_cast<std::uint8_t>(v[0] & 0xf);
  e.recordAttributes = v[1];
  e.recordSize = le16(v.subspan<2, 2>());
  const std::uint32_t endOfFile = highWordFirst(v.subspan<8, 4>());
  const std::uint16_t firstFree = le16(v.subspan<12, 2>());
  // The end-of-file block counts from 1, and firstFree is the offset of the first unused byte in
  // it. With endOfFile 5, a firstFree of 0 gives 4 blocks and 2048 bytes; a firstFree of 100 gives
  // 5 blocks and 2148 bytes.
  e.blocksUsed = endOfFile == 0 ? 0 : (firstFree == 0 ? endOfFile - 1 : endOfFile);
  if (endOfFile != 0 && *e.organisation == 0) {
    e.bytes = std::uint64_t{endOfFile - 1} * kVirtualBlock + firstFree;
  }
}

// One row a type: the value's least size and where it goes.
struct FileItemType {
  std::uint16_t type;
  std::size_t size;
  void (*capture)(FileEntry&, Bytes);
};

constexpr FileItemType kFileItems[] = {
    {file_item::FID, 6, [](FileEntry& e, Bytes v) { e.fid = decodeFileIdentifier(v.first<6>()); }},
    {file_item::BACKLINK, 6, [](FileEntry& e, Bytes v) { e.did = decodeFileIdentifier(v.first<6>()); }},
    {file_item::FILESIZE, 4, [](FileEntry& e, Bytes v) { e.blocksAllocated = le32(v.first<4>()); }},
    {file_item::UIC, 4, [](FileEntry& e, Bytes v) { e.owner = le32(v.first<4>()); }},
    {file_item::FPRO, 2, [](FileEntry& e, Bytes v) { e.protection = le16(v.first<2>()); }},
    {file_item::UCHAR, 4,
     [](FileEntry& e, Bytes v) { e.directory = e.directory || (le32(v.first<4>()) & kDirectoryCharacteristic) != 0; }},
    {file_item::RECATTR, 14, recordAttributes},
    {file_item::REVISION, 2, [](FileEntry& e, Bytes v) { e.revisions = le16(v.first<2>()); }},
    {file_item::CREDATE, 8, [](FileEntry& e, Bytes v) { e.created = dateOf(v); }},
    {file_item::REVDATE, 8, [](FileEntry& e, Bytes v) { e.revised = dateOf(v); }},
    {file_item::EXPDATE, 8, [](FileEntry& e, Bytes v) { e.expires = dateOf(v); }},
    {file_item::BAKDATE, 8, [](FileEntry& e, Bytes v) { e.backedUp = dateOf(v); }},
};

}  // namespace

FileEntry decodeFileRecord(Bytes data, std::uint32_t recordFlags) {
  FileEntry e;
  e.directory = (recordFlags & kDirectoryRecordFlag) != 0;
  AttributeWalk walk(data);
  while (std::optional<AttributeItem> item = walk.next()) {
    if (item->kind != AttributeItem::Kind::Value) break;
    if (item->type == file_item::FILENAME) {
      e.name = item->value();
      continue;
    }
    for (const FileItemType& row : kFileItems) {
      // The size test guards the fixed-width reads in the captures: a value too short leaves its
      // field unset, and a longer one is read by its leading bytes.
      if (row.type == item->type && item->size >= row.size) row.capture(e, item->value());
    }
  }
  e.blocksStored = e.organisation == kIndexedOrganisation ? e.blocksAllocated.value_or(e.blocksUsed) : e.blocksUsed;
  return e;
}

const FileEntry* FileList::handOn() {
  if (!holding_) return nullptr;
  holding_ = false;
  out_ = current_;
  // The name still points into the record's data, so it is rebound to the list's own copy, after
  // the swap has put that copy in outName_.
  outName_.swap(currentName_);
  if (out_.name) out_.name = Bytes(reinterpret_cast<const std::uint8_t*>(outName_.data()), outName_.size());
  ++files_;
  blocks_ += out_.blocksUsed;
  if (out_.complete()) lastWhole_ = outName_;
  return &out_;
}

const FileEntry* FileList::take(const WalkedRecord& record) {
  const std::uint16_t type = record.header.RTYPE;
  if (type == kFileRecord) {
    // Must come before current_ and currentName_ are overwritten, or the file held so far would be
    // lost.
    const FileEntry* done = handOn();
    current_ = decodeFileRecord(record.data, record.header.FLAGS);
    currentName_.clear();
    if (current_.name) currentName_.assign(current_.name->begin(), current_.name->end());
    holding_ = true;
    nextBlock_ = 1;
    dataLost_ = false;
    return done;
  }
  if (type == kFileDataRecord) {
    // A chunk that does not come after the last belongs to a file whose
    // record was lost.
    if (record.header.ADDRESS < nextBlock_) dataLost_ = true;
    if (holding_ && !dataLost_) {
      const std::uint32_t chunk = static_cast<std::uint32_t>(record.header.RSIZE / kVirtualBlock);
      current_.blocksPresent += chunk;
      // A chunk at ADDRESS 1 with 8192 bytes adds 16 blocks and makes 17 the least next address. A
      // later start is accepted, and the gap leaves blocksPresent short.
      nextBlock_ = std::uint64_t{record.header.ADDRESS} + chunk;
    }
  }
  return nullptr;  // any other kind of record is passed over
}

void FileList::block(const WalkedBlock& block) {
  if (!holding_ || !block.header || !current_.fid || block.records.empty()) return;
  const FileIdentifier& named = block.header->FID;
  const bool another = named.fileNumber() != current_.fid->fileNumber() || named.SEQ != current_.fid->SEQ;
  // A block that opens with a file record names that new file, which says nothing about the held
  // one's data.
  if (another && block.records.front().header.RTYPE != kFileRecord) dataLost_ = true;
}

const FileEntry* FileList::finish() { return handOn(); }

}  // namespace bckinfo::saveset
