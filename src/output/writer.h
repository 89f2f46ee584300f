#pragma once

// Buffered writes to one file descriptor: the only way the program's text
// reaches standard output. A line is built by appending pieces (literal
// text, numbers in decimal, hexadecimal or octal with a minimum of digits,
// texts taken from a file); each append checks for room once and copies.
//
// The first failed write is kept, with its error number, and nothing more
// is written after it; the driver reports it and ends the run.

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace bckinfo::output {

using ByteView = std::span<const std::uint8_t>;

// A text taken from a file as "%.*s" shows it: its bytes up to the first
// zero byte among them.
inline ByteView upToZero(ByteView bytes) {
  if (bytes.empty()) return bytes;  // its data may be null
  const void* zero = std::memchr(bytes.data(), 0, bytes.size());
  return zero != nullptr ? bytes.first(static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - bytes.data()))
                         : bytes;
}

// Digits and texts written at a pointer: the building blocks of a line.
// Each returns where the line goes on.
namespace put {

// Copies count bytes as two moves of a Word that overlap where count is
// less than twice its size.
template <typename Word>
inline void twoMoves(char* to, const char* from, std::size_t count) {
  Word head, tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + count - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + count - sizeof tail, &tail, sizeof tail);
}

// Most pieces are labels and names of a few bytes: copied without a call,
// and without touching a byte outside them.
inline char* text(char* at, std::string_view s) {
  const std::size_t count = s.size();
  const char* from = s.data();
  if (count > 16) {
    std::memcpy(at, from, count);
  } else if (count >= 8) {
    twoMoves<std::uint64_t>(at, from, count);
  } else if (count >= 4) {
    twoMoves<std::uint32_t>(at, from, count);
  } else if (count > 0) {
    at[0] = from[0];
    at[count / 2] = from[count / 2];
    at[count - 1] = from[count - 1];
  }
  return at + count;
}

inline char* unsignedNumber(char* at, std::uint64_t value) {
  if (value < 100) {
    // Most numbers of the dumps are sizes and types below 100.
    const bool twoDigits = value >= 10;
    at[0] = static_cast<char>('0' + (twoDigits ? value / 10 : value));
    at[1] = static_cast<char>('0' + value % 10);  // kept only with two digits
    return at + (twoDigits ? 2 : 1);
  }
  return std::to_chars(at, at + 20, value).ptr;
}

inline char* number(char* at, std::int64_t value) {
  if (value < 0) {
    *at++ = '-';
    return unsignedNumber(at, 0 - static_cast<std::uint64_t>(value));
  }
  return unsignedNumber(at, static_cast<std::uint64_t>(value));
}

// "00" to "ff", two hexadecimal digits at a time.
struct HexPairs {
  char digits[512];
  constexpr HexPairs() : digits{} {
    for (unsigned byte = 0; byte < 256; ++byte) {
      digits[2 * byte] = "0123456789abcdef"[byte >> 4];
      digits[2 * byte + 1] = "0123456789abcdef"[byte & 0xf];
    }
  }
};
inline constexpr HexPairs kHexPairs{};

// At least minDigits digits (at most 22), as "%0*x" and "%0*o" write them.
template <unsigned BitsPerDigit>
char* powerOfTwo(char* at, std::uint64_t value, unsigned minDigits) {
  const unsigned bits = static_cast<unsigned>(std::bit_width(value | 1));
  unsigned count = (bits + BitsPerDigit - 1) / BitsPerDigit;
  count = count > minDigits ? count : (minDigits < 22 ? minDigits : 22);
  unsigned i = count;
  if constexpr (BitsPerDigit == 4) {
    // A byte at a time: the dumps are mostly of 4, 8 and 16 digits.
    for (; i >= 2; i -= 2, value >>= 8) {
      std::memcpy(at + i - 2, kHexPairs.digits + 2 * (value & 0xff), 2);
    }
  }
  for (; i-- > 0; value >>= BitsPerDigit) {
    at[i] = "0123456789abcdef"[value & ((1u << BitsPerDigit) - 1)];
  }
  return at + count;
}

}  // namespace put

class Writer {
 public:
  // Asks once whether fd is a terminal.
  explicit Writer(int fd);
  // Writes into sink instead, as it would to a descriptor that is (or is
  // not) a terminal: to make output ahead of its turn. Text that would take
  // the sink past limit bytes fails as a write would, with EFBIG.
  Writer(std::string& sink, bool terminal, bool utf8, std::size_t limit = SIZE_MAX);
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  bool terminal() const { return terminal_; }
  bool utf8() const { return utf8_; }
  // On a terminal: whether texts from files may show their letters in UTF-8.
  void setUtf8(bool utf8) { utf8_ = utf8; }

  // Room for count bytes (at most kLineRoom) at the end of the held text,
  // and the end of what was written there.
  static constexpr std::size_t kLineRoom = 4096;
  char* reserve(std::size_t count) {
    if (count > kCapacity - used_) flush();
    return buffer_ + used_;
  }
  void commit(char* end) { used_ = static_cast<std::size_t>(end - buffer_); }

  void text(std::string_view s) {
    if (s.size() > kCapacity - used_) {
      textSlow(s);
      return;
    }
    std::memcpy(buffer_ + used_, s.data(), s.size());
    used_ += s.size();
  }
  void character(char c) {
    if (used_ == kCapacity) flush();
    buffer_[used_++] = c;
  }

  // Numbers as printf's %d, %u, %0Nx and %0No write them.
  void number(std::int64_t value) { commit(put::number(reserve(kNumberRoom), value)); }
  void unsignedNumber(std::uint64_t value) { commit(put::unsignedNumber(reserve(kNumberRoom), value)); }
  void hex(std::uint64_t value, unsigned minDigits = 1) {
    commit(put::powerOfTwo<4>(reserve(kNumberRoom), value, minDigits));
  }
  void octal(std::uint64_t value, unsigned minDigits = 1) {
    commit(put::powerOfTwo<3>(reserve(kNumberRoom), value, minDigits));
  }

  // Each byte as two hexadecimal digits, followed by a blank when spaced.
  void hexBytes(ByteView bytes, bool spaced);

  // A text taken from a file, as "%.*s" writes it: its bytes up to the
  // first zero byte among them. On a terminal, escaped (output/terminal.h).
  void fileText(ByteView bytes);

  // A file name given on the command line: as it is, or escaped on a
  // terminal.
  void fileName(std::string_view name);

  // Every byte outside printable ASCII as \xNN, all of them, zero bytes too.
  void escapedBytes(ByteView bytes);

  // Hands everything held to the file descriptor.
  void flush();
  // Called before text held goes to a terminal: to erase a status line
  // there first (see Console::status).
  void beforeTerminalWrite(void (*call)(void*), void* context) {
    beforeTerminalWrite_ = call;
    beforeTerminalWriteContext_ = context;
  }
  // On a terminal nothing is held back from the user: called where a run
  // may wait, and after each operand.
  void flushIfTerminal() {
    if (terminal_) flush();
  }

  // The error number of the first write that failed, 0 while none has.
  int error() const { return error_; }
  // Counts as a failed write: nothing more is written.
  void fail(int error) {
    if (error_ == 0) error_ = error;
  }

  static constexpr std::size_t kNumberRoom = 24;  // 22 octal digits of 64 bits and more

 private:
  static constexpr std::size_t kCapacity = 16384;

  void textSlow(std::string_view s);

  int fd_;
  std::string* sink_ = nullptr;
  std::size_t limit_ = SIZE_MAX;
  bool terminal_;
  bool utf8_ = false;
  int error_ = 0;
  std::size_t used_ = 0;
  void (*beforeTerminalWrite_)(void*) = nullptr;
  void* beforeTerminalWriteContext_ = nullptr;
  char buffer_[kCapacity];
};

// One line's worth of pieces, with one check for room for all of them:
//
//   Line(out, 64).text("  SIZE: ").unsignedNumber(size).character('\n');
//
// The pieces are written through a local pointer and the line is handed to
// the writer when the Line goes. room must cover every piece: a text's
// size, Writer::kNumberRoom a number, one a character; at most kLineRoom.
class Line {
 public:
  Line(Writer& out, std::size_t room) : out_(out), at_(out.reserve(room)) {}
  ~Line() { out_.commit(at_); }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  Line& text(std::string_view s) {
    at_ = put::text(at_, s);
    return *this;
  }
  Line& character(char c) {
    *at_++ = c;
    return *this;
  }
  Line& number(std::int64_t value) {
    at_ = put::number(at_, value);
    return *this;
  }
  Line& unsignedNumber(std::uint64_t value) {
    at_ = put::unsignedNumber(at_, value);
    return *this;
  }
  Line& hex(std::uint64_t value, unsigned minDigits = 1) {
    at_ = put::powerOfTwo<4>(at_, value, minDigits);
    return *this;
  }
  Line& octal(std::uint64_t value, unsigned minDigits = 1) {
    at_ = put::powerOfTwo<3>(at_, value, minDigits);
    return *this;
  }

 private:
  Writer& out_;
  char* at_;
};

}  // namespace bckinfo::output
