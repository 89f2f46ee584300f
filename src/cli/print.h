#pragma once

// Formatted writes to standard output.
//
//   print<"  SIZE: %d, TYPE: %d\n">(size, type);
//
// print() takes the printf format strings of the reports and dumps and
// writes exactly what std::printf would, through the same buffered
// standard output. It handles the conversions the program uses, %d, %u, %o,
// %x and %c (with a 0 flag and a width, and the ll length for all but %c),
// %s (with a width) and %.*s.
//
// The format is a template argument: it is parsed (format_string.h) and
// checked against the types of the arguments when the program is compiled,
// as printf's are by the compiler's format warnings, and a format that does
// not match its arguments, or that uses any other form, does not compile.
// Each call then compiles to copies of its literal text, of lengths known
// in advance, and calls that convert its numbers.
//
// It exists for speed: a -v dump is a hundred or more short lines per
// saveset, and the C library's general printf spends most of the run time
// parsing and setting up for each of them. print() costs a small fraction
// of that, which keeps a run over thousands of savesets close to the cost
// of reading them. It also holds its text and passes it on a few kilobytes
// at a time (at once when standard output is a terminal, so that nothing is
// held back there).

#include <cstddef>
#include <cstdint>
#include <utility>

#include "cli/format_string.h"

namespace bckinfo {
namespace printing {

// An argument as the conversions read it: numbers with the bits printf
// would take from its variable arguments, texts as their address.
using Argument = std::uint64_t;

template <typename T>
Argument argumentValue(T value) {
  if constexpr (argumentKind<T>() == ArgumentKind::String) {
    return reinterpret_cast<std::uintptr_t>(value);
  } else if constexpr (argumentKind<T>() == ArgumentKind::Number) {
    const auto promoted = +value;  // as printf's arguments are
    return std::uint64_t{static_cast<std::uint32_t>(promoted)};
  } else {
    return static_cast<std::uint64_t>(value);
  }
}

// The text print() holds until it is handed to standard output: the free
// part of its buffer. A call writes into it inline through a local pointer,
// having first made sure of the room its text needs; the buffer and all that
// hands it on belong to print.cpp.
struct HeldText {
  char* next;
  char* end;
  bool heldBack;  // known not to be a terminal: text is held between calls
};
extern HeldText held;

// Hands the held text on, leaving the whole buffer free.
void handOnHeld();

// Finds out whether standard output is a terminal, where each call's text
// goes on at once.
void passOnUnlessHeldBack();

// A %s or %.*s text at out: at most limit bytes, and none from its zero
// byte on, padded on the left to width. Makes its own room, and returns
// where the call's text goes on.
char* putText(char* out, const char* text, std::size_t limit, std::size_t width);

// out, after making sure that room bytes follow it in the buffer.
[[gnu::always_inline]] inline char* withRoom(char* out, std::size_t room) {
  if (static_cast<std::size_t>(held.end - out) < room) {
    held.next = out;
    handOnHeld();
    out = held.next;
  }
  return out;
}

// Digits of a number, written backwards from the middle of a buffer: the
// 24 bytes from the first digit on can then be moved as one, whatever the
// count.
struct Digits {
  char buffer[48];
  char* first = buffer + 24;
  std::size_t count() const { return static_cast<std::size_t>(buffer + 24 - first); }
};

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
inline constexpr char kHexDigits[] = "0123456789abcdef";

// Two hexadecimal digits at a time, for 00 to ff.
struct HexPairs {
  char digits[512];
  constexpr HexPairs() : digits{} {
    for (unsigned byte = 0; byte < 256; ++byte) {
      digits[2 * byte] = kHexDigits[byte >> 4];
      digits[2 * byte + 1] = kHexDigits[byte & 0xf];
    }
  }
};
inline constexpr HexPairs kHexPairs{};

inline void decimalDigits(Digits& d, std::uint64_t value) {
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

template <unsigned BitsPerDigit>
void powerOfTwoDigits(Digits& d, std::uint64_t value) {
  constexpr std::uint64_t kDigitMask = (std::uint64_t{1} << BitsPerDigit) - 1;
  do *--d.first = kHexDigits[value & kDigitMask]; while ((value >>= BitsPerDigit) != 0);
}

// Room a number needs at most: its padding or its sign and digits (at most
// 22, in octal), and the 24 bytes that the digits are moved with.
constexpr std::size_t numberRoom(std::size_t width) { return (width > 23 ? width : 23) + 24; }

// A number's digits at out, after its sign, padded on the left to Width;
// returns the end.
template <bool ZeroPad, unsigned Width>
char* putDigits(char* out, const Digits& d, bool negative) {
  const std::size_t count = d.count();
  if constexpr (Width > 0) {
    const std::size_t length = count + (negative ? 1 : 0);
    const std::size_t padding = Width > length ? Width - length : 0;
    if (!ZeroPad) {
      __builtin_memset(out, ' ', Width);  // only padding of them are kept
      out += padding;
    }
    if (negative) *out++ = '-';
    if (ZeroPad) {
      __builtin_memset(out, '0', Width);
      out += padding;
    }
  } else if (negative) {
    *out++ = '-';
  }
  __builtin_memcpy(out, d.first, 24);  // only count of them are kept
  return out + count;
}

template <bool ZeroPad, unsigned Width>
char* putDecimal(char* out, std::uint64_t magnitude, bool negative) {
  if constexpr (Width == 0) {
    // Most numbers of the dumps are sizes and types below 100.
    if (magnitude < 100 && !negative) {
      if (magnitude < 10) {
        *out = static_cast<char>('0' + magnitude);
        return out + 1;
      }
      __builtin_memcpy(out, kDigitPairs + 2 * magnitude, 2);
      return out + 2;
    }
  }
  Digits d;
  decimalDigits(d, magnitude);
  return putDigits<ZeroPad, Width>(out, d, negative);
}

template <unsigned BitsPerDigit, bool ZeroPad, unsigned Width>
char* putPowerOfTwo(char* out, std::uint64_t value) {
  constexpr std::uint64_t kDigitMask = (std::uint64_t{1} << BitsPerDigit) - 1;
  if constexpr (ZeroPad && Width > 0 && Width * BitsPerDigit <= 64) {
    // The usual case of "%08x": exactly Width digits, written in place,
    // in hexadecimal a byte at a time.
    if (Width * BitsPerDigit == 64 || (value >> (Width * BitsPerDigit % 64)) == 0) {
      if constexpr (BitsPerDigit == 4 && Width % 2 == 0) {
        for (unsigned i = 0; i < Width; i += 2, value >>= 8) {
          __builtin_memcpy(out + Width - 2 - i, kHexPairs.digits + 2 * (value & 0xff), 2);
        }
      } else {
        for (unsigned i = 0; i < Width; ++i, value >>= BitsPerDigit) {
          out[Width - 1 - i] = kHexDigits[value & kDigitMask];
        }
      }
      return out + Width;
    }
  }
  Digits d;
  powerOfTwoDigits<BitsPerDigit>(d, value);
  return putDigits<ZeroPad, Width>(out, d, false);
}

// Copies count bytes, sizeof(Word) to twice that many, as two moves of a
// Word that overlap where count is less than twice.
template <typename Word>
[[gnu::always_inline]] inline void copyWithTwoMoves(char* to, const char* from, std::size_t count) {
  Word head, tail;
  __builtin_memcpy(&head, from, sizeof head);
  __builtin_memcpy(&tail, from + count - sizeof tail, sizeof tail);
  __builtin_memcpy(to, &head, sizeof head);
  __builtin_memcpy(to + count - sizeof tail, &tail, sizeof tail);
}

struct SixteenBytes {
  char bytes[16];
};

// Copies count bytes, reading and writing none outside them: for a count
// known when compiled, a move or two.
[[gnu::always_inline]] inline void copyBytes(char* to, const char* from, std::size_t count) {
  if (count >= 16) {
    for (; count > 32; count -= 16, to += 16, from += 16) __builtin_memcpy(to, from, 16);
    copyWithTwoMoves<SixteenBytes>(to, from, count);
  } else if (count >= 8) {
    copyWithTwoMoves<std::uint64_t>(to, from, count);
  } else if (count >= 4) {
    copyWithTwoMoves<std::uint32_t>(to, from, count);
  } else if (count > 0) {
    const char first = from[0], middle = from[count / 2], last = from[count - 1];
    to[0] = first;
    to[count / 2] = middle;
    to[count - 1] = last;
  }
}

// Room a piece needs, its text argument aside.
constexpr std::size_t pieceRoom(const Piece& p) {
  switch (p.conversion) {
    case Conversion::Text:
    case Conversion::Precision: return p.literalLength;
    case Conversion::Character: return p.literalLength + std::size_t{p.width} + 1;
    default: return p.literalLength + numberRoom(p.width);
  }
}

// The room pieces first to the next text argument need (the text's own
// literal included), or to the end of the format. A call makes sure of this
// much once, at its start and after each text.
template <std::size_t N>
constexpr std::size_t roomUntilText(const ParsedFormat<N>& format, std::size_t first) {
  std::size_t room = 0;
  for (std::size_t i = first; i <= format.arguments; ++i) {
    room += pieceRoom(format.pieces[i]);
    if (i < format.arguments && format.pieces[i].conversion == Conversion::Text) break;
  }
  return room;
}

// The most room a call may ask for at once; formats that need more do
// not compile.
constexpr std::size_t kLongestRun = 4096;

// The piece's literal text at out, then its conversion of value; returns
// the end. precision carries the length limit of %.*s from its first
// argument to its second.
template <FormatString F, std::size_t N, std::size_t I>
[[gnu::always_inline]] inline char* putPiece(char* out, Argument value, std::size_t& precision) {
  constexpr const ParsedFormat<N>& format = kParsedFormat<F, N>;
  constexpr Piece P = format.pieces[I];
  if constexpr (I == 0 || format.pieces[I > 0 ? I - 1 : 0].conversion == Conversion::Text) {
    constexpr std::size_t kRoom = roomUntilText(format, I);
    static_assert(kRoom <= kLongestRun, "format too long for print()");
    out = withRoom(out, kRoom);
  }
  copyBytes(out, F.text + P.literalOffset, P.literalLength);
  out += P.literalLength;
  if constexpr (I == format.arguments) {
    // The text after the last conversion.
  } else if constexpr (P.conversion == Conversion::Precision) {
    // printf takes a negative precision as none.
    const auto limit = static_cast<std::int32_t>(value);
    precision = limit < 0 ? SIZE_MAX : static_cast<std::size_t>(limit);
  } else if constexpr (P.conversion == Conversion::Text) {
    constexpr bool kLimited = I > 0 && format.pieces[I > 0 ? I - 1 : 0].conversion == Conversion::Precision;
    out = putText(out, reinterpret_cast<const char*>(value), kLimited ? precision : SIZE_MAX, P.width);
  } else if constexpr (P.conversion == Conversion::Character) {
    for (std::size_t blank = 1; blank < P.width; ++blank) *out++ = ' ';
    *out++ = static_cast<char>(value);
  } else if constexpr (P.conversion == Conversion::Signed) {
    // As printf reads it: an int, or a long long with ll.
    const auto signedValue = P.longLong ? static_cast<std::int64_t>(value)
                                        : std::int64_t{static_cast<std::int32_t>(value)};
    const auto bits = static_cast<std::uint64_t>(signedValue);
    out = putDecimal<P.zeroPad, P.width>(out, signedValue < 0 ? 0 - bits : bits, signedValue < 0);
  } else if constexpr (P.conversion == Conversion::Unsigned) {
    out = putDecimal<P.zeroPad, P.width>(out, value, false);
  } else {
    constexpr unsigned kBitsPerDigit = P.conversion == Conversion::Hex ? 4 : 3;
    out = putPowerOfTwo<kBitsPerDigit, P.zeroPad, P.width>(out, value);
  }
  return out;
}

// The whole text of one call with the format F of N conversions.
template <FormatString F, std::size_t N, std::size_t... I>
[[gnu::always_inline]] inline void putFormatted(const Argument* values, std::index_sequence<I...>) {
  char* out = held.next;
  std::size_t precision = 0;
  ((out = putPiece<F, N, I>(out, values[I], precision)), ...);
  held.next = out;
  (void)precision;
  if (!held.heldBack) passOnUnlessHeldBack();
}

}  // namespace printing

template <printing::FormatString F, typename... Args>
[[gnu::always_inline]] inline void print(Args... args) {
  static_assert(printing::formatTakes<sizeof...(Args), Args...>(printing::kParsedFormat<F, sizeof...(Args)>),
                "the format's conversions do not take these arguments");
  const printing::Argument values[sizeof...(Args) + 1] = {printing::argumentValue(args)..., 0};
  printing::putFormatted<F, sizeof...(Args)>(values, std::make_index_sequence<sizeof...(Args) + 1>{});
}

// Hands what print() holds to standard output (stdio's buffer). Everything
// that flushes standard output calls this first.
void flushPrinted();

}  // namespace bckinfo
