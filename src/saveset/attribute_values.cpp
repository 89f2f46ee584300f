#include "saveset/attribute_values.h"

#include <cstdio>

namespace bckinfo::saveset {
namespace {

void dumpEscapedText(const char* label, Bytes bytes) {
  std::printf("%s", label);
  for (std::uint8_t byte : bytes) {
    if (byte >= 0x20 && byte <= 0x7e) {
      std::putchar(byte);
    } else {
      std::printf("\\x%02x", byte);
    }
  }
  std::printf("\"\n");
}

void dumpHexBytes(const char* label, const char* byteFormat, Bytes bytes) {
  std::printf("%s", label);
  for (std::uint8_t byte : bytes) {
    std::printf(byteFormat, byte);
  }
  std::printf("\n");
}

}  // namespace

std::size_t fixedWidth(ValueForm form) {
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

std::optional<Bytes> valueBytes(ValueForm form, std::uint16_t size, Bytes value) {
  std::size_t width = fixedWidth(form);
  return bytesAt(value, 0, width != 0 ? width : size);
}

void dumpValue(ValueForm form, const char* format, Bytes bytes) {
  std::uint64_t number = littleEndianValue(bytes.first(fixedWidth(form)));
  switch (form) {
    case ValueForm::Text:
      std::printf(format, static_cast<int>(bytes.size()), reinterpret_cast<const char*>(bytes.data()));
      break;
    case ValueForm::EscapedText: dumpEscapedText(format, bytes); break;
    case ValueForm::HexBytes: dumpHexBytes(format, "%02x", bytes); break;
    case ValueForm::SpacedHexBytes: dumpHexBytes(format, "%02x ", bytes); break;
    case ValueForm::Unsigned8:
    case ValueForm::Unsigned16:
    case ValueForm::Unsigned32: std::printf(format, static_cast<unsigned>(number)); break;
    case ValueForm::Signed32: std::printf(format, static_cast<int>(static_cast<std::int32_t>(number))); break;
    case ValueForm::Unsigned64: std::printf(format, static_cast<unsigned long long>(number)); break;
    case ValueForm::Signed64: std::printf(format, static_cast<long long>(static_cast<std::int64_t>(number))); break;
  }
}

}  // namespace bckinfo::saveset
