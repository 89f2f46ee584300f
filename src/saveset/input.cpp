#include "saveset/input.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace bckinfo::saveset {
namespace {

// Read-ahead unit for regular files. The block header and the summary
// records of an ordinary saveset come to well under 1 KiB, so one read of
// this much brings them all; copying half a page instead of a whole one
// out of the page cache is measurably cheaper over thousands of files.
constexpr std::size_t kReadAheadUnit = 2048;
constexpr std::size_t kBlockHeaderBytes = 256;

std::size_t roundUpToReadAheadUnit(std::size_t count) {
  return (count / kReadAheadUnit + 1) * kReadAheadUnit;
}

}  // namespace

Input::Input() { standardInputGone_ = !platform::standardInputOpen(); }

Input::~Input() { close(); }

bool Input::growWindow(std::size_t capacity) {
  if (capacity <= windowCapacity_) {
    return true;
  }
  std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[capacity]);
  if (!grown) {
    return false;
  }
  if (available_ > 0) {
    std::memcpy(grown.get(), bytes_, available_);
  }
  window_ = std::move(grown);
  windowCapacity_ = capacity;
  return true;
}

bool Input::fillTo(std::size_t need) {
  while (available_ < need) {
    if ((fd_ < 0 && !pulling_) || atEnd_ || readError_ != 0) {
      return false;
    }
    const std::size_t target = readsAhead_ ? roundUpToReadAheadUnit(need) : need;
    if (!growWindow(target)) {
      readError_ = ENOMEM;
      return false;
    }
    bytes_ = window_.get();
    // Opened ahead of its turn, a file is read at offsets: pread fails on a
    // FIFO put in its place, where read would take what a writer sent.
    std::uint8_t* const to = window_.get() + available_;
    const std::size_t count = target - available_;
    const std::ptrdiff_t got = pulling_          ? pull_.readSome(to, count)
                               : readsAtOffsets_ ? platform::readAt(fd_, to, count, available_)
                                                 : platform::readSome(fd_, to, count);
    if (got > 0) {
      available_ += static_cast<std::size_t>(got);
    } else if (got == 0) {
      atEnd_ = true;
    } else if (errno != EINTR) {
      readError_ = errno;
    }
  }
  return true;
}

int Input::open(const char* operand) {
  close();
  if (std::strcmp(operand, "-") == 0) {
    // Nothing is read here: on a terminal the name header must be out
    // before the program waits for input.
    const platform::FileStatus status =
        standardInputGone_ ? platform::FileStatus{.error = EBADF} : platform::statusOf(platform::kStandardInput);
    if (status.error != 0) {
      return EBADF;
    }
    if (status.kind == platform::FileKind::Directory) {
      return EISDIR;
    }
    fd_ = platform::kStandardInput;
    standardInput_ = true;
    readsAhead_ = status.kind == platform::FileKind::Regular;
    noteStart();
    return 0;
  }
  int error = 0;
  fd_ = platform::openForReading(operand, false, error);
  if (fd_ < 0) {
    return error;
  }
  ownsFd_ = true;
  readsAhead_ = true;
  // Every saveset starts with its block header. Reading it now finds a
  // directory, which opens but cannot be read; and it costs no extra read.
  fillTo(kBlockHeaderBytes);
  if (readError_ == EISDIR) {
    close();
    return EISDIR;
  }
  return 0;
}

int Input::openRegularFile(const char* operand) {
  close();
  // O_NONBLOCK: a FIFO put in the file's place does not hold up the open.
  int error = 0;
  fd_ = platform::openForReading(operand, true, error);
  if (fd_ < 0) {
    return error;
  }
  ownsFd_ = true;
  readsAhead_ = true;
  readsAtOffsets_ = true;
  // And its first read finds it out, with no fstat: only what can seek can
  // be read at an offset.
  fillTo(kBlockHeaderBytes);
  if (readError_ == ESPIPE || readError_ == EISDIR) {
    close();
    return kNotRegular;
  }
  return 0;
}

void Input::openDescriptor(int fd) {
  close();
  fd_ = fd;
  const platform::FileStatus status = platform::statusOf(fd);
  readsAhead_ = status.error == 0 && status.kind == platform::FileKind::Regular;
  noteStart();
}

void Input::noteStart() {
  if (readsAhead_) start_ = platform::offsetOf(fd_);
}

void Input::openMemory(Bytes bytes, bool seekable) {
  close();
  memorySeekable_ = seekable;
  bytes_ = bytes.data();
  available_ = bytes.size();
  atEnd_ = true;
}

void Input::openPull(PullSource source) {
  close();
  pulling_ = true;
  pull_ = source;
}

void Input::close() {
  if (ownsFd_) {
    platform::closeFile(fd_);
  }
  if (standardInput_) {
    platform::closeFile(platform::kStandardInput);
    standardInputGone_ = true;
  }
  fd_ = -1;
  ownsFd_ = standardInput_ = readsAhead_ = readsAtOffsets_ = atEnd_ = pulling_ = false;
  start_ = 0;
  readError_ = 0;
  bytes_ = nullptr;
  available_ = 0;
}

std::optional<Bytes> Input::bytesAt(std::size_t offset, std::size_t count) {
  if (offset > SIZE_MAX - count || !fillTo(offset + count)) {
    return std::nullopt;
  }
  return Bytes(bytes_ + offset, count);
}

}  // namespace bckinfo::saveset
