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

  // An object written many times over can have its first members written
  // as one piece of at most room bytes, through the put:: functions, from
  // the pointer this returns; pieceEnd() takes the end of that piece.
  char* beginObjectPiece(std::size_t room) {
    char* at = comma(out_.reserve(room + 2));
    *at++ = '{';
    return at;
  }
  void pieceEnd(char* end) { finishValue(end); }

  // The name of the next member, a name of this program's own (short,
  // printable ASCII, nothing to escape); the value follows with one call.
  // Inlined, so that a literal name is copied as a constant.
  [[gnu::always_inline]] Json& key(std::string_view name) {
    char* at = out_.reserve(name.size() + 4);
    at = comma(at);
    *at++ = '"';
    at = put::text(at, name);
    at[0] = '"';
    at[1] = ':';
    out_.commit(at + 2);
    needComma_ = false;
    return *this;
  }

  [[gnu::always_inline]] void number(std::int64_t value) { finishValue(put::number(comma(out_.reserve(Writer::kNumberRoom + 1)), value)); }
  [[gnu::always_inline]] void unsignedNumber(std::uint64_t value) {
    finishValue(put::unsignedNumber(comma(out_.reserve(Writer::kNumberRoom + 1)), value));
  }
  // A number that may not fit a double exactly, as a decimal string.
  void bigNumber(std::uint64_t value);
  void bigNumber(std::int64_t value);
  void boolean(bool value) { plainValue(value ? std::string_view("true") : std::string_view("false")); }
  void null() { plainValue("null"); }

  // A short text of this program's own: printable ASCII with no '"' or
  // '\\' (names, dates, UICs).
  [[gnu::always_inline]] void plain(std::string_view text) {
    char* at = comma(out_.reserve(text.size() + 3));
    *at++ = '"';
    at = put::text(at, text);
    *at++ = '"';
    finishValue(at);
  }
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
  // Writes the comma that the value or member at at needs, if any.
  char* comma(char* at) const {
    *at = ',';
    return at + (needComma_ ? 1 : 0);
  }
  void finishValue(char* end) {
    out_.commit(end);
    needComma_ = true;
  }
  void plainValue(std::string_view literal) { finishValue(put::text(comma(out_.reserve(literal.size() + 1)), literal)); }
  void separate() {
    if (needComma_) out_.character(',');
    needComma_ = false;
  }
  void open(char bracket) {
    char* at = comma(out_.reserve(2));
    *at++ = bracket;
    out_.commit(at);
    needComma_ = false;
  }
  void close(char bracket) {
    out_.character(bracket);
    needComma_ = true;
  }
  void escaped(char32_t codePoint);
  void latin1Escaping(ByteView bytes);

  Writer& out_;
  bool needComma_ = false;  // a value was written: the next member or element needs a comma
};

}  // namespace bckinfo::output
