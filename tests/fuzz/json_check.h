/*
 * Walks the text once from left to right by recursive descent and accepts it only if one value
 * reaches exactly to its end. isOneValue starts value at level 0, value picks a rule by the next
 * character, and object and array call value again one level deeper. The rules share the position
 * at_ and advance it over what they accept. It is not set back on failure, so a rule that fails
 * ends the whole check.
 */
#pragma once

// A strict check that a text is one JSON value (RFC 8259) and nothing else,
// with every string valid UTF-8 and free of raw control characters. Small
// on purpose: the fuzzer's own check of -j output, where the tests use
// outside parsers.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bckinfo::fuzz {

class JsonCheck {
 public:
  static bool isOneValue(std::string_view text) {
    JsonCheck check(text);
    // The second test refuses leftovers: in "1 2" the value ends at position 1 of 3. No rule skips
    // blanks, so a space or line break outside a string fails too.
    return check.value(0) && check.at_ == text.size();
  }

 private:
  explicit JsonCheck(std::string_view text) : text_(text) {}

  bool more() const { return at_ < text_.size(); }
  // The end of the text reads as a zero byte, which no rule accepts, so the callers need no bounds
  // test of their own.
  char peek() const { return more() ? text_[at_] : '\0'; }
  bool take(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  bool value(int depth) {
    // Bounds the recursion. Seventeen nested arrays pass if the innermost is empty; an element
    // inside it would be at level 17 and fail.
    if (depth > 16) return false;
    switch (peek()) {
      case '{': return object(depth);
      case '[': return array(depth);
      case '"': return string();
      case 't': return word("true");
      case 'f': return word("false");
      case 'n': return word("null");
      default: return number();
    }
  }

  bool object(int depth) {
    take('{');
    if (take('}')) return true;
    do {
      // After a comma a string must follow, so a trailing comma fails. Names are not compared, so
      // duplicates pass.
      if (!string() || !take(':') || !value(depth + 1)) return false;
    } while (take(','));
    return take('}');
  }

  bool array(int depth) {
    take('[');
    if (take(']')) return true;
    do {
      if (!value(depth + 1)) return false;
    } while (take(','));
    return take(']');
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  bool number() {
    take('-');
    // A leading zero stands alone: for "01" the number ends after the 0, and isOneValue refuses
    // the 1 left over.
    if (take('0')) {
    } else if (digit(peek()) && peek() != '0') {
      while (digit(peek())) ++at_;
    } else {
      return false;
    }
    if (take('.')) {
      if (!digit(peek())) return false;
      while (digit(peek())) ++at_;
    }
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!digit(peek())) return false;
      while (digit(peek())) ++at_;
    }
    return true;
  }

  static bool hexDigit(char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

  bool string() {
    if (!take('"')) return false;
    while (more()) {
      const auto byte = static_cast<std::uint8_t>(text_[at_]);
      if (byte == '"') {
        ++at_;
        return true;
      }
      if (byte < 0x20) return false;
      if (byte == '\\') {
        ++at_;
        const char e = peek();
        // After a backslash that ends the text this steps past the end, but e is then zero and the
        // string is refused before at_ is used again.
        ++at_;
        if (e == 'u') {
          // Only the four digits are checked, not whether surrogate escapes come in pairs.
          for (int i = 0; i < 4; ++i, ++at_) {
            if (!hexDigit(peek())) return false;
          }
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos || e == '\0') {
          return false;
        }
      } else if (byte < 0x80) {
        ++at_;
      } else if (!utf8Sequence()) {
        return false;
      }
    }
    return false;
  }

  bool utf8Sequence() {
    const auto lead = static_cast<std::uint8_t>(text_[at_]);
    const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    if (length == 0 || lead >= 0xf5 || length > text_.size() - at_) return false;
    // Keeps the payload bits of the lead byte. For c3 a9 the length is 2, the mask 0x1f and the
    // start 3; the next byte makes it 3 << 6 | 0x29 = 0xe9.
    std::uint32_t code = lead & (0x7fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<std::uint8_t>(text_[at_ + i]);
      if ((next & 0xc0) != 0x80) return false;
      code = code << 6 | (next & 0x3fu);
    }
    constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses code points written longer than needed, such as c0 80, which gives 0 where two bytes
    // must give at least 0x80, and the surrogates.
    if (code < kShortest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
    at_ += length;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace bckinfo::fuzz
