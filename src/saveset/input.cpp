#include "saveset/input.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace bckinfo::saveset {
namespace {

// Read-ahead unit for regular files. The block header and the summary
// records of an ordinary saveset come to well under 1 KiB, so one read of
// this much brings them all; copying half a page instead of a whole one
// out of the page cache is measurably cheaper over thousands of files.
constexpr std::size_t kReadAheadUnit = 2048;
constexpr std::size_t kBlockHeaderBytes = 256;

}  // namespace

Input::Input() { standardInputGone_ = !platform::standardInputOpen(); }

Input::~Input() { close(); }

int Input::open(const char* operand) { return openOperand(operand, false); }

int Input::openRegularFile(const char* operand) { return openOperand(operand, true); }

// A name is opened, read at offsets, and its block header read: that
// finds a directory, which opens but cannot be read, and costs no extra
// read. Found to be a FIFO or a device (no offsets), it is read in turn,
// or, ahead of its turn, not at all. Ahead of its turn (O_NONBLOCK), a
// FIFO put in a file's place does not hold up the open, and "-" is a file
// of that name.
int Input::openOperand(const char* operand, bool aheadOfTurn) {
  close();
  if (!aheadOfTurn && std::strcmp(operand, "-") == 0) {
    // Nothing is read here: on a terminal the name header must be out
    // before the program waits for input.
    if (standardInputGone_) return EBADF;
    const platform::FileStatus status = platform::statusOf(platform::kStandardInput);
    if (status.error != 0) return EBADF;
    if (status.kind == platform::FileKind::Directory) return EISDIR;
    readOpened(platform::kStandardInput, status);
    standardInput_ = true;
    return 0;
  }
  int error = 0;
  const int fd = platform::openForReading(operand, aheadOfTurn, error);
  if (fd < 0) return error;
  ownsFd_ = true;
  readAtOffsets(fd, 0);
  (void)bytesAt(0, kBlockHeaderBytes);
  const int failed = buffered_.error();
  if (failed == ESPIPE && !aheadOfTurn) {
    readInTurn(fd);
    (void)bytesAt(0, kBlockHeaderBytes);
  } else if (failed == EISDIR || (aheadOfTurn && failed == ESPIPE)) {
    close();
    return aheadOfTurn ? kNotRegular : EISDIR;
  }
  return 0;
}

void Input::openDescriptor(int fd) {
  close();
  readOpened(fd, platform::statusOf(fd));
}

void Input::readOpened(int fd, const platform::FileStatus& status) {
  if (status.error == 0 && status.kind == platform::FileKind::Regular) {
    readAtOffsets(fd, platform::offsetOf(fd));
  } else {
    readInTurn(fd);
  }
}

void Input::readAtOffsets(int fd, std::uint64_t start) {
  readsAhead_ = true;
  buffered_.openFile(fd, start);
  source_ = &buffered_;
}

void Input::readInTurn(int fd) {
  // Nothing has been taken from fd: a first read at an offset that failed
  // left nothing to keep.
  readsAhead_ = false;
  pipe_ = bytes::DescriptorPull(fd);
  buffered_.readInTurn(pipe_);
  source_ = &buffered_;
}

void Input::openMemory(Bytes bytes, bool seekable) {
  close();
  memory_ = bytes::Memory(bytes, seekable);
  source_ = &memory_;
}

void Input::openPull(bytes::Pull& layer) {
  close();
  buffered_.openStream(layer);
  source_ = &buffered_;
}

void Input::close() {
  const int fd = buffered_.fd() >= 0 ? buffered_.fd() : pipe_.fd();
  // The threads reading the file ahead end before its descriptor does.
  buffered_.close();
  if (ownsFd_) platform::closeFile(fd);
  if (standardInput_) {
    platform::closeFile(platform::kStandardInput);
    standardInputGone_ = true;
  }
  ownsFd_ = standardInput_ = readsAhead_ = false;
  pipe_ = bytes::DescriptorPull();
  memory_ = bytes::Memory();
  source_ = &memory_;
}

std::optional<Bytes> Input::bytesAt(std::size_t offset, std::size_t count) {
  if (offset > SIZE_MAX - count - kReadAheadUnit) return std::nullopt;
  // A regular file is read in whole units; a pipe only as far as needed.
  const std::size_t ahead = readsAhead_ ? (offset + count) / kReadAheadUnit * kReadAheadUnit + kReadAheadUnit - offset : 0;
  const Bytes got = source_->at(offset, count, ahead);
  if (got.size() < count) return std::nullopt;
  return got;
}

}  // namespace bckinfo::saveset
