#include "report/vms_time.h"

#include <gtest/gtest.h>

#include <string>

namespace bckinfo::report {
namespace {

TEST(VmsTime, FormatsTheTrueDateFrom1858ToTheYear9999) {
  struct Case {
    std::uint64_t value;
    const char* text;
  };
  const Case cases[] = {
      // 1970 to 2106: as ever.
      {35067168000000000ULL, "01-JAN-1970 00:00:00.00"},
      {45966187256700000ULL, "15-JUL-2004 14:32:05.67"},
      {45966187256789999ULL, "15-JUL-2004 14:32:05.67"},  // hundredths truncated
      {44585855999900000ULL, "29-FEB-2000 23:59:59.99"},  // 2000 is a leap year
      {76142591999900000ULL, "28-FEB-2100 23:59:59.99"},
      {76142592000000000ULL, "01-MAR-2100 00:00:00.00"},  // 2100 is not
      {56542004480000000ULL, "19-JAN-2038 03:14:08.00"},  // seconds 2^31 stay positive
      {78016840959999999ULL, "07-FEB-2106 06:28:15.99"},  // last second of 32-bit seconds
      {44269923000000000ULL, "01-MAR-1999 08:05:00.00"},
      // Outside it: the true date, not one wrapped into it.
      {78016840960000000ULL, "07-FEB-2106 06:28:16.00"},
      {0ULL, "17-NOV-1858 00:00:00.00"},                  // OpenVMS's "no date"
      {35067167999900000ULL, "31-DEC-1969 23:59:59.99"},
      {31617701869500000ULL, "26-JAN-1959 13:29:46.95"},
      {13028255999999999ULL, "28-FEB-1900 23:59:59.99"},  // 1900 is no leap year
      {13028256000000000ULL, "01-MAR-1900 00:00:00.00"},
      {2569090175999999999ULL, "31-DEC-9999 23:59:59.99"},
      // No calendar date: the quadword in hexadecimal.
      {2569090176000000000ULL, "(0x23a73de7486d0000)"},  // the year 10000
      {0x8000000000000000ULL, "(0x8000000000000000)"},   // negative: a delta time
      {0xffffffffffffffffULL, "(0xffffffffffffffff)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const VmsTimeText text = formatVmsTime(c.value);
    EXPECT_EQ(text.view(), c.text);
    EXPECT_STREQ(text.text, c.text);
  }
}

TEST(VmsTime, IsoDatesAreTheTrueCalendarDateOrNothing) {
  struct Case {
    std::uint64_t value;
    const char* text;  // null: no calendar date
  };
  const Case cases[] = {
      {0ULL, "1858-11-17T00:00:00.00"},  // the start of OpenVMS time, not a wrapped date
      {35067168000000000ULL, "1970-01-01T00:00:00.00"},
      {45966187256789999ULL, "2004-07-15T14:32:05.67"},  // hundredths truncated
      {13028255999999999ULL, "1900-02-28T23:59:59.99"},  // 1900 is no leap year
      {78016840960000000ULL, "2106-02-07T06:28:16.00"},  // past 32-bit seconds: no wrap
      {2569090175999999999ULL, "9999-12-31T23:59:59.99"},
      {2569090176000000000ULL, nullptr},  // the year 10000
      {0x7fffffffffffffffULL, nullptr},
      {0x8000000000000000ULL, nullptr},  // negative: a delta time
      {0xffffffffffffff9cULL, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<IsoTimeText> text = formatIsoTime(c.value);
    if (c.text == nullptr) {
      EXPECT_FALSE(text.has_value());
    } else {
      ASSERT_TRUE(text.has_value());
      EXPECT_EQ(text->view(), c.text);
    }
  }
}

}  // namespace
}  // namespace bckinfo::report
