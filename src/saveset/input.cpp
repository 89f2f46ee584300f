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

// The bytes read from the current operand. One operand is open at a time,
// so one buffer serves the whole run; it grows and is never shrunk.
std::uint8_t* windowBytes = nullptr;
std::size_t windowCapacity = 0;

// Standard input is closed after the first "-" operand; a second one must
// not read from whatever file later took descriptor 0.
bool standardInputClosed = false;

// The directory of the last operand named with one, held open: a run over
// many savesets of one directory then looks up only each file's own name,
// not every directory of its path again. That is a good part of the cost of
// opening a file.
#ifdef O_PATH
constexpr int kDirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
char heldDirectory[4096];         // its name, up to and with the last slash
std::size_t heldDirectoryLength = 0;
int heldDirectoryFd = -1;

// The held directory made the one named by the first length bytes of
// operand, or -1 when that directory cannot be opened or named here.
int directoryOf(const char* operand, std::size_t length) {
  if (heldDirectoryFd >= 0 && length == heldDirectoryLength &&
      std::memcmp(heldDirectory, operand, length) == 0) {
    return heldDirectoryFd;
  }
  if (heldDirectoryFd >= 0) {
    close(heldDirectoryFd);
    heldDirectoryFd = -1;
  }
  if (length >= sizeof heldDirectory) {
    return -1;
  }
  std::memcpy(heldDirectory, operand, length);
  heldDirectory[length] = '\0';
  heldDirectoryLength = length;
  heldDirectoryFd = open(heldDirectory, kDirectoryFlags);
  return heldDirectoryFd;
}

// Opens a named operand for reading, as open() would: a name with a
// directory is looked up in that directory, held open from the last operand
// in it. When the directory cannot be opened, open() on the whole name
// reports the failure exactly as it would have.
int openNamed(const char* operand) {
  const char* slash = std::strrchr(operand, '/');
  if (slash != nullptr && slash[1] != '\0') {
    const int directory = directoryOf(operand, static_cast<std::size_t>(slash - operand) + 1);
    if (directory >= 0) {
      return openat(directory, slash + 1, O_RDONLY | O_CLOEXEC);
    }
  }
  return open(operand, O_RDONLY | O_CLOEXEC);
}

bool growWindow(std::size_t capacity) {
  if (capacity <= windowCapacity) {
    return true;
  }
  auto* grown = new (std::nothrow) std::uint8_t[capacity];
  if (grown == nullptr) {
    return false;
  }
  if (windowCapacity > 0) {
    std::memcpy(grown, windowBytes, windowCapacity);
  }
  delete[] windowBytes;
  windowBytes = grown;
  windowCapacity = capacity;
  return true;
}

std::size_t roundUpToReadAheadUnit(std::size_t count) {
  return (count / kReadAheadUnit + 1) * kReadAheadUnit;
}

// Reads until at least need bytes from offset 0 are held, the stream ends,
// or a read fails.
bool fillTo(SavesetStream& stream, std::size_t need) {
  while (stream.available < need) {
    if (stream.fd < 0 || stream.atEnd || stream.readError != 0) {
      return false;
    }
    std::size_t target = stream.readsAhead ? roundUpToReadAheadUnit(need) : need;
    if (!growWindow(target)) {
      stream.readError = ENOMEM;
      return false;
    }
    stream.bytes = windowBytes;
    ssize_t got = read(stream.fd, windowBytes + stream.available, target - stream.available);
    if (got > 0) {
      stream.available += static_cast<std::size_t>(got);
    } else if (got == 0) {
      stream.atEnd = true;
    } else if (errno != EINTR) {
      stream.readError = errno;
    }
  }
  return true;
}

}  // namespace

bool openSaveset(SavesetStream& stream, const char* operand) {
  stream = SavesetStream{};
  if (std::strcmp(operand, "-") == 0) {
    // Nothing is read here: on a terminal the name header must be out
    // before the program waits for input.
    struct stat status {};
    if (standardInputClosed || fstat(STDIN_FILENO, &status) != 0) {
      errno = EBADF;
      return false;
    }
    if (S_ISDIR(status.st_mode)) {
      errno = EISDIR;
      return false;
    }
    stream.fd = STDIN_FILENO;
    stream.standardInput = true;
    stream.readsAhead = S_ISREG(status.st_mode);
    return true;
  }
  stream.fd = openNamed(operand);
  if (stream.fd < 0) {
    return false;
  }
  stream.readsAhead = true;
  // Every saveset starts with its block header. Reading it now finds a
  // directory, which opens but cannot be read, so that it is reported like
  // a file that cannot be opened; and it costs no extra read.
  fillTo(stream, kBlockHeaderBytes);
  if (stream.readError == EISDIR) {
    closeSaveset(stream);
    errno = EISDIR;
    return false;
  }
  return true;
}

void openMemorySaveset(SavesetStream& stream, Bytes bytes) {
  stream = SavesetStream{};
  stream.bytes = bytes.data();
  stream.available = bytes.size();
  stream.atEnd = true;
}

void closeSaveset(SavesetStream& stream) {
  if (stream.fd >= 0) {
    close(stream.fd);
    if (stream.standardInput) {
      standardInputClosed = true;
    }
  }
  stream = SavesetStream{};
}

bool readSavesetBytes(SavesetStream& stream, std::size_t offset, std::span<std::uint8_t> dest) {
  if (offset > SIZE_MAX - dest.size() || !fillTo(stream, offset + dest.size())) {
    return false;
  }
  if (!dest.empty()) {
    std::memcpy(dest.data(), stream.bytes + offset, dest.size());
  }
  return true;
}

const char* shortReadText(const SavesetStream& stream) {
  return stream.readError != 0 ? std::strerror(stream.readError) : "unexpected end of file";
}

}  // namespace bckinfo::saveset
