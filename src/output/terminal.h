#pragma once

// Texts from a file shown on a terminal. A saveset or a file name can hold
// any byte, escape sequences among them; on a terminal each byte that could
// act on it is written visibly instead, as ls and readelf do. Into a pipe
// or a file every byte goes as it is.

#include <string>
#include <string_view>

#include "output/writer.h"

namespace bckinfo::output {

// A saveset text: printable ASCII as itself, a backslash as \\, bytes 0xA0
// to 0xFF (DEC multinational and Latin-1 letters) as their characters in
// UTF-8 when utf8, every other byte as \xNN.
std::string escapeSavesetText(ByteView bytes, bool utf8);

// A file name: printable characters as themselves (in UTF-8 when utf8), a
// backslash as \\, control characters and bytes that are not valid UTF-8
// as \xNN.
std::string escapeFileName(std::string_view name, bool utf8);

}  // namespace bckinfo::output
