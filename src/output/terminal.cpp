/*
 * Turns untrusted bytes into text that shows on a terminal without steering it. Both functions
 * pass printable ASCII, double a backslash so that it differs from an escape, and send what is
 * left to appendEscape(). They differ above ASCII: saveset text is taken byte by byte as Latin-1,
 * a file name is decoded as UTF-8.
 */
#include "output/terminal.h"

#include <cstring>

#include "output/utf8.h"

namespace bckinfo::output {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void appendEscape(std::string& out, std::uint8_t byte) {
  out += "\\x";
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0xf];
}

// C1 controls, and the characters that reorder text.
bool actsOnTerminal(char32_t code) { return code < 0xa0 || reordersText(code); }

}  // namespace

std::string escapeSavesetText(ByteView bytes, bool utf8) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t byte : bytes) {
    if (byte == '\\') {
      out += "\\\\";
    } else if (byte >= 0x20 && byte <= 0x7e) {
      out += static_cast<char>(byte);
    } else if (byte >= 0xa0 && utf8) {
      // 0xe9 becomes 0xc3 0xa9.
      out += static_cast<char>(0xc0 | byte >> 6);
      out += static_cast<char>(0x80 | (byte & 0x3f));
    } else {
      appendEscape(out, byte);
    }
  }
  return out;
}

std::string escapeFileName(std::string_view name, bool utf8) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    const auto byte = static_cast<std::uint8_t>(name[at]);
    if (byte == '\\') {
      out += "\\\\";
      ++at;
    } else if (byte >= 0x20 && byte <= 0x7e) {
      out += static_cast<char>(byte);
      ++at;
    } else if (const Utf8Sequence c = utf8 && byte >= 0x80 ? decodeUtf8(name, at) : Utf8Sequence{0, 0};
               c.length > 0 && !actsOnTerminal(c.codePoint)) {
      out.append(name.substr(at, c.length));
      at += c.length;
    } else {
      // One byte is consumed even if a valid sequence was refused: 0xc2 0x9b gives \xc2, then its
      // second byte, no lead byte, gives \x9b.
      appendEscape(out, byte);
      ++at;
    }
  }
  return out;
}

}  // namespace bckinfo::output
