#pragma once

// Containers known by their first bytes: the archives and compressed
// streams that savesets are distributed in. Asked only of an operand that
// is neither a saveset nor a tape image, so that those cost nothing more.

#include <cstdint>
#include <string_view>

#include "saveset/input.h"

namespace bckinfo::container {

enum class Kind : std::uint8_t { None, Zip, Tar, Cpio, Iso9660, Gzip, Bzip2, Xz, Zstd };

// What the bytes from input's start are; a tar header is known by its
// magic or, for the old form without one, by its checksum; an ISO 9660
// image by its first volume descriptor, 32 KiB in. A short signature
// (a binary cpio header's two bytes) is not certain: should the archive's
// first header not read, the bytes are taken for no container at all.
struct Recognised {
  Kind kind;
  bool certain;
};
Recognised kindOf(saveset::Input& input);

// Its name in reports: "zip", "tar", "cpio", "iso9660", "gzip", ...
std::string_view kindName(Kind kind);

}  // namespace bckinfo::container
