#include "saveset/reader.h"

#include <array>
#include <cstdlib>
#include <new>

#include "cli/diagnostics.h"
#include "cli/modes.h"
#include "cli/print.h"

namespace bckinfo::saveset {
namespace {

BlockHeader blockHeader{};
RecordHeader recordHeader{};

// File offset of the next record header: 0 while the block header is read,
// then SIZE, then RSIZE + 16 further for each record read. A block header
// SIZE and two record sizes of at most 65535 each keep it far below 2^31.
std::size_t recordOffset = 0;

// Holds the data of the record read last. Grows to exactly the largest
// record met and is never shrunk, so the records of a whole run are read
// without further allocation.
std::uint8_t* recordBuffer = nullptr;
std::size_t recordCapacity = 0;

void exitWithFailure() { std::exit(EXIT_FAILURE); }
FatalReadExit fatalReadExit = exitWithFailure;

[[noreturn]] void fatalReadError(const char* label, const char* text) {
  cli::writePerrorForm(label, text);
  fatalReadExit();
  std::abort();  // an exit hook that returns is a programming error
}

bool growRecordBuffer(std::size_t size) {
  if (size <= recordCapacity) {
    return true;
  }
  delete[] recordBuffer;
  recordBuffer = new (std::nothrow) std::uint8_t[size];
  recordCapacity = recordBuffer != nullptr ? size : 0;
  return recordBuffer != nullptr;
}

}  // namespace

bool readBlockHeader(SavesetStream& stream) {
  recordOffset = 0;
  std::array<std::uint8_t, kBlockHeaderSize> raw{};
  if (!readSavesetBytes(stream, 0, raw)) {
    fatalReadError("bbh", shortReadText(stream));
  }
  blockHeader = decodeBlockHeader(raw);
  if (cli::verboseMode) {
    dumpBlockHeader(blockHeader);
  }
  if (blockHeader.STRUCLEV != kStructureLevelV1 && blockHeader.STRUCLEV != kStructureLevelV5) {
    return false;
  }
  recordOffset += blockHeader.SIZE;
  return true;
}

bool readRecord(SavesetStream& stream, std::uint16_t expectedType) {
  std::array<std::uint8_t, kRecordHeaderSize> raw{};
  if (!readSavesetBytes(stream, recordOffset, raw)) {
    fatalReadError("brh", shortReadText(stream));
  }
  RecordHeader header = decodeRecordHeader(raw);
  if (header.RTYPE != expectedType) {
    return false;
  }
  recordHeader = header;
  std::size_t dataOffset = recordOffset + kRecordHeaderSize;
  recordOffset = dataOffset + recordHeader.RSIZE;
  if (cli::verboseMode) {
    dumpRecordHeader(recordHeader);
  }
  if (recordHeader.RSIZE == 0) {
    // A summary record always holds at least its structure level word.
    fatalReadError("bsa", "record has no data");
  }
  if (!growRecordBuffer(recordHeader.RSIZE)) {
    fatalReadError("bsa", "cannot allocate the record buffer");
  }
  if (!readSavesetBytes(stream, dataOffset, std::span(recordBuffer, recordHeader.RSIZE))) {
    fatalReadError("bsa", shortReadText(stream));
  }
  return true;
}

Bytes currentRecordData() { return Bytes(recordBuffer, recordHeader.RSIZE); }

void dumpDataStart(Bytes data) {
  if (std::optional<std::uint16_t> level = readU16(data, 0)) {
    print<"Data\n" "  STRUCLEV: 0x%04x\n">(*level);
  } else {
    print<"Data\n">();
  }
}

void dumpPadding(std::size_t count) {
  print<"  %d padding bytes\n">(static_cast<int>(count));
}

const BlockHeader& currentBlockHeader() { return blockHeader; }
const RecordHeader& currentRecordHeader() { return recordHeader; }
std::size_t currentRecordOffset() { return recordOffset; }
std::size_t recordBufferCapacity() { return recordCapacity; }

void setFatalReadExit(FatalReadExit exitRun) { fatalReadExit = exitRun; }

}  // namespace bckinfo::saveset
