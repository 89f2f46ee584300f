#pragma once

// One operand, opened: its bytes as a byte source (see bytes/), from a
// file read at offsets, a pipe, memory or a layer's pull.
//
// The program reads only the first few records of a saveset, and nothing
// read is let go until a walk releases it, so a "seek" is only a position
// inside bytes already read, or a read forward to it. That makes standard
// input from a pipe behave exactly like a named file.
//
// A regular file is read ahead in units of 2 KiB: the block header and the
// summary records of a real saveset then come in with one read system call.
// A pipe is read only as far as the records need, so nothing more is taken
// from it than what is printed.
//
// One Input serves a whole run, one operand at a time: its buffer grows to
// the most any operand needed and is kept for the next.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "bytes/buffered.h"
#include "bytes/source.h"
#include "platform/platform.h"
#include "saveset/bytes.h"

namespace bckinfo::saveset {

class Input {
 public:
  // Notes whether standard input is open at all: a "-" operand must not
  // read a file that later took descriptor 0.
  Input();
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Opens operand ("-" is standard input), by its whole name, as open()
  // would. A named file gets its first read here, so that one that opens
  // but cannot be read as a file (a directory) is reported like one that
  // cannot be opened; standard input is only looked at, not read. Returns 0,
  // or the error number; nothing needs closing after an error.
  int open(const char* operand);

  // Opens operand, a name that stat() called a regular file a moment ago,
  // ahead of its turn, and reads its start: without waiting, should it be
  // a FIFO by now, and without taking anything from one. Returns 0,
  // kNotRegular (nothing was taken), or the error number of the open.
  static constexpr int kNotRegular = -1;
  int openRegularFile(const char* operand);

  // Reads from a descriptor the caller opened and keeps open.
  void openDescriptor(int fd);

  // Bytes already in memory; they must outlive their reading. Not
  // seekable: a reader of its own is to take them in order, as from a pipe
  // (for tests of that way of reading).
  void openMemory(Bytes bytes, bool seekable = true);

  // Pulls bytes from a layer (a transfer undone, an archive's member),
  // which must outlive the reading; read forward only and as far as
  // needed, as from a pipe.
  void openPull(bytes::Pull& layer);

  void close();

  // The count bytes at offset, read forward as far as needed; valid until
  // the next call. Nothing when the operand ends or a read fails first;
  // readError() then tells which.
  std::optional<Bytes> bytesAt(std::size_t offset, std::size_t count);

  // The error number of the read that failed, 0 when none did (the
  // operand ended).
  int readError() const { return source_->error(); }

  // The operand's bytes, for a reader of its own (a walk of its blocks, a
  // tape image read at offsets far beyond its start).
  bytes::Source& bytes() { return *source_; }
  // Whether reading it may wait: a pipe, a FIFO, a terminal.
  bool mayWait() const { return source_ == &buffered_ && buffered_.pull() == &pipe_; }

  // A file read at offsets from its own start (not standard input that
  // was read into before): a copy of the operand would be its bytes.
  bool wholeFile() const { return source_ == &buffered_ && buffered_.fd() >= 0 && buffered_.start() == 0; }
  // wholeFile(): its descriptor, for a copy of ranges of it.
  int wholeFileDescriptor() const { return buffered_.fd(); }

 private:
  // What open() and openRegularFile() do: the operand opened now, or
  // ahead of its turn.
  int openOperand(const char* operand, bool aheadOfTurn);
  // fd, opened already, read as status tells: a regular file at offsets
  // from where it stands, anything else in turn.
  void readOpened(int fd, const platform::FileStatus& status);
  void readAtOffsets(int fd, std::uint64_t start);
  void readInTurn(int fd);

  bytes::Buffered buffered_;
  bytes::Memory memory_;
  bytes::DescriptorPull pipe_;
  bytes::Source* source_ = &memory_;
  bool readsAhead_ = false;  // a regular file: read whole read-ahead units
  bool ownsFd_ = false;
  bool standardInput_ = false;
  // Standard input is closed after the first "-" operand (or was never
  // open); a second one is an error, not a read of some other file.
  bool standardInputGone_ = false;
};

}  // namespace bckinfo::saveset
