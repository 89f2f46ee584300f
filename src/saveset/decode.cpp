#include "saveset/decode.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "saveset/attributes.h"
#include "saveset/walk.h"

namespace bckinfo::saveset {
namespace {

ReadFault shortRead(const Input& input, ReadStage stage) {
  if (input.readError() != 0) {
    return {stage, ReadFault::Cause::ReadError, input.readError()};
  }
  return {stage, ReadFault::Cause::EndOfFile, 0};
}

// Captures every item of a known type whose value lies in the data; notes
// in record how many items were of unknown types, and whether one ran past
// the data's end.
template <typename Summary>
void captureItems(SummaryRecord& record, Summary& summary) {
  AttributeWalk walk(*record.data);
  while (std::optional<AttributeItem> item = walk.next()) {
    if (item->kind != AttributeItem::Kind::Value) {
      record.overrun = item->kind == AttributeItem::Kind::Overrun;
      break;
    }
    if (!captureItem(summary, *item)) {
      ++record.unknownTypes;
    }
  }
}

// Where the structure level lies in the block header.
constexpr std::size_t kStructureLevelOffset = 32;

// Whether an operand that ended inside its first 256 bytes holds the start
// of a block header: a structure level the program knows, or, when it ends
// before that, a SIZE of 256. Anything else (an empty file, a few bytes of
// text) is not a saveset at all rather than a saveset cut short.
bool startsABlockHeader(Input& input) {
  if (std::optional<Bytes> level = input.bytesAt(kStructureLevelOffset, 2)) {
    return knownStructureLevel(le16(level->first<2>()));
  }
  if (std::optional<Bytes> size = input.bytesAt(0, 2)) {
    return le16(size->first<2>()) == kBlockHeaderSize;
  }
  return false;
}

}  // namespace

// Reads the record header at offset; when its type is expectedType,
// advances offset past the record and reads the data into buffer. Another
// type gives nothing and leaves offset as it was.
std::optional<SummaryRecord> Decoder::readRecord(Input& input, std::size_t& offset, std::uint16_t expectedType,
                                                 RecordBuffer& buffer, std::optional<ReadFault>& fault) {
  std::optional<Bytes> raw = input.bytesAt(offset, kRecordHeaderSize);
  if (!raw) {
    fault = shortRead(input, ReadStage::RecordHeader);
    return std::nullopt;
  }
  SummaryRecord record{};
  record.header = decodeRecordHeader(raw->first<kRecordHeaderSize>());
  if (record.header.RTYPE != expectedType) {
    return std::nullopt;
  }
  const std::size_t dataOffset = offset + kRecordHeaderSize;
  const std::size_t size = record.header.RSIZE;
  offset = dataOffset + size;
  if (size == 0) {
    fault = ReadFault{ReadStage::RecordData, ReadFault::Cause::NoData, 0};
    return record;
  }
  if (size > buffer.capacity) {
    buffer.bytes.reset(new (std::nothrow) std::uint8_t[size]);
    buffer.capacity = buffer.bytes ? size : 0;
    if (!buffer.bytes) {
      fault = ReadFault{ReadStage::RecordData, ReadFault::Cause::ReadError, ENOMEM};
      return record;
    }
  }
  std::optional<Bytes> data = input.bytesAt(dataOffset, size);
  if (!data) {
    fault = shortRead(input, ReadStage::RecordData);
    return record;
  }
  std::memcpy(buffer.bytes.get(), data->data(), size);
  record.data = Bytes(buffer.bytes.get(), size);
  return record;
}

Saveset Decoder::decode(Input& input) {
  Saveset saveset;
  std::optional<Bytes> raw = input.bytesAt(0, kBlockHeaderSize);
  if (!raw) {
    if (input.readError() != 0 || startsABlockHeader(input)) {
      saveset.fault = shortRead(input, ReadStage::BlockHeader);
    }
    return saveset;
  }
  saveset.block = decodeBlockHeader(raw->first<kBlockHeaderSize>());
  if (!knownStructureLevel(saveset.block->STRUCLEV)) {
    return saveset;
  }
  // File offset of the next record header: the block header's SIZE, then
  // RSIZE + 16 further for each record read.
  std::size_t offset = saveset.block->SIZE;
  saveset.backupRecord = readRecord(input, offset, kBackupSummaryRecord, backupData_, saveset.fault);
  if (!saveset.recognised()) {
    return saveset;
  }
  SummaryRecord& backup = *saveset.backupRecord;
  captureItems(backup, saveset.summary);
  if (!saveset.summary.NVOLS) {
    return saveset;
  }
  saveset.volumeRecord = readRecord(input, offset, kVolumeSummaryRecord, volumeData_, saveset.fault);
  if (saveset.volumeRecord && saveset.volumeRecord->data) {
    SummaryRecord& volume = *saveset.volumeRecord;
    captureItems(volume, saveset.volume);
  }
  return saveset;
}

}  // namespace bckinfo::saveset
