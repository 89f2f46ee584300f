#pragma once

// How an attribute value is read and dumped. Both summary records describe
// their attribute types with rows of (type, form and dump format, ...); the
// form says how wide the value is and what the format's conversion takes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "cli/modes.h"
#include "cli/print.h"
#include "saveset/bytes.h"

namespace bckinfo::saveset {

enum class ValueForm {
  Text,             // SIZE bytes, printed with "%.*s"
  EscapedText,      // SIZE bytes, control and non-ASCII bytes as \xNN
  HexBytes,         // SIZE bytes, "%02x" each, after the label
  SpacedHexBytes,   // SIZE bytes, "%02x " each, after the label
  Unsigned8,        // numbers at a fixed width, whatever SIZE says
  Unsigned16,
  Unsigned32,
  Signed32,
  Unsigned64,
  Signed64,
};

// Attribute types of both summary records that have rows lie below this.
constexpr std::size_t kRowIndexSize = 102;

// For a table of attribute type rows: the row of each type, by type, so that
// the handlers find an item's row without searching. -1: no row.
template <typename Row, std::size_t N>
constexpr std::array<std::int8_t, kRowIndexSize> rowIndexByType(const Row (&rows)[N]) {
  static_assert(N < 128);
  std::array<std::int8_t, kRowIndexSize> index{};
  index.fill(-1);
  for (std::size_t i = 0; i < N; ++i) {
    index[rows[i].type] = static_cast<std::int8_t>(i);
  }
  return index;
}

template <typename Row, std::size_t N>
constexpr const Row* findRow(const Row (&rows)[N], const std::array<std::int8_t, kRowIndexSize>& index,
                             std::uint16_t type) {
  if (type >= kRowIndexSize || index[type] < 0) {
    return nullptr;
  }
  return &rows[index[type]];
}

// Bytes a numeric form reads; 0 for the forms that take SIZE bytes.
constexpr std::size_t fixedWidth(ValueForm form) {
  switch (form) {
    case ValueForm::Unsigned8: return 1;
    case ValueForm::Unsigned16: return 2;
    case ValueForm::Unsigned32:
    case ValueForm::Signed32: return 4;
    case ValueForm::Unsigned64:
    case ValueForm::Signed64: return 8;
    case ValueForm::Text:
    case ValueForm::EscapedText:
    case ValueForm::HexBytes:
    case ValueForm::SpacedHexBytes: return 0;
  }
  return 0;
}

// The -v text of the byte string forms after their label; out of line.
void dumpEscapedText(Bytes bytes);
void dumpHexBytes(Bytes bytes, bool spaced);

// The -v line of a value of the form Form with the dump format Format (for
// byte strings: the label): the value's bytes are those takeValue() took,
// so a number's are exactly its width. The conversions of Format are
// checked against the form's arguments when the row is compiled.
template <ValueForm Form, printing::FormatString Format>
void dumpValueAs(Bytes bytes) {
  if constexpr (Form == ValueForm::Text) {
    print<Format>(static_cast<int>(bytes.size()), reinterpret_cast<const char*>(bytes.data()));
  } else if constexpr (Form == ValueForm::EscapedText) {
    print<Format>();
    dumpEscapedText(bytes);
  } else if constexpr (Form == ValueForm::HexBytes || Form == ValueForm::SpacedHexBytes) {
    print<Format>();
    dumpHexBytes(bytes, Form == ValueForm::SpacedHexBytes);
  } else {
    const std::uint64_t number = littleEndianValue(bytes.first<fixedWidth(Form)>());
    if constexpr (Form == ValueForm::Signed32) {
      print<Format>(static_cast<std::int32_t>(number));
    } else if constexpr (Form == ValueForm::Unsigned64) {
      print<Format>(static_cast<unsigned long long>(number));
    } else if constexpr (Form == ValueForm::Signed64) {
      print<Format>(static_cast<long long>(static_cast<std::int64_t>(number)));
    } else {
      print<Format>(static_cast<unsigned>(number));
    }
  }
}

// A row's value: its form, and its dump compiled for the row's format.
// Made by valueDump<ValueForm::Text, "  SSNAME: \"%.*s\"\n"> and the like.
struct ValueDump {
  ValueForm form;
  void (*dump)(Bytes bytes);
};

template <ValueForm Form, printing::FormatString Format>
constexpr ValueDump valueDump{Form, &dumpValueAs<Form, Format>};

// What both handlers do with an item of a known type: takes its value's
// bytes (SIZE bytes for texts and byte strings, the fixed width for
// numbers; value reaches to the end of the record data) and, with -v,
// dumps them. Nothing, and no dump, for a number whose width runs past the
// record data.
inline std::optional<Bytes> takeValue(const ValueDump& row, std::uint16_t size, Bytes value) {
  const std::size_t width = fixedWidth(row.form);
  std::optional<Bytes> bytes = bytesAt(value, 0, width != 0 ? width : size);
  if (bytes && cli::verboseMode) {
    row.dump(*bytes);
  }
  return bytes;
}

}  // namespace bckinfo::saveset
