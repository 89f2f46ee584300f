#pragma once

// A saveset input stream: the bytes at the start of one operand.
//
// The program reads only the first few records of a saveset, so the stream
// keeps every byte it has read, from offset 0 on, in one buffer. A "seek" is
// then only a position inside bytes already read, or a read forward to it.
// That makes standard input from a pipe behave exactly like a named file.
//
// A regular file is read ahead in units of 2 KiB: the block header and the
// summary records of a real saveset then come in with one read system call.
// A pipe is read only as far as the records need, so nothing more is taken
// from the stream than what is printed.

#include <cstddef>
#include <cstdint>
#include <span>

#include "saveset/bytes.h"

namespace bckinfo::saveset {

struct SavesetStream {
  int fd = -1;                  // -1: the bytes were handed over whole (memory stream)
  bool standardInput = false;   // closing it closes the process's standard input
  bool readsAhead = false;      // a regular file: read whole read-ahead units
  const std::uint8_t* bytes = nullptr;  // what has been read, from offset 0 on
  std::size_t available = 0;            // how many bytes of it
  bool atEnd = false;           // the stream has no more bytes
  int readError = 0;            // errno of a failed read, 0 when none failed
};

// Opens operand ("-" is standard input). A named file gets its first read
// here, so that one that opens but cannot be read as a file (a directory)
// is reported like one that cannot be opened; standard input is only
// looked at (closed, a directory), not read. On failure returns false with
// errno set; nothing needs closing then.
bool openSaveset(SavesetStream& stream, const char* operand);

// A stream over bytes already in memory (tests, fuzzing). The bytes must
// outlive the stream.
void openMemorySaveset(SavesetStream& stream, Bytes bytes);

void closeSaveset(SavesetStream& stream);

// Copies the dest.size() bytes at offset into dest, reading forward as far
// as needed. False when the stream ends (or fails) first; dest is then left
// unspecified and the stream tells why (atEnd, readError).
bool readSavesetBytes(SavesetStream& stream, std::size_t offset, std::span<std::uint8_t> dest);

// The text that follows the label of a short-read message for this stream.
const char* shortReadText(const SavesetStream& stream);

}  // namespace bckinfo::saveset
