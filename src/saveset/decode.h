#pragma once

// Reading one saveset's start into plain values: the block header, the
// backup summary record and, for an image save of a volume set, the volume
// summary record. Nothing here writes or ends the process: a read that
// comes up short is a ReadFault in the result, and the caller decides.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "saveset/bytes.h"
#include "saveset/input.h"
#include "saveset/records.h"
#include "saveset/summary.h"

namespace bckinfo::saveset {

// Structure levels of the savesets the program recognises.
constexpr bool knownStructureLevel(std::uint16_t level) {
  return level == kStructureLevelV1 || level == kStructureLevelV5;
}

enum class ReadStage : std::uint8_t {
  BlockHeader,   // the 256 bytes at offset 0
  RecordHeader,  // the 16 bytes of a record header
  RecordData,    // a record's RSIZE bytes of data
};

struct ReadFault {
  enum class Cause : std::uint8_t {
    EndOfFile,   // the operand ended first
    NoData,      // a record of size 0: a summary record holds at least its structure level
    ReadError,   // a read failed with error
  };
  ReadStage stage;
  Cause cause;
  int error = 0;  // ReadError: the error number
};

// A summary record as far as it was read.
struct SummaryRecord {
  RecordHeader header;
  std::optional<Bytes> data;  // its RSIZE bytes; nothing when they could not be read
  std::size_t unknownTypes = 0;  // items of types the program does not know
  bool overrun = false;          // an item ran past the record's end
};

struct Saveset {
  std::optional<BlockHeader> block;          // nothing: the operand ended inside it
  std::optional<SummaryRecord> backupRecord;  // the first record, when its type is 1
  BackupSummary summary;                     // from backupRecord's data
  std::optional<SummaryRecord> volumeRecord;  // for an image save, the next record when its type is 2
  VolumeSummary volume;                      // from volumeRecord's data
  std::optional<ReadFault> fault;            // where reading came up short; nothing after it was read

  // No read failed with an error (it may have ended early): what was read
  // may still be looked at as a tape image, an archive or a transfer.
  bool readable() const { return !fault || fault->cause != ReadFault::Cause::ReadError; }
  // A saveset whose first record is a backup summary record, read whole.
  bool recognised() const { return backupRecord && backupRecord->data; }
  // The saveset's second record was asked for: an image save of a volume set.
  bool imageSave() const { return recognised() && summary.NVOLS.has_value(); }
};

// Holds the data of the two summary records between reading and printing.
// Each buffer grows to exactly the largest record met and is never shrunk,
// so one Decoder reads the records of a whole run without further
// allocation.
class Decoder {
 public:
  // Reads the saveset from its start. The texts of the result point into
  // this Decoder and stay valid until its next decode().
  Saveset decode(Input& input);

  // Bytes held for the backup summary record (for tests of the growth rule).
  std::size_t backupBufferCapacity() const { return backupData_.capacity; }

 private:
  struct RecordBuffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
  };
  std::optional<SummaryRecord> readRecord(Input& input, std::size_t& offset, std::uint16_t expectedType,
                                          RecordBuffer& buffer, std::optional<ReadFault>& fault);

  RecordBuffer backupData_;
  RecordBuffer volumeData_;
};

}  // namespace bckinfo::saveset
