#include "saveset/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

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

Input::Input() { standardInputGone_ = fcntl(STDIN_FILENO, F_GETFD) < 0; }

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
    if (fd_ < 0 || atEnd_ || readError_ != 0) {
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
    const ssize_t got = readsAtOffsets_ ? ::pread(fd_, window_.get() + available_, target - available_,
                                                  static_cast<off_t>(available_))
                                        : ::read(fd_, window_.get() + available_, target - available_);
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
    struct stat status {};
    if (standardInputGone_ || fstat(STDIN_FILENO, &status) != 0) {
      return EBADF;
    }
    if (S_ISDIR(status.st_mode)) {
      return EISDIR;
    }
    fd_ = STDIN_FILENO;
    standardInput_ = true;
    readsAhead_ = S_ISREG(status.st_mode);
    noteStart();
    return 0;
  }
  fd_ = ::open(operand, O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    return errno;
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
  fd_ = ::open(operand, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd_ < 0) {
    fd_ = -1;
    return errno;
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
  struct stat status {};
  fd_ = fd;
  readsAhead_ = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  noteStart();
}

void Input::noteStart() {
  if (readsAhead_) {
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    start_ = at > 0 ? static_cast<std::uint64_t>(at) : 0;
  }
}

void Input::openMemory(Bytes bytes, bool seekable) {
  close();
  memorySeekable_ = seekable;
  bytes_ = bytes.data();
  available_ = bytes.size();
  atEnd_ = true;
}

void Input::close() {
  if (ownsFd_) {
    ::close(fd_);
  }
  if (standardInput_) {
    ::close(STDIN_FILENO);
    standardInputGone_ = true;
  }
  fd_ = -1;
  ownsFd_ = standardInput_ = readsAhead_ = readsAtOffsets_ = atEnd_ = false;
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
