#pragma once

// OpenVMS times: unsigned 64-bit counts of 100-nanosecond units since
// 17-Nov-1858 00:00:00, shown in UTC as dd-MMM-yyyy hh:mm:ss.cc.

#include <cstdint>
#include <optional>
#include <string_view>

namespace bckinfo::report {

struct UnixTime {
  std::uint32_t seconds;     // since 1970-01-01 00:00:00 UTC
  std::int32_t nanoseconds;  // within that second, a multiple of 100
};

// Splits a stored time into seconds since 1970 and nanoseconds. Times before
// 1970 wrap around modulo 2^64, and the seconds keep only their low 32 bits,
// so every stored value lands between 1970 and 07-Feb-2106 06:28:15.
UnixTime vmsTimeToUnix(std::uint64_t stored);

// The 23 characters of a stored time, dd-MMM-yyyy hh:mm:ss.cc.
struct VmsTimeText {
  char text[24];
  std::string_view view() const { return std::string_view(text, 23); }
};
VmsTimeText formatVmsTime(std::uint64_t stored);

// The calendar date of a stored time as ISO 8601 writes it, with no time
// zone (OpenVMS keeps none): the 22 characters yyyy-mm-ddThh:mm:ss.cc.
// Unlike formatVmsTime this is the true date, 17-Nov-1858 onwards. Nothing
// for a quadword whose top bit is set (OpenVMS keeps delta times negative)
// or that falls after the year 9999.
struct IsoTimeText {
  char text[23];
  std::string_view view() const { return std::string_view(text, 22); }
};
std::optional<IsoTimeText> formatIsoTime(std::uint64_t stored);

}  // namespace bckinfo::report
