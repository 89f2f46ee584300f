#pragma once

// OpenVMS times: unsigned 64-bit counts of 100-nanosecond units since
// 17-Nov-1858 00:00:00, shown in UTC as dd-MMM-yyyy hh:mm:ss.cc.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "report/values.h"

namespace bckinfo::report {

// The 23 characters of a stored time, dd-MMM-yyyy hh:mm:ss.cc: its true
// calendar date, from 17-Nov-1858 (a stored 0, OpenVMS's "no date") to the
// end of the year 9999. A quadword that is no such date (its top bit set,
// as in a delta time, or past 9999) is shown as its 16 hexadecimal digits
// in parentheses, (0xhhhhhhhhhhhhhhhh), 20 characters.
using VmsTimeText = ShortText<24>;
VmsTimeText formatVmsTime(std::uint64_t stored);

// The calendar date of a stored time as ISO 8601 writes it, with no time
// zone (OpenVMS keeps none): the 22 characters yyyy-mm-ddThh:mm:ss.cc.
// Nothing for a quadword whose top bit is set (OpenVMS keeps delta times
// negative) or that falls after the year 9999.
struct IsoTimeText {
  char text[23];
  std::string_view view() const { return std::string_view(text, 22); }
};
std::optional<IsoTimeText> formatIsoTime(std::uint64_t stored);

}  // namespace bckinfo::report
