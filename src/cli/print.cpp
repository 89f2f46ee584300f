#include "cli/print.h"

#include <unistd.h>

#include <cstdarg>
#include <cstddef>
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

// Room for the longest number with its padding; wider padding is written
// in pieces.
constexpr std::size_t kNumberRoom = 64;

// Writes one call's text into pending, scanning the format and copying in
// one pass.
class Writer {
 public:
  Writer() : out_(pending + pendingUsed) {}
  ~Writer() { pendingUsed = static_cast<std::size_t>(out_ - pending); }

  // Copies the format's text up to the next '%' or its end.
  const char* literal(const char* f) {
    for (char c; (c = *f) != '\0' && c != '%'; ++f) {
      if (out_ == kEnd) makeRoom(1);
      *out_++ = c;
    }
    return f;
  }

  void bytes(const char* text, std::size_t count) {
    if (count > static_cast<std::size_t>(kEnd - out_)) {
      makeRoom(count);
      if (count > sizeof pending) {
        std::fwrite(text, 1, count, stdout);
        return;
      }
    }
    std::memcpy(out_, text, count);
    out_ += count;
  }

  void fill(char c, std::size_t count) {
    while (count > 0) {
      if (out_ == kEnd) makeRoom(1);
      std::size_t piece = static_cast<std::size_t>(kEnd - out_);
      if (piece > count) piece = count;
      std::memset(out_, c, piece);
      out_ += piece;
      count -= piece;
    }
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
    if (padding + length > static_cast<std::size_t>(kEnd - out_)) {
      if (padding + length > kNumberRoom) {
        if (!zeroPad) fill(' ', padding);
        if (negative) bytes("-", 1);
        if (zeroPad) fill('0', padding);
        bytes(start, count);
        return;
      }
      makeRoom(kNumberRoom);
    }
    if (!zeroPad) out_ = static_cast<char*>(std::memset(out_, ' ', padding)) + padding;
    if (negative) *out_++ = '-';
    if (zeroPad) out_ = static_cast<char*>(std::memset(out_, '0', padding)) + padding;
    for (char* d = start; d != end; ++d) *out_++ = *d;
  }

 private:
  static constexpr char* kEnd = pending + sizeof pending;

  void makeRoom(std::size_t count) {
    if (count <= static_cast<std::size_t>(kEnd - out_)) return;
    pendingUsed = static_cast<std::size_t>(out_ - pending);
    flushPending();
    out_ = pending;
  }

  char* out_;
};

}  // namespace

void flushPrinted() { flushPending(); }

void print(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  {
    Writer w;
    const char* f = format;
    while (*(f = w.literal(f)) != '\0') {
      ++f;  // the '%'
      bool zeroPad = false;
      std::size_t width = 0;
      int precision = -1;  // -1: none
      if (*f == '0') {
        zeroPad = true;
        ++f;
      }
      while (*f >= '0' && *f <= '9') width = width * 10 + static_cast<std::size_t>(*f++ - '0');
      if (*f == '.') {
        ++f;
        if (*f == '*') {
          precision = va_arg(args, int);
          ++f;
        } else {
          precision = 0;
          while (*f >= '0' && *f <= '9') precision = precision * 10 + (*f++ - '0');
        }
      }
      bool longLong = false;
      if (f[0] == 'l' && f[1] == 'l') {
        longLong = true;
        f += 2;
      }

      const char conversion = *f;
      if (conversion == '\0') break;
      ++f;
      switch (conversion) {
        case 'd': {
          const long long value = longLong ? va_arg(args, long long) : va_arg(args, int);
          const auto bits = static_cast<unsigned long long>(value);
          w.number(value < 0 ? 0ULL - bits : bits, 10, value < 0, zeroPad, width);
          break;
        }
        case 'u':
        case 'o':
        case 'x': {
          const unsigned long long value = longLong ? va_arg(args, unsigned long long) : va_arg(args, unsigned);
          w.number(value, conversion == 'u' ? 10 : conversion == 'o' ? 8 : 16, false, zeroPad, width);
          break;
        }
        case 'c': {
          const char ch = static_cast<char>(va_arg(args, int));
          w.fill(' ', width > 1 ? width - 1 : 0);
          w.bytes(&ch, 1);
          break;
        }
        case 's': {
          const char* text = va_arg(args, const char*);
          const std::size_t length = precision < 0 ? std::strlen(text)
                                                   : strnlen(text, static_cast<std::size_t>(precision));
          w.fill(' ', width > length ? width - length : 0);
          w.bytes(text, length);
          break;
        }
        case '%':
          w.bytes("%", 1);
          break;
        default:
          // Not a conversion the program uses: shown as written.
          w.bytes(f - 1, 1);
          break;
      }
    }
  }
  va_end(args);

  if (hold == Hold::Unknown) {
    hold = isatty(STDOUT_FILENO) ? Hold::No : Hold::Yes;
  }
  if (hold == Hold::No) {
    flushPending();
  }
}

}  // namespace bckinfo
