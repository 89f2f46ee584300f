#include "output/json.h"

#include <cstring>

#include "output/utf8.h"

namespace bckinfo::output {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Bytes written as they are inside a JSON string: printable ASCII but the
// two that JSON escapes.
struct PlainBytes {
  bool plain[256];
  constexpr PlainBytes() : plain{} {
    for (unsigned byte = 0x20; byte < 0x7f; ++byte) plain[byte] = byte != '"' && byte != '\\';
  }
};
constexpr PlainBytes kPlainBytes{};
constexpr bool plainInString(std::uint8_t byte) { return kPlainBytes.plain[byte]; }

// Code points written as \u escapes: C0 and C1 controls and DEL, which a
// terminal would act on, the characters that reorder text on one (as text
// mode escapes them), and the two characters JSON itself escapes.
constexpr bool escapedInString(char32_t code) {
  return code < 0x20 || (code >= 0x7f && code < 0xa0) || reordersText(code) || code == '"' || code == '\\';
}

// The run of plain bytes at the start of bytes.
std::size_t plainRun(const std::uint8_t* bytes, std::size_t size) {
  std::size_t run = 0;
  while (run < size && plainInString(bytes[run])) ++run;
  return run;
}

}  // namespace

void Json::bigNumber(std::uint64_t value) {
  char* at = comma(out_.reserve(Writer::kNumberRoom + 3));
  *at++ = '"';
  at = put::unsignedNumber(at, value);
  *at++ = '"';
  finishValue(at);
}

void Json::bigNumber(std::int64_t value) {
  char* at = comma(out_.reserve(Writer::kNumberRoom + 3));
  *at++ = '"';
  at = put::number(at, value);
  *at++ = '"';
  finishValue(at);
}

void Json::escaped(char32_t code) {
  if (code == '"' || code == '\\') {
    const char pair[2] = {'\\', static_cast<char>(code)};
    out_.text(std::string_view(pair, 2));
    return;
  }
  char* at = out_.reserve(6);
  at[0] = '\\';
  at[1] = 'u';
  at[2] = kHexDigits[code >> 12 & 0xf];
  at[3] = kHexDigits[code >> 8 & 0xf];
  at[4] = kHexDigits[code >> 4 & 0xf];
  at[5] = kHexDigits[code & 0xf];
  out_.commit(at + 6);
}

void Json::latin1(ByteView bytes) {
  // Most texts need no escape and fit a line: one copy.
  const std::size_t size = bytes.size();
  if (size <= Writer::kLineRoom - 3 && plainRun(bytes.data(), size) == size) {
    char* at = comma(out_.reserve(size + 3));
    *at++ = '"';
    if (size > 0) std::memcpy(at, bytes.data(), size);
    at += size;
    *at++ = '"';
    finishValue(at);
    return;
  }
  latin1Escaping(bytes);
}

void Json::latin1Escaping(ByteView bytes) {
  separate();
  out_.character('"');
  const std::uint8_t* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const std::size_t run = plainRun(at, left);
    out_.text(std::string_view(reinterpret_cast<const char*>(at), run));
    at += run;
    left -= run;
    if (left == 0) break;
    const std::uint8_t byte = *at++;
    --left;
    if (escapedInString(byte)) {
      escaped(byte);
    } else {
      // 0xa0 to 0xff: two bytes of UTF-8.
      const char pair[2] = {static_cast<char>(0xc0 | byte >> 6), static_cast<char>(0x80 | (byte & 0x3f))};
      out_.text(std::string_view(pair, 2));
    }
  }
  out_.character('"');
  needComma_ = true;
}

bool Json::utf8(std::string_view text) {
  separate();
  out_.character('"');
  bool valid = true;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t run = plainRun(reinterpret_cast<const std::uint8_t*>(text.data() + at), text.size() - at);
    out_.text(text.substr(at, run));
    at += run;
    if (at == text.size()) break;
    const Utf8Sequence c = decodeUtf8(text, at);
    if (c.length == 0) {
      out_.text("\xef\xbf\xbd");  // U+FFFD REPLACEMENT CHARACTER
      valid = false;
      ++at;
    } else if (escapedInString(c.codePoint)) {
      escaped(c.codePoint);
      at += c.length;
    } else {
      out_.text(text.substr(at, c.length));
      at += c.length;
    }
  }
  out_.character('"');
  needComma_ = true;
  return valid;
}

void Json::hexString(ByteView bytes) {
  separate();
  out_.character('"');
  out_.hexBytes(bytes, false);
  out_.character('"');
  needComma_ = true;
}

}  // namespace bckinfo::output
