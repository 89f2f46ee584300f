#include "saveset/attribute_values.h"

#include "cli/print.h"

namespace bckinfo::saveset {
namespace {

bool printable(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7e; }

// Printable bytes as themselves, a run at a time; every other byte as \xNN.
[[gnu::noinline]] void dumpEscapedText(const DumpFormat& label, Bytes bytes) {
  printParsed(label);
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t run = i;
    while (run < bytes.size() && printable(bytes[run])) ++run;
    if (run > i) {
      print<"%.*s">(static_cast<int>(run - i), reinterpret_cast<const char*>(bytes.data() + i));
      i = run;
    } else {
      print<"\\x%02x">(bytes[i++]);
    }
  }
  print<"\"\n">();
}

// Each byte as two hexadecimal digits, followed by a blank when spaced;
// gathered a buffer at a time rather than printed byte by byte.
[[gnu::noinline]] void dumpHexBytes(const DumpFormat& label, bool spaced, Bytes bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char text[3 * 128 + 1];
  const std::size_t step = spaced ? 3 : 2;
  std::size_t used = 0;
  printParsed(label);
  for (std::uint8_t byte : bytes) {
    text[used] = kDigits[byte >> 4];
    text[used + 1] = kDigits[byte & 0xf];
    text[used + 2] = ' ';  // kept only when spaced
    used += step;
    if (used > sizeof text - 4) {
      print<"%.*s">(static_cast<int>(used), text);
      used = 0;
    }
  }
  print<"%.*s\n">(static_cast<int>(used), text);
}

}  // namespace

// The byte string forms are kept out of line: the number and text lines,
// which are most of a dump, then need no more than a few registers.
void dumpValue(ValueForm form, const DumpFormat& format, Bytes bytes) {
  const std::uint64_t number = littleEndianValue(bytes.first(fixedWidth(form)));
  switch (form) {
    case ValueForm::Text:
      printParsed(format, static_cast<int>(bytes.size()), reinterpret_cast<const char*>(bytes.data()));
      break;
    case ValueForm::EscapedText: dumpEscapedText(format, bytes); break;
    case ValueForm::HexBytes: dumpHexBytes(format, false, bytes); break;
    case ValueForm::SpacedHexBytes: dumpHexBytes(format, true, bytes); break;
    case ValueForm::Unsigned8:
    case ValueForm::Unsigned16:
    case ValueForm::Unsigned32: printParsed(format, static_cast<unsigned>(number)); break;
    case ValueForm::Signed32: printParsed(format, static_cast<int>(static_cast<std::int32_t>(number))); break;
    case ValueForm::Unsigned64: printParsed(format, static_cast<unsigned long long>(number)); break;
    case ValueForm::Signed64: printParsed(format, static_cast<long long>(static_cast<std::int64_t>(number))); break;
  }
}

}  // namespace bckinfo::saveset
