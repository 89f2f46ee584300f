#include "report/vms_time.h"


namespace bckinfo::report {
namespace {

// 100-ns units in the 40587 days from 17-Nov-1858 to 01-Jan-1970.
constexpr std::uint64_t kVmsToUnixEpoch = 35067168000000000ULL;
constexpr std::uint64_t kUnitsPerSecond = 10000000ULL;
constexpr std::int32_t kNanosecondsPerUnit = 100;
constexpr std::int32_t kNanosecondsPerHundredth = 10000000;
constexpr std::uint32_t kSecondsPerDay = 86400;

constexpr const char* kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

struct CivilDate {
  unsigned year;
  unsigned month;  // 1 to 12
  unsigned day;    // 1 to 31
};

// Days from 01-Mar-0000 to 01-Jan-1970 and to 17-Nov-1858.
constexpr std::uint32_t kDaysTo1970 = 719468;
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

}  // namespace

UnixTime vmsTimeToUnix(std::uint64_t stored) {
  UnixTime result{};
  const std::uint64_t t = stored - kVmsToUnixEpoch;  // wraps for times before 1970
  const std::uint64_t q = t / kUnitsPerSecond;
  const std::uint64_t r = t - q * kUnitsPerSecond;
  result.seconds = static_cast<std::uint32_t>(q);  // low 32 bits only
  result.nanoseconds = static_cast<std::int32_t>(r) * kNanosecondsPerUnit;
  return result;
}

VmsTimeText formatVmsTime(std::uint64_t stored) {
  const UnixTime time = vmsTimeToUnix(stored);
  VmsTimeText result = {"dd-MMM-yyyy hh:mm:ss.cc"};
  char* vmsTimeText = result.text;
  // The seconds are below 2^32, the days below 2^32 / 86400.
  const CivilDate date = civilFromMarchDays(time.seconds / kSecondsPerDay + kDaysTo1970);
  const std::uint32_t secondOfDay = time.seconds % kSecondsPerDay;

  putTwoDigits(vmsTimeText + 0, date.day);
  const char* month = kMonthNames[date.month - 1];
  vmsTimeText[3] = month[0];
  vmsTimeText[4] = month[1];
  vmsTimeText[5] = month[2];
  // The 32-bit seconds reach 2106 at most: the year has four digits.
  putTwoDigits(vmsTimeText + 7, date.year / 100);
  putTwoDigits(vmsTimeText + 9, date.year % 100);
  putTwoDigits(vmsTimeText + 12, secondOfDay / 3600);
  putTwoDigits(vmsTimeText + 15, secondOfDay / 60 % 60);
  putTwoDigits(vmsTimeText + 18, secondOfDay % 60);
  const auto hundredths = static_cast<unsigned>(time.nanoseconds / kNanosecondsPerHundredth);
  putTwoDigits(vmsTimeText + 21, hundredths);  // truncated, never rounded
  return result;
}

std::optional<IsoTimeText> formatIsoTime(std::uint64_t stored) {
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
  const auto secondOfDay = static_cast<unsigned>(unitOfDay / kUnitsPerSecond);
  const auto hundredths = static_cast<unsigned>(unitOfDay % kUnitsPerSecond / (kUnitsPerSecond / 100));
  IsoTimeText result = {"yyyy-mm-ddThh:mm:ss.cc"};
  putTwoDigits(result.text + 0, date.year / 100);
  putTwoDigits(result.text + 2, date.year % 100);
  putTwoDigits(result.text + 5, date.month);
  putTwoDigits(result.text + 8, date.day);
  putTwoDigits(result.text + 11, secondOfDay / 3600);
  putTwoDigits(result.text + 14, secondOfDay / 60 % 60);
  putTwoDigits(result.text + 17, secondOfDay % 60);
  putTwoDigits(result.text + 20, hundredths);  // truncated, as in the text report
  return result;
}

}  // namespace bckinfo::report
