#include "cli/print.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace bckinfo {
namespace {

// Text printed but not yet handed to standard output. Handing it over a
// few kilobytes at a time, instead of once per line, saves most of the cost
// of stdio's per-call work. On a terminal each call's text goes straight
// on, so that nothing is held back from the user.
char pending[16384];
std::size_t pendingUsed = 0;
enum class Hold { Unknown, Yes, No } hold = Hold::Unknown;

void flushPending() {
  if (pendingUsed > 0) {
    std::fwrite(pending, 1, pendingUsed, stdout);
    pendingUsed = 0;
  }
}

void holdOrPassOn() {
  if (hold == Hold::Unknown) {
    hold = isatty(STDOUT_FILENO) ? Hold::No : Hold::Yes;
  }
  if (hold == Hold::No) {
    flushPending();
  }
}

// The longest number with its padding; a number is converted straight into
// pending, so this much room is made before each.
constexpr std::size_t kNumberRoom = 32 + 255;

// Two decimal digits at a time, for 00 to 99.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
constexpr char kHexDigits[] = "0123456789abcdef";

// Copies count bytes, reading and writing none outside them. Most texts of
// the dumps are a few to a few dozen bytes, which a handful of moves copy
// faster than a call to memcpy.
void copyBytes(char* to, const char* from, std::size_t count) {
  if (count > 32) {
    std::memcpy(to, from, count);
  } else if (count >= 16) {
    char head[16], tail[16];
    std::memcpy(head, from, 16);
    std::memcpy(tail, from + count - 16, 16);
    std::memcpy(to, head, 16);
    std::memcpy(to + count - 16, tail, 16);
  } else if (count >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + count - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + count - 8, &tail, 8);
  } else if (count >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + count - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + count - 4, &tail, 4);
  } else if (count > 0) {
    const char first = from[0], middle = from[count / 2], last = from[count - 1];
    to[0] = first;
    to[count / 2] = middle;
    to[count - 1] = last;
  }
}

// Digits of a number, written backwards from the middle of a buffer: the
// 24 bytes from the first digit on can be moved as one, whatever the count.
struct Digits {
  char buffer[48];
  char* first = buffer + 24;
  std::size_t count() const { return static_cast<std::size_t>(buffer + 24 - first); }
};

void decimalDigits(Digits& d, std::uint64_t value) {
  while (value >= 100) {
    const std::size_t pair = static_cast<std::size_t>(value % 100) * 2;
    value /= 100;
    d.first -= 2;
    d.first[0] = kDigitPairs[pair];
    d.first[1] = kDigitPairs[pair + 1];
  }
  if (value >= 10) {
    d.first -= 2;
    d.first[0] = kDigitPairs[value * 2];
    d.first[1] = kDigitPairs[value * 2 + 1];
  } else {
    *--d.first = static_cast<char>('0' + value);
  }
}

void powerOfTwoDigits(Digits& d, std::uint64_t value, unsigned bitsPerDigit) {
  const std::uint64_t digitMask = (std::uint64_t{1} << bitsPerDigit) - 1;
  do *--d.first = kHexDigits[value & digitMask]; while ((value >>= bitsPerDigit) != 0);
}

// Writes one call's text into pending.
class Writer {
 public:
  Writer() : out_(pending + pendingUsed) {}
  ~Writer() { pendingUsed = static_cast<std::size_t>(out_ - pending); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void bytes(const char* text, std::size_t count) {
    if (count > room()) {
      makeRoom();
      if (count > sizeof pending) {
        std::fwrite(text, 1, count, stdout);
        return;
      }
    }
    copyBytes(out_, text, count);
    out_ += count;
  }

  void blanks(std::size_t count) {
    if (count > room()) makeRoom();
    out_ = static_cast<char*>(std::memset(out_, ' ', count)) + count;
  }

  void character(char ch) {
    if (room() == 0) makeRoom();
    *out_++ = ch;
  }

  // A number's digits, after its sign, padded on the left to width.
  void number(const Digits& d, bool negative, bool zeroPad, std::size_t width) {
    const std::size_t count = d.count();
    const std::size_t length = count + (negative ? 1 : 0);
    const std::size_t padding = width > length ? width - length : 0;
    if (kNumberRoom > room()) makeRoom();
    if (!zeroPad) pad(' ', padding);
    if (negative) *out_++ = '-';
    if (zeroPad) pad('0', padding);
    std::memcpy(out_, d.first, 24);  // only count of them are kept
    out_ += count;
  }

 private:
  std::size_t room() const { return static_cast<std::size_t>(pending + sizeof pending - out_); }
  void makeRoom() {
    pendingUsed = static_cast<std::size_t>(out_ - pending);
    flushPending();
    out_ = pending;
  }
  // Within the room made for a number.
  void pad(char fill, std::size_t count) {
    if (count <= 16) {
      std::memset(out_, fill, 16);  // only count of them are kept
    } else {
      std::memset(out_, fill, count);
    }
    out_ += count;
  }

  char* out_;
};

}  // namespace

namespace printing {

void printPieces(const char* text, std::span<const Piece> pieces, const Argument* arguments) {
  {
    Writer w;
    std::size_t precision = 0;
    const std::size_t last = pieces.size() - 1;
    for (std::size_t i = 0;; ++i) {
      const Piece& p = pieces[i];
      w.bytes(text + p.literalOffset, p.literalLength);
      if (i == last) break;
      const Argument value = arguments[i];
      switch (p.conversion) {
        case Conversion::Signed: {
          // As printf reads it: an int, or a long long with ll.
          const auto signedValue = p.longLong ? static_cast<std::int64_t>(value)
                                              : std::int64_t{static_cast<std::int32_t>(value)};
          const auto bits = static_cast<std::uint64_t>(signedValue);
          Digits d;
          decimalDigits(d, signedValue < 0 ? 0 - bits : bits);
          w.number(d, signedValue < 0, p.zeroPad, p.width);
          break;
        }
        case Conversion::Unsigned: {
          Digits d;
          decimalDigits(d, value);
          w.number(d, false, p.zeroPad, p.width);
          break;
        }
        case Conversion::Octal:
        case Conversion::Hex: {
          Digits d;
          powerOfTwoDigits(d, value, p.conversion == Conversion::Hex ? 4 : 3);
          w.number(d, false, p.zeroPad, p.width);
          break;
        }
        case Conversion::Character:
          if (p.width > 1) w.blanks(p.width - 1u);
          w.character(static_cast<char>(value));
          break;
        case Conversion::Precision: {
          // printf takes a negative precision as none.
          const auto limit = static_cast<std::int32_t>(value);
          precision = limit < 0 ? SIZE_MAX : static_cast<std::size_t>(limit);
          break;
        }
        case Conversion::Text: {
          const auto* string = reinterpret_cast<const char*>(value);
          const bool limited = i > 0 && pieces[i - 1].conversion == Conversion::Precision;
          const std::size_t length = limited ? strnlen(string, precision) : std::strlen(string);
          if (p.width > length) w.blanks(p.width - length);
          w.bytes(string, length);
          break;
        }
      }
    }
  }
  holdOrPassOn();
}

}  // namespace printing

void flushPrinted() { flushPending(); }

}  // namespace bckinfo
