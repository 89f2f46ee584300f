#include "cli/print.h"

#include <unistd.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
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

// A format string, parsed once: each piece is the text before a
// conversion and the conversion; the last piece is the text after the last
// conversion. The program's format strings are literals that live for the
// whole run, so their addresses name them.
struct Piece {
  std::uint16_t literalOffset;
  std::uint16_t literalLength;
  char conversion;  // d u o x c s %, or '\0' after the last literal
  bool zeroPad;
  bool longLong;
  bool starPrecision;
  std::uint8_t width;
};

struct ParsedFormat {
  const char* format = nullptr;
  std::uint16_t first = 0;  // index of its first piece in pieces
  std::uint16_t count = 0;  // 0: the format uses something print() leaves to printf
};

constexpr std::size_t kFormatSlots = 512;
constexpr std::size_t kPieceSlots = 4096;
ParsedFormat parsedFormats[kFormatSlots];
Piece pieces[kPieceSlots];
std::size_t piecesUsed = 0;

// Appends the pieces of format; false when it uses a form print() does not
// handle (or the pieces are full), with nothing appended.
bool parseFormat(const char* format) {
  const std::size_t start = piecesUsed;
  const char* f = format;
  for (;;) {
    const char* literal = f;
    while (*f != '\0' && *f != '%') ++f;
    if (piecesUsed == kPieceSlots || f - format > 65535) break;
    Piece& p = pieces[piecesUsed++];
    p = Piece{static_cast<std::uint16_t>(literal - format), static_cast<std::uint16_t>(f - literal), '\0',
              false, false, false, 0};
    if (*f == '\0') return true;
    ++f;  // the '%'
    if (*f == '0') {
      p.zeroPad = true;
      ++f;
    }
    unsigned width = 0;
    while (*f >= '0' && *f <= '9' && width < 256) width = width * 10 + static_cast<unsigned>(*f++ - '0');
    if (width > 255) break;
    p.width = static_cast<std::uint8_t>(width);
    if (f[0] == '.' && f[1] == '*') {
      p.starPrecision = true;
      f += 2;
    }
    if (f[0] == 'l' && f[1] == 'l') {
      p.longLong = true;
      f += 2;
    }
    if (*f == '\0' || std::strchr("duoxcs%", *f) == nullptr) break;
    p.conversion = *f++;
  }
  piecesUsed = start;
  return false;
}

// The parsed form of format, or nothing when printf must handle it.
const ParsedFormat* parsed(const char* format) {
  const auto key = reinterpret_cast<std::uintptr_t>(format);
  std::size_t slot = (key >> 3) % kFormatSlots;
  for (std::size_t probe = 0; probe < kFormatSlots; ++probe, slot = (slot + 1) % kFormatSlots) {
    ParsedFormat& entry = parsedFormats[slot];
    if (entry.format == nullptr) {
      entry.format = format;
      entry.first = static_cast<std::uint16_t>(piecesUsed);
      entry.count = parseFormat(format) ? static_cast<std::uint16_t>(piecesUsed - entry.first) : 0;
    }
    if (entry.format == format) {
      return entry.count != 0 ? &entry : nullptr;
    }
  }
  return nullptr;  // table full
}

// Room for the longest number with its padding.
constexpr std::size_t kNumberRoom = 64 + 255;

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
    std::memcpy(out_, text, count);
    out_ += count;
  }

  void blanks(std::size_t count) {
    for (; count > 0; --count) bytes(" ", 1);
  }

  void number(unsigned long long magnitude, unsigned base, bool negative, bool zeroPad, std::size_t width) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char digits[24];
    char* const end = digits + sizeof digits;
    char* start = end;
    if (base == 16) {
      do *--start = kDigits[magnitude & 0xf]; while ((magnitude >>= 4) != 0);
    } else if (base == 8) {
      do *--start = kDigits[magnitude & 0x7]; while ((magnitude >>= 3) != 0);
    } else {
      do *--start = kDigits[magnitude % 10]; while ((magnitude /= 10) != 0);
    }
    const auto count = static_cast<std::size_t>(end - start);
    const std::size_t length = count + (negative ? 1 : 0);
    const std::size_t padding = width > length ? width - length : 0;
    if (kNumberRoom > room()) makeRoom();
    if (!zeroPad) out_ = static_cast<char*>(std::memset(out_, ' ', padding)) + padding;
    if (negative) *out_++ = '-';
    if (zeroPad) out_ = static_cast<char*>(std::memset(out_, '0', padding)) + padding;
    for (char* d = start; d != end; ++d) *out_++ = *d;
  }

 private:
  std::size_t room() const { return static_cast<std::size_t>(pending + sizeof pending - out_); }
  void makeRoom() {
    pendingUsed = static_cast<std::size_t>(out_ - pending);
    flushPending();
    out_ = pending;
  }

  char* out_;
};

void printParsed(const char* format, const ParsedFormat& parsedFormat, std::va_list args) {
  Writer w;
  for (std::size_t i = parsedFormat.first; i < parsedFormat.first + parsedFormat.count; ++i) {
    const Piece& p = pieces[i];
    w.bytes(format + p.literalOffset, p.literalLength);
    const int precision = p.starPrecision ? va_arg(args, int) : -1;
    switch (p.conversion) {
      case 'd': {
        const long long value = p.longLong ? va_arg(args, long long) : va_arg(args, int);
        const auto bits = static_cast<unsigned long long>(value);
        w.number(value < 0 ? 0ULL - bits : bits, 10, value < 0, p.zeroPad, p.width);
        break;
      }
      case 'u':
      case 'o':
      case 'x': {
        const unsigned long long value = p.longLong ? va_arg(args, unsigned long long) : va_arg(args, unsigned);
        w.number(value, p.conversion == 'u' ? 10 : p.conversion == 'o' ? 8 : 16, false, p.zeroPad, p.width);
        break;
      }
      case 'c': {
        const char ch = static_cast<char>(va_arg(args, int));
        w.blanks(p.width > 1 ? p.width - 1u : 0u);
        w.bytes(&ch, 1);
        break;
      }
      case 's': {
        const char* text = va_arg(args, const char*);
        const std::size_t length =
            precision < 0 ? std::strlen(text) : strnlen(text, static_cast<std::size_t>(precision));
        w.blanks(p.width > length ? p.width - length : 0);
        w.bytes(text, length);
        break;
      }
      case '%':
        w.bytes("%", 1);
        break;
      default:  // '\0': the text after the last conversion
        break;
    }
  }
}

}  // namespace

void flushPrinted() { flushPending(); }

void print(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  if (const ParsedFormat* p = parsed(format)) {
    printParsed(format, *p, args);
  } else {
    // A form the program does not use: the C library prints it, after what
    // is held, so that the order stays.
    flushPending();
    std::vfprintf(stdout, format, args);
  }
  va_end(args);
  holdOrPassOn();
}

}  // namespace bckinfo
