#pragma once

// How an attribute value is read and dumped. Both summary records describe
// their attribute types with rows of (type, form, dump format); the form
// says how wide the value is and what the format's conversion expects.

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

// A row's dump format: for byte strings only the label, which has no
// conversions; for the others the conversions its form prints with.
using DumpFormat = printing::TableFormat;

constexpr bool dumpFormatFitsForm(ValueForm form, const DumpFormat& format) {
  switch (form) {
    case ValueForm::Text: return format.signature == printing::signatureOf<int, const char*>();
    case ValueForm::EscapedText:
    case ValueForm::HexBytes:
    case ValueForm::SpacedHexBytes: return format.signature == printing::signatureOf<>();
    case ValueForm::Unsigned8:
    case ValueForm::Unsigned16:
    case ValueForm::Unsigned32:
    case ValueForm::Signed32: return format.signature == printing::signatureOf<unsigned>();
    case ValueForm::Unsigned64:
    case ValueForm::Signed64: return format.signature == printing::signatureOf<unsigned long long>();
  }
  return false;
}

// For a table of attribute type rows, to be checked when it is compiled.
template <typename Row, std::size_t N>
constexpr bool dumpFormatsFitForms(const Row (&rows)[N]) {
  for (const Row& row : rows) {
    if (!dumpFormatFitsForm(row.form, row.dumpFormat)) return false;
  }
  return true;
}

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

// The -v line of a value: bytes are the value's bytes as takeValue() took
// them.
void dumpValue(ValueForm form, const DumpFormat& format, Bytes bytes);

// What both handlers do with an item of a known type: takes its value's
// bytes (SIZE bytes for texts and byte strings, the fixed width for
// numbers; value reaches to the end of the record data) and, with -v,
// prints them with the row's format (for byte strings: the label). Nothing,
// and no dump, for a number whose width runs past the record data.
inline std::optional<Bytes> takeValue(ValueForm form, const DumpFormat& format, std::uint16_t size,
                                      Bytes value) {
  const std::size_t width = fixedWidth(form);
  std::optional<Bytes> bytes = bytesAt(value, 0, width != 0 ? width : size);
  if (bytes && cli::verboseMode) {
    dumpValue(form, format, *bytes);
  }
  return bytes;
}

}  // namespace bckinfo::saveset
