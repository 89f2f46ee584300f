#pragma once

// Formatted writes to standard output.
//
// print() takes the printf format strings of the reports and dumps and
// writes exactly what std::printf would, through the same buffered
// standard output. It handles the conversions the program uses, %d, %u, %o,
// %x and %c (with a 0 flag and a width, and the ll length for all but %c),
// %s (with a width) and %.*s.
//
// Each format string is parsed and checked against the types of its
// arguments when the program is compiled, as printf's are by the compiler's
// format warnings: a format that does not match its arguments, or that uses
// any other form, does not compile. At run time only the text and the
// arguments' values are left to copy and convert.
//
// It exists for speed: a -v dump is a few hundred short lines per saveset,
// and the C library's general printf spends most of the run time parsing
// and setting up for each of them. print() costs a fraction of that, which
// keeps a run over thousands of savesets close to the cost of reading them.
// It also holds its text and passes it on a few kilobytes at a time (at once
// when standard output is a terminal, so that nothing is held back there).

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace bckinfo {
namespace printing {

enum class Conversion : std::uint8_t {
  Signed,     // %d
  Unsigned,   // %u
  Octal,      // %o
  Hex,        // %x
  Character,  // %c
  Text,       // %s, or the text of %.*s
  Precision,  // the int of %.*s: how much of the text that follows to print
};

// The text before one conversion, and the conversion. The last piece of a
// format holds only the text after its last conversion.
struct Piece {
  std::uint16_t literalOffset = 0;
  std::uint16_t literalLength = 0;
  Conversion conversion = Conversion::Text;
  std::uint8_t width = 0;
  bool zeroPad = false;
  bool longLong = false;
};

// Called only when a format string is wrong; being no constant expression,
// it turns the mistake into a compile error that names it.
void formatStringIsInvalid();
void formatDoesNotMatchArguments();

// A format string of at most MaxArguments conversions, parsed when the
// program is compiled. Piece i describes argument i.
template <std::size_t MaxArguments>
struct ParsedFormat {
  const char* text = nullptr;
  std::size_t arguments = 0;
  Piece pieces[MaxArguments + 1]{};

  consteval ParsedFormat(const char* format) : text(format) {
    const char* f = format;
    for (;;) {
      const char* literal = f;
      while (*f != '\0' && *f != '%') ++f;
      if (f - format > 65535) formatStringIsInvalid();
      Piece& p = pieces[arguments];
      p.literalOffset = static_cast<std::uint16_t>(literal - format);
      p.literalLength = static_cast<std::uint16_t>(f - literal);
      if (*f == '\0') return;
      if (arguments == MaxArguments) formatDoesNotMatchArguments();
      ++f;  // the '%'
      if (*f == '0') {
        p.zeroPad = true;
        ++f;
      }
      unsigned width = 0;
      while (*f >= '0' && *f <= '9') {
        width = width * 10 + static_cast<unsigned>(*f++ - '0');
        if (width > 255) formatStringIsInvalid();
      }
      p.width = static_cast<std::uint8_t>(width);
      if (f[0] == '.' && f[1] == '*' && f[2] == 's') {
        // Two arguments: the length limit, then the text.
        if (p.zeroPad || p.width != 0 || arguments + 1 == MaxArguments) formatStringIsInvalid();
        p.conversion = Conversion::Precision;
        ++arguments;
        pieces[arguments].literalOffset = static_cast<std::uint16_t>(f - format);
        pieces[arguments].conversion = Conversion::Text;
        ++arguments;
        f += 3;
        continue;
      }
      if (f[0] == 'l' && f[1] == 'l') {
        p.longLong = true;
        f += 2;
      }
      switch (*f++) {
        case 'd': p.conversion = Conversion::Signed; break;
        case 'u': p.conversion = Conversion::Unsigned; break;
        case 'o': p.conversion = Conversion::Octal; break;
        case 'x': p.conversion = Conversion::Hex; break;
        case 'c': p.conversion = Conversion::Character; break;
        case 's': p.conversion = Conversion::Text; break;
        default: formatStringIsInvalid();
      }
      if ((p.conversion == Conversion::Text || p.conversion == Conversion::Character) && p.longLong) {
        formatStringIsInvalid();
      }
      if ((p.conversion == Conversion::Text || p.conversion == Conversion::Character) && p.zeroPad) {
        formatStringIsInvalid();
      }
      ++arguments;
    }
  }
};

// What an argument's conversion takes: an int-sized number (int, unsigned
// or anything narrower, as printf's arguments are promoted), a long long
// sized one, or a C string.
enum class ArgumentKind { Number, LongNumber, String, Other };

template <typename T>
constexpr ArgumentKind argumentKind() {
  if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    return ArgumentKind::String;
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    return sizeof(T) <= sizeof(int) ? ArgumentKind::Number
           : sizeof(T) == sizeof(long long) ? ArgumentKind::LongNumber
                                              : ArgumentKind::Other;
  } else {
    return ArgumentKind::Other;
  }
}

constexpr ArgumentKind kindFor(const Piece& piece) {
  switch (piece.conversion) {
    case Conversion::Text: return ArgumentKind::String;
    case Conversion::Precision:
    case Conversion::Character: return ArgumentKind::Number;
    default: return piece.longLong ? ArgumentKind::LongNumber : ArgumentKind::Number;
  }
}

// Whether format's conversions take arguments of these types, in order.
template <std::size_t MaxArguments, typename... Args>
constexpr bool formatTakes(const ParsedFormat<MaxArguments>& format) {
  constexpr ArgumentKind kinds[] = {argumentKind<Args>()..., ArgumentKind::Other};
  if (format.arguments != sizeof...(Args)) return false;
  for (std::size_t i = 0; i < sizeof...(Args); ++i) {
    if (kinds[i] != kindFor(format.pieces[i])) return false;
  }
  return true;
}

// A format checked against the types of the arguments it is printed with.
template <typename... Args>
struct Format : ParsedFormat<sizeof...(Args)> {
  template <typename Text>
    requires std::is_convertible_v<const Text&, const char*>
  consteval Format(const Text& format) : ParsedFormat<sizeof...(Args)>(format) {
    if (!formatTakes<sizeof...(Args), Args...>(*this)) formatDoesNotMatchArguments();
  }
};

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

void printPieces(const char* text, std::span<const Piece> pieces, const Argument* arguments);

}  // namespace printing

// For functions that pass a caller's format on to print().
template <typename... Args>
using Format = printing::Format<Args...>;

template <typename... Args>
inline void print(printing::Format<std::type_identity_t<Args>...> format, Args... args) {
  const printing::Argument arguments[sizeof...(Args) + 1] = {printing::argumentValue(args)..., 0};
  printing::printPieces(format.text, std::span(format.pieces, sizeof...(Args) + 1), arguments);
}

// Prints with a format kept in a table, whose conversions the table checks
// against its own rules when it is compiled. A format that does not take
// these arguments prints nothing.
template <std::size_t MaxArguments, typename... Args>
inline void printParsed(const printing::ParsedFormat<MaxArguments>& format, Args... args) {
  static_assert(sizeof...(Args) <= MaxArguments);
  if (printing::formatTakes<MaxArguments, Args...>(format)) {
    const printing::Argument arguments[sizeof...(Args) + 1] = {printing::argumentValue(args)..., 0};
    printing::printPieces(format.text, std::span(format.pieces, sizeof...(Args) + 1), arguments);
  }
}

// Hands what print() holds to standard output (stdio's buffer). Everything
// that flushes standard output calls this first.
void flushPrinted();

}  // namespace bckinfo
