#pragma once

// printf format strings parsed when the program is compiled: what print()
// makes of its formats. A format is split into pieces, each the literal
// text before one conversion and that conversion; the pieces are then
// checked against the types of the arguments the format is printed with.

#include <cstddef>
#include <cstdint>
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
  std::size_t arguments = 0;
  Piece pieces[MaxArguments + 1]{};

  consteval ParsedFormat(const char* format) {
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
        if (p.zeroPad || p.width != 0) formatStringIsInvalid();
        if (arguments + 1 == MaxArguments) formatDoesNotMatchArguments();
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

// A format string literal as a template argument.
template <std::size_t N>
struct FormatString {
  char text[N];
  consteval FormatString(const char (&literal)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = literal[i];
  }
};

// The parsed form of F, made once when the program is compiled.
template <FormatString F, std::size_t Arguments>
constexpr ParsedFormat<Arguments> kParsedFormat{F.text};

}  // namespace printing
}  // namespace bckinfo
