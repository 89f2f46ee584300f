// The writer must write what printf writes for every form the reports and
// dumps use, keep the text in order across its buffer, and keep the first
// write error.
#include "output/writer.h"
#include "output/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "test_helpers.h"

namespace bckinfo::testing {
namespace {

// Compares what a Writer sends out with text made independently, by snprintf or written out by
// hand. The number, text and buffer tests collect the output through writtenBy, the error test
// gives a Writer real descriptors that can't be written to, and the terminal tests call escaping
// functions that return strings. printfText keeps at most 255 characters, so longer expected text
// has to be joined outside it.
std::string printfText(const char* format, auto... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

TEST(Writer, NumbersAsPrintfWritesThem) {
  struct Case {
    std::function<void(output::Writer&)> write;
    std::string expected;
  };
  // The second argument of hex and octal is a minimum width, not a limit: 5 in two digits is 05,
  // but 0x12c keeps all three digits. INT64_MIN has no positive counterpart in 64 bits, so
  // negating it as a signed value would overflow. UINT64_MAX in octal is the longest number here,
  // with 22 digits.
  const Case cases[] = {
      {[](output::Writer& w) { w.number(INT64_MIN); }, printfText("%lld", LLONG_MIN)},
      {[](output::Writer& w) { w.number(-1); }, "-1"},
      {[](output::Writer& w) { w.number(INT32_MAX); }, printfText("%d", INT_MAX)},
      {[](output::Writer& w) { w.unsignedNumber(UINT64_MAX); }, printfText("%llu", ULLONG_MAX)},
      {[](output::Writer& w) { w.unsignedNumber(0); }, "0"},
      {[](output::Writer& w) { w.hex(5, 2); }, printfText("%02x", 5u)},
      {[](output::Writer& w) { w.hex(0x12c, 2); }, printfText("%02x", 0x12cu)},
      {[](output::Writer& w) { w.hex(0xdeadbeef, 8); }, printfText("%08x", 0xdeadbeefu)},
      {[](output::Writer& w) { w.hex(0x12345, 4); }, printfText("%04x", 0x12345u)},
      {[](output::Writer& w) { w.hex(UINT64_MAX, 16); }, printfText("%016llx", ULLONG_MAX)},
      {[](output::Writer& w) { w.hex(0, 16); }, printfText("%016llx", 0ULL)},
      {[](output::Writer& w) { w.octal(0177777, 6); }, printfText("%06o", 0177777u)},
      {[](output::Writer& w) { w.octal(4, 6); }, printfText("%06o", 4u)},
      {[](output::Writer& w) { w.octal(8); }, printfText("%o", 8u)},
      {[](output::Writer& w) { w.octal(01234567, 6); }, printfText("%06o", 01234567u)},
      {[](output::Writer& w) { w.octal(UINT64_MAX); }, printfText("%llo", ULLONG_MAX)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(writtenBy(c.write), c.expected);
  }
}

TEST(Writer, TextsFromFilesAndTheirEscapedForm) {
  const std::uint8_t bytes[] = {'A', 'B', 0, 'C', 'D'};
  EXPECT_EQ(writtenBy([&](output::Writer& w) { w.fileText(bytes); }), "AB");  // as "%.*s": up to the zero
  EXPECT_EQ(writtenBy([&](output::Writer& w) { w.fileText({}); }), "");
  const std::uint8_t mixed[] = {'a', '\t', 'b', ' ', '~', 0x7f, 0xe9, 0, '"', 'z'};
  // Unlike fileText, this form does not end at a zero byte. Bytes from the space to the tilde stay
  // as they are, even the quote, and the others become \x and two digits.
  EXPECT_EQ(writtenBy([&](output::Writer& w) { w.escapedBytes(mixed); }), "a\\x09b ~\\x7f\\xe9\\x00\"z");
  const std::uint8_t key[] = {0x00, 0x1f, 0xa0};
  EXPECT_EQ(writtenBy([&](output::Writer& w) { w.hexBytes(key, false); }), "001fa0");
  EXPECT_EQ(writtenBy([&](output::Writer& w) { w.hexBytes(key, true); }), "00 1f a0 ");
}

TEST(Writer, TextLongerThanTheBufferAndManyPiecesArriveWholeAndInOrder) {
  const std::string longer(40000, 'y');
  std::string expected;
  const std::string written = writtenBy([&](output::Writer& w) {
    // The single character is still waiting when the long text comes, so it must go out first;
    // writing the long text directly would put it ahead of the bracket.
    w.text("<");
    w.text(longer);
    w.text(">");
    expected = "<" + longer + ">";
    for (unsigned i = 0; i < 3000; ++i) {
      // Lines of changing length, so that every place in the buffer meets
      // its end sooner or later.
      const std::string tail(i % 40, 'x');
      w.text("  SIZE: ");
      w.unsignedNumber(i);
      w.text(" 0x");
      w.hex(0x0123456789abcdefULL + i, 16);
      w.character(' ');
      w.text(tail);
      w.character('\n');
      expected += printfText("  SIZE: %u 0x%016llx ", i, 0x0123456789abcdefULL + i) + tail + "\n";
    }
  });
  EXPECT_EQ(written, expected);
}

TEST(Writer, KeepsTheErrorOfTheFirstFailedWrite) {
  // On Linux each write to this device fails with ENOSPC.
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  output::Writer out(full);
  out.text(std::string(40000, 'x'));
  out.flush();
  EXPECT_EQ(out.error(), ENOSPC);
  close(full);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process. Ignored,
  // it lets the write return EPIPE for the Writer to keep.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  output::Writer toPipe(ends[1]);
  toPipe.text("gone");
  toPipe.flush();
  EXPECT_EQ(toPipe.error(), EPIPE);
  // Further text and another flush must not clear the error already kept.
  toPipe.text("more");
  toPipe.flush();
  EXPECT_EQ(toPipe.error(), EPIPE);
  std::signal(SIGPIPE, previous);
  close(ends[1]);
}

}  // namespace
}  // namespace bckinfo::testing

namespace bckinfo::testing {
namespace {

// A backslash is doubled so that a name containing the characters \x1b can't be mistaken for one
// containing the byte 0x1b. With utf8 set, a sequence stays only if it is valid and printable;
// otherwise each of its bytes is escaped. C0 AF would decode to 0x2F, which fits in one byte, and
// E2 82 lacks the third byte that E2 announces.
TEST(TerminalEscapes, FileNamesKeepPrintableCharactersAndShowTheRest) {
  struct Case {
    std::string name;
    bool utf8;
    std::string shown;
  };
  const Case cases[] = {
      {"plain.bck", true, "plain.bck"},
      {"back\\slash", true, "back\\\\slash"},
      {"esc\x1b[1m", true, "esc\\x1b[1m"},
      {"caf\xc3\xa9", true, "caf\xc3\xa9"},            // valid UTF-8: a letter
      {"caf\xc3\xa9", false, "caf\\xc3\\xa9"},         // not in a UTF-8 locale
      {"bad\xe9z", true, "bad\\xe9z"},                  // not UTF-8 at all
      {"csi\xc2\x9b", true, "csi\\xc2\\x9b"},           // U+009B, a C1 control
      {"rtl\xe2\x80\xae", true, "rtl\\xe2\\x80\\xae"},  // U+202E reorders what follows
      {"long\xc0\xaf", true, "long\\xc0\\xaf"},         // an overlong slash
      {"cut\xe2\x82", true, "cut\\xe2\\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(output::escapeFileName(c.name, c.utf8), c.shown);
  }
}

// Here each byte is one Latin-1 character, not part of a UTF-8 sequence. From 0xa0 up it is
// converted for a UTF-8 terminal, so 0xe9 becomes C3 A9, and is escaped otherwise. 0x9b lies in
// the control range below 0xa0 and is escaped either way.
TEST(TerminalEscapes, SavesetTextsShowLatinOneLettersOnlyInUtf8) {
  const std::uint8_t text[] = {'A', '\\', 0x1b, 0x7f, 0x9b, 0xa0, 0xe9, 0xff};
  EXPECT_EQ(output::escapeSavesetText(text, true), "A\\\\\\x1b\\x7f\\x9b\xc2\xa0\xc3\xa9\xc3\xbf");
  EXPECT_EQ(output::escapeSavesetText(text, false), "A\\\\\\x1b\\x7f\\x9b\\xa0\\xe9\\xff");
}

}  // namespace
}  // namespace bckinfo::testing
