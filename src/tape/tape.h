#pragma once

// Tape images in the SIMH and E11 forms: a sequence of little-endian 32-bit
// words. A record is its length word, its data and the same length word
// again (SIMH pads an odd length with one byte, E11 does not); a word of 0
// is a tape mark, 0xFFFFFFFF the end of the medium, 0xFFFFFFFE an erase
// gap, 0xFFFEFFFF a half gap of two bytes, other words from 0xFF000000 up
// are reserved. Bit 31 of a length word marks a record read with an error,
// bits 30 to 28 a private record class, the low 24 bits are the length.
//
// Files are separated by tape marks; two marks in a row end the recorded
// part. On an ANSI-labelled tape, as BACKUP writes them, each data file
// lies between HDR labels and EOF labels; each record of a data file is
// one saveset block, all of the same length.
//
//   TapeWalk walk(input);
//   while (std::optional<TapeEvent> event = walk.next()) { ... }
//
// The walk returns plain values and never writes. Of a data file it reads
// the first record, which holds the saveset's summary, and then finds the
// file's end record by record: through a pipe by reading every byte in
// turn, holding one record at most; in an image read at offsets by reading
// only the length words.
//
// On a labelled image read at offsets, records of one length are passed
// over unread where the labels vouch for them: a probe guesses where the
// records of the file's block length end, and the guess is taken only when
// the place holds a tape mark and then an EOF1 label whose block count is
// the number of records the guess assumes. Anything else is walked from
// the first record the guess did not confirm. Every image that BACKUP
// writes, and every way one is damaged by accident, then gives exactly the
// events a walk gives; only labels made to lie about the records they
// follow can hide what lies between. Probes are paid for by what they save:
// those that find nothing cost at most about as much as the walk beside
// them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bytes/buffered.h"
#include "bytes/chunks.h"
#include "bytes/source.h"
#include "saveset/bytes.h"
#include "saveset/input.h"

namespace bckinfo::tape {

using saveset::Bytes;

// Whether what input holds from its start is a tape image: its first word
// frames a record of at most 64 KiB in one of the two forms, or is a tape
// mark followed by one (or by another mark, or the end of the medium).
bool looksLikeTape(saveset::Input& input);

// An ANSI label: 80 bytes, the first four naming it (VOL1, HDR1, ...).
struct Label {
  Bytes text;  // all 80 bytes
  // Columns first to last (counted from 1) of the label, as they stand.
  Bytes columns(std::size_t first, std::size_t last) const { return text.subspan(first - 1, last - first + 1); }
  bool is(const char (&name)[5]) const;
  // Digits in the columns as a number; nothing when they are not digits.
  std::optional<std::uint32_t> number(std::size_t first, std::size_t last) const;
};

// The first record of a data file, and where the file sits on the tape.
struct DataFile {
  std::uint32_t number;  // the file sequence number of its HDR1, or its place among the data files
  std::optional<Bytes> name;    // HDR1's file identifier, blanks at the end left out
  std::optional<Bytes> volume;  // VOL1's volume identifier
  Bytes firstRecord;            // valid until the walk's next step
  bool badRecord;               // the drive read the first record with an error
};

struct TapeEvent {
  enum class Kind : std::uint8_t {
    TapeMark,
    Gap,            // an erase gap or half gap
    Label,          // label
    DataFile,       // file: the first record of a data file
    PrivateRecord,  // a record of a private class (privateClass), skipped by its length
    End,            // two tape marks in a row, or the end-of-medium word
    Fault,          // the walk ends here; fault
    DataRecord,     // record: a data file's record after its first (readEveryRecord)
  };
  enum class Fault : std::uint8_t {
    CutShort,       // the image ends inside a record
    NoEndMark,      // the image ends at a record boundary without an end mark
    LengthMismatch, // the length word after a record is not the one before it
    Reserved,       // a reserved marker word
    ReadError,
  };
  Kind kind;
  std::uint64_t offset;  // of the word or record in the image
  Label label{};
  DataFile file{};
  Bytes record{};                   // DataRecord: its bytes, valid until the walk's next step; file.badRecord its flag
  std::uint32_t word = 0;           // Reserved: the marker; PrivateRecord: the length word
  std::uint32_t length = 0;         // PrivateRecord: its length
  Fault fault = Fault::CutShort;
  int error = 0;                    // ReadError: the error number
  // Label EOF1: the records of the data file before it, as the walk counted
  // them (by probing or one by one).
  std::optional<std::uint64_t> recordsCounted{};
};

// An image read through its byte source: words and labels near each other
// served by one read, probes far apart that keep what is held, and on a
// stream the bytes behind let go as the walk moves on.
class Medium {
 public:
  explicit Medium(bytes::Source& source);
  // count bytes at offset; valid until the next call. Nothing when the
  // image ends first, or a read fails (error()).
  std::optional<Bytes> at(std::uint64_t offset, std::size_t count);
  std::optional<std::uint32_t> word(std::uint64_t offset);
  // A few bytes (at most 8) far from the last read, without a read of a
  // whole unit around them: a probe.
  std::optional<Bytes> peek(std::uint64_t offset, std::size_t count);
  // The image's size where it is known (read at offsets), else 0.
  std::uint64_t size() const { return size_; }
  int error() const { return error_ != 0 ? error_ : source_.error(); }
  bool seekable() const { return source_.seekable(); }
  // Bytes read from the image by this medium.
  std::uint64_t bytesRead() const { return source_.taken() - takenBefore_; }
  bytes::Source& source() { return source_; }
  // From now on, a stream's bytes from offset 0 on are kept, up to most of
  // them, for a second reading of the image's start; kept() gives them (or
  // an image in memory whole) while none had to be let go.
  void keepStart(std::size_t most);
  void stopKeeping();
  std::optional<Bytes> kept() const;

 private:
  bytes::Source& source_;
  bool memory_;
  std::uint64_t size_ = 0;
  std::uint64_t takenBefore_;
  std::uint64_t released_ = 0;
  int error_ = 0;
  std::size_t keepMost_ = 0;
  bool keeping_ = false;
};

class TapeWalk {
 public:
  explicit TapeWalk(bytes::Source& source);
  explicit TapeWalk(saveset::Input& input) : TapeWalk(input.bytes()) {}

  std::optional<TapeEvent> next();
  // From now on every record of a data file after its first is read and
  // handed on as a DataRecord, none passed over.
  void readEveryRecord() { everyRecord_ = true; }
  std::uint64_t bytesRead() const { return medium_.bytesRead(); }
  // In readEveryRecord mode, just after the first record of a data file
  // of an image that is a file read at offsets: the records after it are
  // read ahead in chunks of whole records by threads of their own, which
  // sum each record's bytes as blocks (see bytes/chunks.h, with the
  // records' stride), and handed out from there for as long as each is
  // framed as the first was, by length words without flags; from the first
  // that is not (another length, a flag, a mark, the image's end) the walk
  // reads the records one by one again. The events are those of a walk
  // without it.
  void readRecordsAhead(bytes::BlockSum sum, bool crcs, bool groups);
  // The sums of the DataRecord last handed out, and where it closes a
  // group the XOR of the group, when it was read ahead; valid until the
  // next step.
  std::optional<bytes::BlockSums> recordSums() const;
  std::optional<Bytes> recordGroupSum() const;
  // The image's start kept for a second reading (see Medium::keepStart).
  void keepStart(std::size_t most) { medium_.keepStart(most); }
  void stopKeeping() { medium_.stopKeeping(); }
  std::optional<Bytes> keptStart() const { return medium_.kept(); }
  // Records passed over unread, as labels vouched for them.
  std::uint64_t recordsSkipped() const { return recordsSkipped_; }
  // The volume identifier of the VOL1 label met so far; valid until the
  // next step.
  std::optional<Bytes> volume() const {
    return hasVolume_ ? std::optional<Bytes>(Bytes(volume_.data(), volume_.size())) : std::nullopt;
  }

 private:
  struct Framed {
    std::uint32_t word;
    std::uint32_t length;
    std::uint64_t next;  // offset after its trailing word
  };
  enum class Form : std::uint8_t { Undecided, Simh, E11 };

  // The record whose length word is at offset, or the fault that it is not
  // framed; the form is decided by the first odd length that frames in
  // only one of them.
  std::optional<Framed> frame(std::uint64_t offset, std::uint32_t word, TapeEvent& fault);
  TapeEvent step();
  TapeEvent faultAt(std::uint64_t offset, TapeEvent::Fault fault);
  // Moves past the data records after the first of the current data file
  // (at first, framed as record), counting them: reading each, or passing
  // over those that a tape mark and an EOF1 vouch for; a record read on
  // the way that does not frame is the walk's fault.
  std::optional<TapeEvent> skipDataFile(std::uint64_t first, const Framed& record);
  // From the record at base, counted, with stride bytes a record: the
  // strides to the last place where a record seems to start (found) and
  // to the first where none does (beyond), and whether a tape mark and an
  // EOF1 there confirm the records in between.
  struct Probe {
    bool confirmed;
    std::uint64_t found;
    std::uint64_t beyond;
  };
  Probe probeRecords(std::uint64_t base, std::uint32_t baseWord, std::uint64_t stride, std::uint32_t clean);
  // The data file ends at end, k strides after the last record counted:
  // the length word before it is lastWord, a tape mark is there, and the
  // EOF1 label after it counts the file's records, dataRecords_ + k - 1.
  bool endConfirmed(std::uint64_t end, std::uint32_t lastWord, std::uint64_t k);
  // The next record, from the records read ahead, when it is framed as
  // the first of its file was; else the reading ahead ends.
  std::optional<TapeEvent> aheadRecord();
  // A probe costs a read; the walk earns them by the bytes it reads.
  bool probeAffordable() const { return probeCost_ <= probeCredit_; }
  void earn(std::uint64_t bytes);

  Medium medium_;
  Form form_ = Form::Undecided;
  bool everyRecord_ = false;
  std::uint64_t position_ = 0;
  bool lastWasMark_ = false;
  bool done_ = false;
  bool inDataFile_ = false;
  bool skipped_ = true;                 // the current data file's records after the first are passed
  bool dataFileLabelled_ = false;       // after a VOL1 or HDR1: an EOF1 may vouch for its records
  std::uint64_t dataFileStart_ = 0;     // offset of its first record
  Framed dataFileFirst_{};
  std::uint64_t dataRecords_ = 0;  // of the data file now or last walked
  std::uint64_t lastStride_ = 0;   // of the last data file whose end a probe found,
  std::uint64_t lastRecords_ = 0;  // and its records
  // In the bytes of kReadUnit reads: what probes cost, and what the walk
  // read and the confirmed probes saved, with an allowance to start with.
  std::uint64_t probeCost_ = 0;
  std::uint64_t probeCredit_;
  std::uint64_t recordsSkipped_ = 0;
  std::uint32_t dataFiles_ = 0;
  std::optional<std::uint32_t> hdr1Sequence_;
  std::vector<std::uint8_t> hdr1Name_;
  bool hasHdr1_ = false;
  std::vector<std::uint8_t> volume_;
  bool hasVolume_ = false;
  std::vector<std::uint8_t> record_;  // the label or first record handed out
  // The current data file's records read ahead.
  struct Ahead {
    bytes::Buffered* file;  // the image's source, which counts the records taken as read
    std::unique_ptr<bytes::ChunkReader> reader;
    Bytes chunk;
    std::uint64_t chunkStart;  // the image's offset of chunk[0]
    std::size_t stride;        // of a record, its length words included
    std::uint32_t word;        // each record's length word, both of them
    std::size_t next = 0;      // the record of the chunk handed out next
    std::optional<std::size_t> given;  // the record of the chunk last handed out, in this step
  };
  std::unique_ptr<Ahead> ahead_;
};

// The records of a data file, as the saveset's blocks: a framed byte
// source over the walk of the image (in readEveryRecord mode), which reads
// the image's source. Its first record is the one the DataFile event
// handed out; each after it is the next DataRecord the walk gives, until
// another event, which is kept for the walk's reader. beforeStep is called
// before each step of the walk, which may wait (on a pipe).
class DataFileRecords final : public bytes::Source {
 public:
  DataFileRecords(TapeWalk& walk, Bytes firstRecord, std::function<void()> beforeStep = {});

  bool framed() const override { return true; }
  std::optional<Bytes> record(std::uint64_t offset) override;
  // Serves the record last given only.
  Bytes at(std::uint64_t offset, std::size_t count, std::size_t ahead = 0) override;
  std::optional<Bytes> held(std::uint64_t offset, std::size_t count) const override;
  std::optional<std::uint64_t> size() const override { return std::nullopt; }
  bool seekable() const override { return false; }
  int error() const override { return 0; }  // a fault of the walk is its own event
  std::uint64_t taken() const override { return end_; }
  // A walk of the records whole: the walk reads them ahead, with their sums.
  void expectBlocks(std::size_t blockSize, bool whole, bytes::BlockSum sum, bool crcs, bool groups) override;
  std::optional<bytes::BlockSums> sumsAt(std::uint64_t offset) const override;
  std::optional<Bytes> groupSumAt(std::uint64_t offset) const override;

  // The walk's event after the records (the records not asked for yet are
  // passed over first); nothing when the walk had ended.
  std::optional<TapeEvent> after();

 private:
  bool step();

  TapeWalk& walk_;
  std::function<void()> beforeStep_;
  Bytes record_;
  std::uint64_t start_ = 0;  // the offset of record_
  std::uint64_t end_;        // the offset after it
  bool given_ = false;       // the first record was given
  bool ended_ = false;       // the records have ended, at after_
  std::optional<TapeEvent> after_;
};

}  // namespace bckinfo::tape
