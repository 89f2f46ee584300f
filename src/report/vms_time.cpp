#include "report/vms_time.h"

namespace bckinfo::report {
namespace {

constexpr std::uint64_t kUnitsPerSecond = 10000000ULL;  // 100-ns units
constexpr std::uint32_t kSecondsPerDay = 86400;

constexpr const char* kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

struct CivilDate {
  unsigned year;
  unsigned month;  // 1 to 12
  unsigned day;    // 1 to 31
};

// Days from 01-Mar-0000 to 17-Nov-1858.
constexpr std::uint32_t kDaysTo1858 = 678881;

// Gregorian date of a day count since 01-Mar-0000 (below 2^32 - 2^20). Counts
// in 400-year eras that start on 1 March, so that the leap day falls at the
// end of each counted year.
CivilDate civilFromMarchDays(std::uint32_t z) {
  const std::uint32_t era = z / 146097;
  const std::uint32_t dayOfEra = z - era * 146097;
  const std::uint32_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::uint32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::uint32_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  const std::uint32_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
  const std::uint32_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
  const std::uint32_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

// Two decimal digits, 00 to 99, of value.
void putTwoDigits(char* at, unsigned value) {
  at[0] = static_cast<char>('0' + value / 10);
  at[1] = static_cast<char>('0' + value % 10);
}

// A stored time taken apart, when it is a date from 17-Nov-1858 to the end
// of the year 9999.
struct CalendarTime {
  CivilDate date;
  unsigned secondOfDay;
  unsigned hundredths;  // truncated, never rounded
};

std::optional<CalendarTime> calendarTime(std::uint64_t stored) {
  constexpr std::uint64_t kUnitsPerDay = kUnitsPerSecond * kSecondsPerDay;
  if (stored >> 63 != 0) {
    return std::nullopt;
  }
  // Below 2^63 units: fewer than 2^24 days.
  const auto days = static_cast<std::uint32_t>(stored / kUnitsPerDay);
  const std::uint64_t unitOfDay = stored % kUnitsPerDay;
  const CivilDate date = civilFromMarchDays(days + kDaysTo1858);
  if (date.year > 9999) {
    return std::nullopt;
  }
  return CalendarTime{date, static_cast<unsigned>(unitOfDay / kUnitsPerSecond),
                      static_cast<unsigned>(unitOfDay % kUnitsPerSecond / (kUnitsPerSecond / 100))};
}

}  // namespace

VmsTimeText formatVmsTime(std::uint64_t stored) {
  const std::optional<CalendarTime> time = calendarTime(stored);
  if (!time) {
    VmsTimeText result = {"(0xhhhhhhhhhhhhhhhh)", 20};
    for (std::size_t i = 0; i < 16; ++i) {
      result.text[18 - i] = "0123456789abcdef"[stored >> (4 * i) & 0xf];
    }
    return result;
  }
  VmsTimeText result = {"dd-MMM-yyyy hh:mm:ss.cc", 23};
  char* text = result.text;
  putTwoDigits(text + 0, time->date.day);
  const char* month = kMonthNames[time->date.month - 1];
  text[3] = month[0];
  text[4] = month[1];
  text[5] = month[2];
  putTwoDigits(text + 7, time->date.year / 100);
  putTwoDigits(text + 9, time->date.year % 100);
  putTwoDigits(text + 12, time->secondOfDay / 3600);
  putTwoDigits(text + 15, time->secondOfDay / 60 % 60);
  putTwoDigits(text + 18, time->secondOfDay % 60);
  putTwoDigits(text + 21, time->hundredths);
  return result;
}

std::optional<IsoTimeText> formatIsoTime(std::uint64_t stored) {
  const std::optional<CalendarTime> time = calendarTime(stored);
  if (!time) {
    return std::nullopt;
  }
  IsoTimeText result = {"yyyy-mm-ddThh:mm:ss.cc"};
  putTwoDigits(result.text + 0, time->date.year / 100);
  putTwoDigits(result.text + 2, time->date.year % 100);
  putTwoDigits(result.text + 5, time->date.month);
  putTwoDigits(result.text + 8, time->date.day);
  putTwoDigits(result.text + 11, time->secondOfDay / 3600);
  putTwoDigits(result.text + 14, time->secondOfDay / 60 % 60);
  putTwoDigits(result.text + 17, time->secondOfDay % 60);
  putTwoDigits(result.text + 20, time->hundredths);
  return result;
}

}  // namespace bckinfo::report
