#pragma once

// Shared by the unit tests: what a renderer writes, and savesets held in
// memory decoded through the real decoder.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "output/console.h"
#include "output/writer.h"
#include "saveset/decode.h"
#include "saveset/input.h"
#include "saveset_builder.h"

namespace bckinfo::testing {

// A file in memory to write into, and what was written to it.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("bckinfo-test", 0)) {}
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  int fd() const { return fd_; }
  std::string contents() const {
    std::string text;
    char chunk[65536];
    for (off_t at = 0;;) {
      const ssize_t n = pread(fd_, chunk, sizeof chunk, at);
      if (n <= 0) break;
      text.append(chunk, static_cast<std::size_t>(n));
      at += n;
    }
    return text;
  }

 private:
  int fd_;
};

inline std::string writtenBy(const std::function<void(output::Writer&)>& write) {
  MemoryFile file;
  output::Writer out(file.fd());
  write(out);
  out.flush();
  return file.contents();
}

struct Written {
  std::string out;
  std::string err;
};

inline Written writtenTo(const std::function<void(output::Console&)>& write) {
  MemoryFile out;
  MemoryFile err;
  output::Console console(out.fd(), err.fd());
  write(console);
  console.out().flush();
  return {out.contents(), err.contents()};
}

// Decodes savesets held in memory as the driver decodes an operand; the
// decoded texts stay valid until the next decode().
class DecodeTest : public ::testing::Test {
 protected:
  const saveset::Saveset& decode(ByteVector bytes) {
    bytes_ = std::move(bytes);
    input_.openMemory(bytes_);
    saveset_ = decoder_.decode(input_);
    return saveset_;
  }
  ByteVector bytes_;
  saveset::Input input_;
  saveset::Decoder decoder_;
  saveset::Saveset saveset_;
};

}  // namespace bckinfo::testing
