#pragma once

// The file name a saveset's copy is written under, from its name in the
// summary (SSNAME), which comes from outside and is not trusted: a single
// file name that every system takes as given.
//
//  - Only the part after the last device or directory delimiter (":",
//    "]", ">", "/", "\") is kept: DKA0:[SAVES]FULL.BCK is FULL.BCK.
//  - Bytes that are not printable ASCII, a blank, and those no system
//    takes in a name (/ \ : * ? " < > | #) become "_".
//  - A run of dots is one dot; a leading dot or dash becomes "_"; trailing
//    dots and blanks go.
//  - A Windows device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, with an
//    extension or not, in any case) gets a "_" in front.
//  - At most kMostNameBytes bytes, which leaves room for the marks below.
//  - Nothing left: the same rules applied to the fallback (the operand's
//    base name), else "saveset".
// A later volume of a multi-volume saveset gets "#" and its number after
// the name, which no first volume's name can hold. A name taken already
// by other bytes is tried again as NAME.2, NAME.3, and so on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "saveset/bytes.h"

namespace bckinfo::repair {

constexpr std::size_t kMostNameBytes = 240;

std::string safeName(saveset::Bytes ssname, std::string_view fallback, std::uint16_t volume = 1);

// The name's n-th choice (n from 1): the name itself, then NAME.n.
std::string numberedName(const std::string& name, unsigned n);

}  // namespace bckinfo::repair
