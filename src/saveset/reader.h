#pragma once

// Reading a saveset's records: the block header, one record at a time, and
// the walk over a summary record's attribute items.
//
// State here lives for the whole run: the block header of the current
// saveset, the current record header, the record buffer and the offset of
// the next record header.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "cli/modes.h"
#include "cli/print.h"
#include "saveset/bytes.h"
#include "saveset/input.h"
#include "saveset/records.h"

namespace bckinfo::saveset {

// Handed each attribute item but one of type 0. value starts at the item's
// first value byte and runs to the end of the record data, so it holds at
// least size bytes; a number is read from it at its type's width, whatever
// size says, as long as that width lies inside the record.
using AttributeHandler = void (*)(std::uint16_t type, std::uint16_t size, Bytes value);

// Reads the block header at offset 0, dumps it with -v and tells whether the
// structure level is one the program knows. Sets the record offset to SIZE.
bool readBlockHeader(SavesetStream& stream);

// Reads the record header at the record offset; when its type is
// expectedType, advances the record offset past the record, dumps the header
// with -v, reads the record data into the record buffer and returns true.
// Another type returns false with nothing changed.
bool readRecord(SavesetStream& stream, std::uint16_t expectedType);

// The data of the record read last.
Bytes currentRecordData();

// The -v lines of the walk that are printed once a record, out of its way.
void dumpDataStart(Bytes data);
void dumpPadding(std::size_t count);

// Steps through the attribute items of the record read last, handing them
// to Handle. The handler is a template argument so that it is compiled into
// the loop: the walk runs for every item of every saveset.
template <AttributeHandler Handle>
void walkAttributes() {
  Bytes data = currentRecordData();
  if (cli::verboseMode) {
    dumpDataStart(data);
  }
  // An item that does not fit the record data ends the walk: nothing of it
  // past the data is read, and its value is not handed on.
  std::size_t position = 2;
  while (position < data.size()) {
    std::optional<Bytes> head = bytesAt(data, position, 4);
    if (!head) {
      return;
    }
    const std::uint16_t size = le16(head->first<2>());
    const std::uint16_t type = le16(head->last<2>());
    if (cli::verboseMode) {
      print<"  SIZE: %d" ", TYPE: %d\n">(size, type);
    }
    if (type == 0) {
      if (cli::verboseMode) {
        dumpPadding(data.size() - position - 1);
      }
      return;
    }
    std::size_t valueOffset = position + 4;
    if (!fitsIn(data, valueOffset, size)) {
      return;
    }
    Handle(type, size, data.subspan(valueOffset));
    position = valueOffset + size;
  }
}

const BlockHeader& currentBlockHeader();
const RecordHeader& currentRecordHeader();
std::size_t currentRecordOffset();
std::size_t recordBufferCapacity();

// What happens after a short read has been reported. The default ends the
// process with status 1; the driver puts its own end of run here, the fuzzer
// a way back to its harness. The function must not return.
using FatalReadExit = void (*)();
void setFatalReadExit(FatalReadExit exitRun);

}  // namespace bckinfo::saveset
