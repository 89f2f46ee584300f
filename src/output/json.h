#pragma once

// JSON written through a Writer: objects, arrays, and members of them, with
// the commas between them kept here. Strings are always valid UTF-8 and
// carry no raw control character, so a line of it is safe on a terminal.
//
//   Json json(out);
//   json.beginObject();
//   json.key("file").utf8(name);
//   json.key("size").number(256);
//   json.endObject();

#include <cstdint>
#include <string_view>

#include "output/writer.h"

namespace bckinfo::output {

class Json {
 public:
  explicit Json(Writer& out) : out_(out) {}

  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void beginArray() { open('['); }
  void endArray() { close(']'); }

  // The name of the next member; the value follows with one call.
  Json& key(std::string_view name);

  void number(std::int64_t value);
  void unsignedNumber(std::uint64_t value);
  // A number that may not fit a double exactly, as a decimal string.
  void bigNumber(std::uint64_t value);
  void bigNumber(std::int64_t value);
  void boolean(bool value);
  void null();

  // Text known to be printable ASCII with no '"' or '\\' (names of this
  // program's own).
  void plain(std::string_view text);
  // Text from a saveset, one byte a character: each byte is the code point
  // of the same number (Latin-1), so nothing is lost.
  void latin1(ByteView bytes);
  // Text meant to be UTF-8, such as a file name. A byte that does not
  // belong to a valid sequence becomes U+FFFD; returns whether there was
  // none.
  bool utf8(std::string_view text);
  // Bytes as a string of two hexadecimal digits a byte.
  void hexString(ByteView bytes);

 private:
  void separate() {
    if (needComma_) out_.character(',');
    needComma_ = false;
  }
  void open(char bracket) {
    separate();
    out_.character(bracket);
  }
  void close(char bracket) {
    out_.character(bracket);
    needComma_ = true;
  }
  void escaped(char32_t codePoint);

  Writer& out_;
  bool needComma_ = false;  // a value was written: the next member or element needs a comma
};

}  // namespace bckinfo::output
