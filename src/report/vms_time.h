#pragma once

// OpenVMS times: unsigned 64-bit counts of 100-nanosecond units since
// 17-Nov-1858 00:00:00, shown in UTC as dd-MMM-yyyy hh:mm:ss.cc.

#include <cstdint>
#include <span>

namespace bckinfo::report {

struct UnixTime {
  std::uint32_t seconds;     // since 1970-01-01 00:00:00 UTC
  std::int32_t nanoseconds;  // within that second, a multiple of 100
};

// Splits a stored time into seconds since 1970 and nanoseconds. Times before
// 1970 wrap around modulo 2^64, and the seconds keep only their low 32 bits,
// so every stored value lands between 1970 and 07-Feb-2106 06:28:15.
UnixTime& vmsTimeToUnix(UnixTime& result, std::span<const std::uint8_t, 8> stored);

// The 23-character text of a stored time. The text lives in one static
// buffer that the next call overwrites: print it before calling again.
const char* formatVmsTime(std::span<const std::uint8_t, 8> stored);

}  // namespace bckinfo::report
