// print() must write exactly what printf writes for every conversion the
// program uses.
#include "cli/print.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "test_helpers.h"

namespace bckinfo::testing {
namespace {

// The format is a template argument of print(); snprintf gets the same
// literal.
#define EXPECT_PRINTS_LIKE_PRINTF(format, ...)                                     \
  do {                                                                            \
    char expected[256];                                                           \
    std::snprintf(expected, sizeof expected, format __VA_OPT__(, ) __VA_ARGS__);  \
    EXPECT_EQ(printedBy([&] { print<format>(__VA_ARGS__); }), expected) << format; \
  } while (false)

TEST(Print, WritesWhatPrintfWrites) {
  EXPECT_PRINTS_LIKE_PRINTF("plain text, no conversion\n");
  EXPECT_PRINTS_LIKE_PRINTF("  SIZE: %d, TYPE: %d\n", 0, 65535);
  EXPECT_PRINTS_LIKE_PRINTF("%d %d %d %d %d", INT_MIN, -1, INT_MAX, 99, 100);
  EXPECT_PRINTS_LIKE_PRINTF("%u %u %u", 0u, UINT_MAX, 1000000u);
  EXPECT_PRINTS_LIKE_PRINTF("0x%02x 0x%04x 0x%08x %x", 5u, 0xfa00u, 0xdeadbeefu, 0x12cu);
  EXPECT_PRINTS_LIKE_PRINTF("[%06o,%06o] %o %o", 0177777u, 4u, 8u, 0u);
  EXPECT_PRINTS_LIKE_PRINTF("0x%016llx 0x%016llx", 0ULL, 0xffffffffffffffffULL);
  EXPECT_PRINTS_LIKE_PRINTF("%lld %lld %lld %llu", LLONG_MIN, 0LL, 4294967301LL, ULLONG_MAX);
  EXPECT_PRINTS_LIKE_PRINTF("%c%c%s|%3c|%5s|%2s", 'R', 'W', "ED", 'x', "ab", "abc");
  EXPECT_PRINTS_LIKE_PRINTF("|%5d|%05d|%5u|%03x|", -42, -42, 12u, 0xabcdu);
  EXPECT_PRINTS_LIKE_PRINTF("\"%.*s\" \"%.*s\" \"%.*s\"%s", 3, "ABCDEF", 0, "X", 9, "AB\0CD", "!");
  // Numbers around the short cuts: one and two digits, and zero-padded
  // fields that the value overflows.
  EXPECT_PRINTS_LIKE_PRINTF("%d %d %d %d %u %u", 0, 9, 10, 1000, 99u, 100u);
  EXPECT_PRINTS_LIKE_PRINTF("%02x %04x %06o %016llx", 0x1ffu, 0x12345u, 01234567u, 0x1ULL);
  EXPECT_PRINTS_LIKE_PRINTF("|%20lld|%s|%020llu|", LLONG_MIN, "", 42ULL);
}

TEST(Print, NarrowArgumentsArePromotedAsPrintfPromotesThem) {
  const std::uint16_t size = 65535;
  const std::int8_t small = -3;
  const unsigned char byte = 0xfe;
  EXPECT_PRINTS_LIKE_PRINTF("%d %d %d %x %02x", size, small, byte, static_cast<unsigned>(small), byte);
  // %d of an unsigned prints its bits as an int, as printf does.
  EXPECT_PRINTS_LIKE_PRINTF("%d", 4294967295u);
}

TEST(Print, LongTextsArePrintedWhole) {
  // The second is longer than all the text print() holds at once.
  std::string text(3000, 'x');
  std::string longer(40000, 'y');
  EXPECT_EQ(printedBy([&] {
              print<"[%s][%.*s]\n">(text.c_str(), 2000, text.c_str());
              print<"<%s>%d\n">(longer.c_str(), 5);
            }),
            "[" + text + "][" + text.substr(0, 2000) + "]\n<" + longer + ">5\n");
}

constexpr const char* kFiller = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";

TEST(Print, TextHeldAcrossManyCallsArrivesWholeAndInOrder) {
  std::string expected;
  std::string printed = printedBy([&] {
    for (unsigned i = 0; i < 3000; ++i) {
      // Lines of changing length, so that every place in the held text
      // meets the end of it sooner or later.
      const int shown = static_cast<int>(i % 40);
      char line[128];
      std::snprintf(line, sizeof line, "  SIZE: %d, TYPE: %d 0x%016llx %.*s\n", static_cast<int>(i), 7,
                    0x0123456789abcdefULL + i, shown, kFiller);
      expected += line;
      print<"  SIZE: %d, TYPE: %d 0x%016llx %.*s\n">(static_cast<int>(i), 7, 0x0123456789abcdefULL + i,
                                                     shown, kFiller);
    }
  });
  EXPECT_EQ(printed, expected);
}

}  // namespace
}  // namespace bckinfo::testing
