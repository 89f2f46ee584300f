// print() must write exactly what printf writes for every conversion the
// program uses.
#include "cli/print.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "test_helpers.h"

namespace bckinfo::testing {
namespace {

template <typename... Args>
void expectLikePrintf(const char* format, Args... args) {
  char expected[256];
  std::snprintf(expected, sizeof expected, format, args...);
  EXPECT_EQ(printedBy([&] { print(format, args...); }), expected) << format;
}

TEST(Print, WritesWhatPrintfWrites) {
  expectLikePrintf("plain text, no conversion\n");
  expectLikePrintf("  SIZE: %d, TYPE: %d\n", 0, 65535);
  expectLikePrintf("%d %d %d", INT_MIN, -1, INT_MAX);
  expectLikePrintf("%u %u", 0u, UINT_MAX);
  expectLikePrintf("0x%02x 0x%04x 0x%08x %x", 5u, 0xfa00u, 0xdeadbeefu, 0x12cu);
  expectLikePrintf("[%06o,%06o] %o %o", 0177777u, 4u, 8u, 0u);
  expectLikePrintf("0x%016llx 0x%016llx", 0ULL, 0xffffffffffffffffULL);
  expectLikePrintf("%lld %lld %lld", LLONG_MIN, 0LL, 4294967301LL);
  expectLikePrintf("%c%c%s", 'R', 'W', "ED");
  expectLikePrintf("\"%.*s\" \"%.*s\" \"%.*s\"", 3, "ABCDEF", 0, "X", 9, "AB\0CD");
  expectLikePrintf("100%% %s", "");
}

TEST(Print, FormsTheProgramDoesNotUseAreLeftToPrintfInOrder) {
  EXPECT_EQ(printedBy([] {
              print("before ");
              print("%-4d|%+d|%.1f|%5.2s", 3, 4, 2.5, "abc");
              print(" after %d\n", 1);
            }),
            "before 3   |+4|2.5|   ab after 1\n");
}

TEST(Print, LongTextsArePrintedWhole) {
  std::string text(3000, 'x');
  EXPECT_EQ(printedBy([&] { print("[%s][%.*s]\n", text.c_str(), 2000, text.c_str()); }),
            "[" + text + "][" + text.substr(0, 2000) + "]\n");
}

TEST(Print, TextHeldAcrossManyCallsArrivesWholeAndInOrder) {
  std::string expected;
  std::string printed = printedBy([&] {
    for (unsigned i = 0; i < 3000; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "  SIZE: %d, TYPE: %d 0x%016llx\n", static_cast<int>(i), 7,
                    0x0123456789abcdefULL + i);
      expected += line;
      print("  SIZE: %d, TYPE: %d 0x%016llx\n", static_cast<int>(i), 7, 0x0123456789abcdefULL + i);
    }
  });
  EXPECT_EQ(printed, expected);
}

}  // namespace
}  // namespace bckinfo::testing
