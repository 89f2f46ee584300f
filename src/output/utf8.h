#pragma once

// One UTF-8 sequence at a time, for escaping names that may not be UTF-8.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bckinfo::output {

// Characters that are no control characters but move or reorder text on a
// terminal: line and paragraph separators, bidirectional marks,
// embeddings, overrides and isolates.
constexpr bool reordersText(char32_t code) {
  return code == 0x2028 || code == 0x2029 || (code >= 0x202a && code <= 0x202e) ||
         (code >= 0x2066 && code <= 0x2069) || code == 0x200e || code == 0x200f || code == 0x061c;
}

struct Utf8Sequence {
  char32_t codePoint;
  std::size_t length;  // 0: the byte does not begin a valid, shortest-form sequence
};

// The sequence at text[at] (at < text.size()), surrogates and code points
// past U+10FFFF being invalid.
inline Utf8Sequence decodeUtf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  if (lead < 0x80) {
    return {lead, 1};
  }
  const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
  if (length == 0 || lead >= 0xf8 || length > text.size() - at) {
    return {0, 0};
  }
  char32_t code = lead & (0x7fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[at + i]);
    if ((next & 0xc0) != 0x80) {
      return {0, 0};
    }
    code = code << 6 | (next & 0x3fu);
  }
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kShortest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
    return {0, 0};
  }
  return {code, length};
}

}  // namespace bckinfo::output
