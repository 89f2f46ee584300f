#include "saveset/attribute_values.h"

#include <cstring>

#include "cli/print.h"

namespace bckinfo::saveset {
namespace {

bool printable(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7e; }

}  // namespace

// Printable bytes as themselves, a run at a time; every other byte as \xNN.
void dumpEscapedText(Bytes bytes) {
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
void dumpHexBytes(Bytes bytes, bool spaced) {
  char text[3 * 128 + 1];
  const std::size_t step = spaced ? 3 : 2;
  std::size_t used = 0;
  for (std::uint8_t byte : bytes) {
    std::memcpy(text + used, printing::kHexPairs.digits + 2 * byte, 2);
    text[used + 2] = ' ';  // kept only when spaced
    used += step;
    if (used > sizeof text - 4) {
      print<"%.*s">(static_cast<int>(used), text);
      used = 0;
    }
  }
  print<"%.*s\n">(static_cast<int>(used), text);
}

}  // namespace bckinfo::saveset
