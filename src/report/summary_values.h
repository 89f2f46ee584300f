#pragma once

// Small helpers both reports use to print captured values.

#include <cstdint>
#include <span>

#include "cli/print.h"
#include "saveset/bytes.h"

namespace bckinfo::report {

// A counted text through a "%.*s" format: at most its byte count, and no
// further than a zero byte among them.
template <printing::FormatString Format>
void printCountedText(saveset::Bytes text) {
  print<Format>(static_cast<int>(text.size()), reinterpret_cast<const char*>(text.data()));
}

// A captured number; its bytes are exactly its width.
inline std::uint64_t numberOf(saveset::Bytes bytes) { return saveset::littleEndianValue(bytes); }

// A captured VMS time (eight bytes).
inline std::span<const std::uint8_t, 8> timeBytes(saveset::Bytes bytes) {
  return bytes.first<8>();
}

// "[group,member]" of a UIC, each as six octal digits.
template <printing::FormatString Format>
void printUic(std::uint32_t uic) {
  print<Format>(uic >> 16, uic & 0xffffu);
}

}  // namespace bckinfo::report
