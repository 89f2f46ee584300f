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
enum class Hold { Unknown, Yes, No } hold = Hold::Unknown;

// Two decimal digits at a time, for 00 to 99.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
constexpr char kHexDigits[] = "0123456789abcdef";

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

// count bytes of fill, within the room of a number.
char* pad(char* out, char fill, std::size_t count) {
  if (count <= 16) {
    std::memset(out, fill, 16);  // only count of them are kept
  } else {
    std::memset(out, fill, count);
  }
  return out + count;
}

// A number's digits, after its sign, padded on the left to width.
char* putDigits(char* out, const Digits& d, bool negative, bool zeroPad, std::size_t width) {
  const std::size_t count = d.count();
  const std::size_t length = count + (negative ? 1 : 0);
  const std::size_t padding = width > length ? width - length : 0;
  if (!zeroPad) out = pad(out, ' ', padding);
  if (negative) *out++ = '-';
  if (zeroPad) out = pad(out, '0', padding);
  std::memcpy(out, d.first, 24);  // only count of them are kept
  return out + count;
}

}  // namespace

namespace printing {

HeldText held = {pending, pending + sizeof pending};

void handOnHeld() {
  if (held.next != pending) {
    std::fwrite(pending, 1, static_cast<std::size_t>(held.next - pending), stdout);
    held.next = pending;
  }
}

void endOfCall() {
  if (hold == Hold::Unknown) {
    hold = isatty(STDOUT_FILENO) ? Hold::No : Hold::Yes;
  }
  if (hold == Hold::No) {
    handOnHeld();
  }
}

void putBytes(const char* text, std::size_t count) {
  if (count > heldRoom()) {
    handOnHeld();
    if (count > sizeof pending) {
      std::fwrite(text, 1, count, stdout);
      return;
    }
  }
  std::memcpy(held.next, text, count);
  held.next += count;
}

void putText(const char* text, std::size_t limit, std::size_t width) {
  const std::size_t length = strnlen(text, limit);
  if (width > length) {
    if (width - length > heldRoom()) handOnHeld();
    held.next = static_cast<char*>(std::memset(held.next, ' ', width - length)) + (width - length);
  }
  putBytes(text, length);
}

char* putSigned(char* out, std::int64_t value, bool zeroPad, std::size_t width) {
  const auto bits = static_cast<std::uint64_t>(value);
  Digits d;
  decimalDigits(d, value < 0 ? 0 - bits : bits);
  return putDigits(out, d, value < 0, zeroPad, width);
}

char* putUnsigned(char* out, std::uint64_t value, bool zeroPad, std::size_t width) {
  Digits d;
  decimalDigits(d, value);
  return putDigits(out, d, false, zeroPad, width);
}

char* putPowerOfTwo(char* out, std::uint64_t value, unsigned bitsPerDigit, bool zeroPad, std::size_t width) {
  const std::uint64_t digitMask = (std::uint64_t{1} << bitsPerDigit) - 1;
  Digits d;
  do *--d.first = kHexDigits[value & digitMask]; while ((value >>= bitsPerDigit) != 0);
  return putDigits(out, d, false, zeroPad, width);
}

void printParsedPieces(const ParsedFormat<2>& format, const Argument* values, std::size_t count) {
  std::size_t precision = 0;
  for (std::size_t i = 0;; ++i) {
    const Piece& p = format.pieces[i];
    putBytes(format.text + p.literalOffset, p.literalLength);
    if (i == count) break;
    const Argument value = values[i];
    if (p.conversion <= Conversion::Hex && heldRoom() < kNumberRoom) handOnHeld();
    switch (p.conversion) {
      case Conversion::Signed: {
        const auto signedValue = p.longLong ? static_cast<std::int64_t>(value)
                                            : std::int64_t{static_cast<std::int32_t>(value)};
        held.next = putSigned(held.next, signedValue, p.zeroPad, p.width);
        break;
      }
      case Conversion::Unsigned: held.next = putUnsigned(held.next, value, p.zeroPad, p.width); break;
      case Conversion::Octal: held.next = putPowerOfTwo(held.next, value, 3, p.zeroPad, p.width); break;
      case Conversion::Hex: held.next = putPowerOfTwo(held.next, value, 4, p.zeroPad, p.width); break;
      case Conversion::Character:
        for (std::size_t blank = 1; blank < p.width; ++blank) putBytes(" ", 1);
        {
          const char ch = static_cast<char>(value);
          putBytes(&ch, 1);
        }
        break;
      case Conversion::Precision: {
        const auto limit = static_cast<std::int32_t>(value);
        precision = limit < 0 ? SIZE_MAX : static_cast<std::size_t>(limit);
        break;
      }
      case Conversion::Text: {
        const bool limited = i > 0 && format.pieces[i - 1].conversion == Conversion::Precision;
        putText(reinterpret_cast<const char*>(value), limited ? precision : SIZE_MAX, p.width);
        break;
      }
    }
  }
  endOfCall();
}

}  // namespace printing

void flushPrinted() { printing::handOnHeld(); }

}  // namespace bckinfo
