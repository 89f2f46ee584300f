/*
 * Collects text in a fixed buffer and passes it on, to a descriptor or a string, when room runs
 * out or flush() is called. Larger or escaped texts are split here into pieces that fit. The first
 * error stays in error_; later flushes then only empty the buffer, so callers may go on appending
 * and ask for the error at the end.
 */
#include "output/writer.h"

#include <algorithm>
#include <cerrno>

#include "output/terminal.h"
#include "platform/platform.h"

namespace bckinfo::output {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool printableAscii(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7e; }

}  // namespace

Writer::Writer(int fd) : fd_(fd), terminal_(platform::isTerminal(fd)) {}

Writer::Writer(std::string& sink, bool terminal, bool utf8, std::size_t limit)
    : fd_(-1), sink_(&sink), limit_(limit), terminal_(terminal), utf8_(utf8) {}

void Writer::flush() {
  if (sink_ != nullptr) {
    // min() keeps the subtraction from wrapping if the sink is already past the limit. With a
    // limit of 100 and 90 bytes there, 10 more fit; 11 fail and are dropped whole.
    if (error_ == 0 && used_ > limit_ - std::min(limit_, sink_->size())) {
      error_ = EFBIG;
    } else if (error_ == 0) {
      sink_->append(buffer_, used_);
    }
    used_ = 0;
    return;
  }
  if (terminal_ && used_ > 0 && error_ == 0 && beforeTerminalWrite_ != nullptr) {
    beforeTerminalWrite_(beforeTerminalWriteContext_);
  }
  std::size_t done = 0;
  while (done < used_ && error_ == 0) {
    const std::ptrdiff_t n = platform::writeSome(fd_, buffer_ + done, used_ - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // EINTR reaches no branch, so the loop tries the same bytes again.
      error_ = errno;
    } else if (n == 0) {
      // A write of nothing sets no errno; without an error of its own the loop would not end.
      error_ = EIO;
    }
  }
  // After a failure the rest is dropped: it cannot arrive any more.
  used_ = 0;
}

void Writer::textSlow(std::string_view s) {
  while (!s.empty()) {
    if (used_ == kCapacity) flush();
    // Into an empty buffer, 20000 bytes go as 16384, a flush, and 3616 that stay held.
    const std::size_t part = std::min(s.size(), kCapacity - used_);
    std::memcpy(buffer_ + used_, s.data(), part);
    used_ += part;
    s.remove_prefix(part);
  }
}

void Writer::hexBytes(ByteView bytes, bool spaced) {
  const std::size_t step = spaced ? 3 : 2;
  while (!bytes.empty()) {
    const std::size_t part = std::min<std::size_t>(bytes.size(), kLineRoom / 3);
    // Three bytes a piece even when not spaced, as the blank is stored regardless; 1365 bytes at
    // most need 4095, within kLineRoom.
    char* at = reserve(3 * part);
    for (std::uint8_t byte : bytes.first(part)) {
      at[0] = kHexDigits[byte >> 4];
      at[1] = kHexDigits[byte & 0xf];
      at[2] = ' ';  // kept only when spaced
      at += step;
    }
    commit(at);
    bytes = bytes.subspan(part);
  }
}

void Writer::fileText(ByteView bytes) {
  // Cut before escaping, so a terminal and a pipe show the same extent of the text.
  const ByteView shown = upToZero(bytes);
  if (terminal_) {
    text(escapeSavesetText(shown, utf8_));
  } else if (!shown.empty()) {
    text(std::string_view(reinterpret_cast<const char*>(shown.data()), shown.size()));
  }
}

void Writer::fileName(std::string_view name) {
  if (terminal_) {
    text(escapeFileName(name, utf8_));
  } else {
    text(name);
  }
}

void Writer::escapedBytes(ByteView bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t run = i;
    while (run < bytes.size() && printableAscii(bytes[run])) ++run;
    if (run > i) {
      text(std::string_view(reinterpret_cast<const char*>(bytes.data() + i), run - i));
      i = run;
    } else {
      char* at = reserve(4);
      at[0] = '\\';
      at[1] = 'x';
      at[2] = kHexDigits[bytes[i] >> 4];
      at[3] = kHexDigits[bytes[i] & 0xf];
      commit(at + 4);
      ++i;
    }
  }
}

}  // namespace bckinfo::output
