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

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "bytes/buffered.h"
#include "bytes/source.h"
#include "saveset/bytes.h"

namespace bckinfo::saveset {

// Bytes pulled in order from something that is no descriptor: a member of
// an archive as it is decompressed. read puts up to count bytes at to and
// returns how many, 0 at the end, or -1 with error set. size: how many
// there are, as the source declares it (an archive's header for the
// member) without reading them; nothing when it does not.
struct PullSource {
  std::ptrdiff_t (*read)(void* context, std::uint8_t* to, std::size_t count, int& error);
  void* context;
  std::optional<std::uint64_t> size = std::nullopt;

  // The same as a read() of a descriptor gives it: -1 with errno set.
  std::ptrdiff_t readSome(std::uint8_t* to, std::size_t count) const {
    int error = 0;
    const std::ptrdiff_t got = read(context, to, count, error);
    if (got < 0) errno = error != 0 ? error : EIO;
    return got;
  }
};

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

  // Pulls bytes from source, which must outlive the reading; read forward
  // only and as far as needed, as from a pipe.
  void openPull(PullSource source);
  // Pulls bytes from a layer (a transfer undone); as from a pipe.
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

  // What the operand is read from, for a reader of its own (a tape image
  // is read at offsets far beyond its start): the descriptor (-1 for bytes
  // in memory or pulled), whether it can be read at offsets, the offset in
  // the file where the operand starts (standard input may be a file already
  // read into), the bytes read from the operand's start so far, valid until
  // the next call, and the source that the rest is pulled from (or nothing).
  struct Source {
    int fd;
    bool seekable;
    std::uint64_t start;
    Bytes read;
    const PullSource* pull = nullptr;
  };
  Source source() const;

 private:
  // A PullSource as the stack's Pull.
  struct Pulled final : bytes::Pull {
    PullSource from{};
    std::ptrdiff_t pull(std::uint8_t* to, std::size_t count, int& error) override {
      return from.read(from.context, to, count, error);
    }
    std::optional<std::uint64_t> declaredSize() const override { return from.size; }
  };
  int openNamed(const char* operand, bool aheadOfTurn);
  void openRead(int fd, bool standardInput);

  bytes::Buffered buffered_;
  bytes::Memory memory_;
  bytes::DescriptorPull pipe_;
  Pulled pulled_;
  bytes::Source* source_ = &memory_;
  bool readsAhead_ = false;  // a regular file: read whole read-ahead units
  bool ownsFd_ = false;
  bool standardInput_ = false;
  // Standard input is closed after the first "-" operand (or was never
  // open); a second one is an error, not a read of some other file.
  bool standardInputGone_ = false;
};

}  // namespace bckinfo::saveset
