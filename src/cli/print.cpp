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
char pending[8192];
std::size_t pendingUsed = 0;
enum class Hold { Unknown, Yes, No } hold = Hold::Unknown;

void flushPending() {
  if (pendingUsed > 0) {
    std::fwrite(pending, 1, pendingUsed, stdout);
    pendingUsed = 0;
  }
}

inline void put(const char* bytes, std::size_t count) {
  if (count > sizeof pending - pendingUsed) {
    flushPending();
    if (count > sizeof pending) {
      std::fwrite(bytes, 1, count, stdout);
      return;
    }
  }
  std::memcpy(pending + pendingUsed, bytes, count);
  pendingUsed += count;
}

inline void repeat(char c, std::size_t count) {
  for (; count > 0; --count) put(&c, 1);
}

struct Conversion {
  bool zeroPad = false;
  std::size_t width = 0;
  int precision = -1;  // -1: none
};

void putNumber(const Conversion& c, unsigned long long magnitude, unsigned base, bool negative) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* start = end;
  do {
    const auto digit = static_cast<unsigned>(magnitude % base);
    *--start = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    magnitude /= base;
  } while (magnitude != 0);
  const auto count = static_cast<std::size_t>(end - start);
  const std::size_t length = count + (negative ? 1 : 0);
  const std::size_t padding = c.width > length ? c.width - length : 0;
  if (!c.zeroPad) repeat(' ', padding);
  if (negative) put("-", 1);
  if (c.zeroPad) repeat('0', padding);
  put(start, count);
}

}  // namespace

void flushPrinted() { flushPending(); }

void print(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const char* f = format;
  while (*f != '\0') {
    const char* literal = f;
    f = strchrnul(f, '%');
    put(literal, static_cast<std::size_t>(f - literal));
    if (*f == '\0') break;
    ++f;  // the '%'

    Conversion c;
    if (*f == '0') {
      c.zeroPad = true;
      ++f;
    }
    while (*f >= '0' && *f <= '9') c.width = c.width * 10 + static_cast<std::size_t>(*f++ - '0');
    if (*f == '.') {
      ++f;
      if (*f == '*') {
        c.precision = va_arg(args, int);
        ++f;
      } else {
        c.precision = 0;
        while (*f >= '0' && *f <= '9') c.precision = c.precision * 10 + (*f++ - '0');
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
        putNumber(c, value < 0 ? 0ULL - bits : bits, 10, value < 0);
        break;
      }
      case 'u':
      case 'o':
      case 'x': {
        const unsigned long long value = longLong ? va_arg(args, unsigned long long) : va_arg(args, unsigned);
        putNumber(c, value, conversion == 'u' ? 10 : conversion == 'o' ? 8 : 16, false);
        break;
      }
      case 'c': {
        const char ch = static_cast<char>(va_arg(args, int));
        repeat(' ', c.width > 1 ? c.width - 1 : 0);
        put(&ch, 1);
        break;
      }
      case 's': {
        const char* text = va_arg(args, const char*);
        const std::size_t length = c.precision < 0 ? std::strlen(text)
                                                   : strnlen(text, static_cast<std::size_t>(c.precision));
        repeat(' ', c.width > length ? c.width - length : 0);
        put(text, length);
        break;
      }
      case '%':
        put("%", 1);
        break;
      default:
        // Not a conversion the program uses: shown as written.
        put(f - 1, 1);
        break;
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
