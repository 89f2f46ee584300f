#pragma once

// The attribute types of the two summary records, one table row a type:
// its name, the form of its value and how the -v dump shows it, and the
// summary field it fills.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "saveset/bytes.h"
#include "saveset/summary.h"
#include "saveset/walk.h"

namespace bckinfo::saveset {

enum class RecordKind : std::uint8_t { BackupSummary, VolumeSummary };

enum class ValueForm : std::uint8_t {
  Text,       // SIZE bytes of text
  ByteString, // SIZE bytes of binary data
  Unsigned8,  // numbers at a fixed width, whatever SIZE says
  Unsigned16,
  Unsigned32,
  Signed32,
  Unsigned64,
  Signed64,
};

// How the -v dump shows a value after "  NAME: ".
enum class DumpStyle : std::uint8_t {
  Quoted,          // "text", up to a zero byte
  Escaped,         // "text", every byte, those outside printable ASCII as \xNN
  Decimal,
  Hex,             // 0x and hexDigits digits
  HexBytes,        // two digits a byte
  SpacedHexBytes,  // two digits and a blank a byte
};

struct AttributeType {
  std::uint16_t type;
  std::string_view name;
  ValueForm form;
  DumpStyle dump;
  std::uint8_t hexDigits;  // DumpStyle::Hex
};

// The row of a type of the record, or null for a type the program does not
// know.
const AttributeType* findAttributeType(RecordKind record, std::uint16_t type);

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
    case ValueForm::ByteString: return 0;
  }
  return 0;
}

// A known item's value: its SIZE bytes for texts and byte strings, its
// type's width for numbers (read whatever SIZE says, as BACKUP itself does,
// even into the next item). Nothing for a number whose width runs past the
// record data.
inline std::optional<Bytes> takeValue(const AttributeType& type, const AttributeItem& item) {
  const std::size_t width = fixedWidth(type.form);
  return bytesAt(item.rest, 0, width != 0 ? width : item.size);
}

// Fills the summary field of a Value item's type with its value. False for
// a type the program does not know.
bool captureItem(BackupSummary& summary, const AttributeItem& item);
bool captureItem(VolumeSummary& summary, const AttributeItem& item);

}  // namespace bckinfo::saveset
