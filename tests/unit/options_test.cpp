#include "cli/options.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bckinfo::cli {
namespace {

struct Scan {
  std::vector<int> results;  // every result up to the first -1 or '?'
  int index;                 // optionIndex afterwards
  std::string err;
  int error;                 // errno right after the scan
  std::optional<std::string> cursor;  // the text optionCursor points at, if any
  bool argumentSet;
};

// One scan from a fresh state, as the program makes once per process.
Scan scan(std::vector<std::string> args, const char* letters = "qv", int reporting = 1) {
  std::vector<char*> argv;
  for (std::string& a : args) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  optionIndex = 1;
  optionCursor = nullptr;
  optionArgument = nullptr;
  optionErrorReporting = reporting;
  Scan result{};
  testing::internal::CaptureStderr();
  for (;;) {
    int r = nextOption(static_cast<int>(args.size()), argv.data(), letters);
    result.results.push_back(r);
    if (r == kEndOfOptions || r == '?') break;
  }
  result.error = errno;
  if (optionCursor != nullptr) result.cursor = optionCursor;
  result.argumentSet = optionArgument != nullptr;
  result.err = testing::internal::GetCapturedStderr();
  result.index = optionIndex;
  optionErrorReporting = 1;
  return result;
}

constexpr int E = kEndOfOptions;
// The error line names the letter as getopt does.
std::string invalid(std::string_view letter) {
  return "get command line option: Invalid argument -- '" + std::string(letter) + "'\n";
}

TEST(OptionScanner, ScansFlagsGroupsAndTheEndsOfOptions) {
  struct Case {
    std::vector<std::string> args;
    std::vector<int> results;
    int index;
  };
  const Case cases[] = {
      {{"p"}, {E}, 1},                                  // no argument at all
      {{"p", "a.bck"}, {E}, 1},                         // first operand
      {{"p", "-q", "a.bck"}, {'q', E}, 2},
      {{"p", "-qv", "a.bck"}, {'q', 'v', E}, 2},        // a group
      {{"p", "-vq"}, {'v', 'q', E}, 2},
      {{"p", "-q", "-v", "x"}, {'q', 'v', E}, 3},
      {{"p", "-", "a.bck"}, {E}, 1},                    // a lone hyphen is an operand
      {{"p", "-"}, {E}, 1},
      {{"p", "-q", "-", "-v"}, {'q', E}, 2},
      {{"p", "--", "-q"}, {E}, 2},                      // -q after -- is an operand
      {{"p", "--verbose", "a.bck"}, {E}, 2},            // any two-hyphen word ends options
      {{"p", "a.bck", "-q"}, {E}, 1},                   // options after an operand are operands
      {{"p", "", "-q"}, {E}, 1},                        // an empty argument is an operand
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Scan s = scan(c.args);
    EXPECT_EQ(s.results, c.results);
    EXPECT_EQ(s.index, c.index);
    EXPECT_EQ(s.err, "");
  }
}

TEST(OptionScanner, RejectsUnknownLettersAndColonAnywhereInAGroup) {
  struct Case {
    std::vector<std::string> args;
    std::vector<int> results;
    int index;
    const char* cursorRest;  // what optionCursor points at afterwards
    const char* named;       // the letter as the message names it
  };
  const Case cases[] = {
      {{"p", "-x", "a"}, {'?'}, 1, "", "x"},
      {{"p", "-q", "-x"}, {'q', '?'}, 2, "", "x"},
      {{"p", "-q-"}, {'q', '?'}, 1, "", "-"},  // a hyphen inside a group is a letter
      {{"p", "-:q"}, {'?'}, 1, "q", ":"},
      {{"p", "-vxq"}, {'v', '?'}, 1, "q", "x"},
      {{"p", "-\x1b[2J"}, {'?'}, 1, "[2J", "\\x1b"},  // no control byte in the message
      {{"p", "-q\xe9"}, {'q', '?'}, 1, "", "\\xe9"},
      {{"p", "- "}, {'?'}, 1, "", "\\x20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Scan s = scan(c.args);
    EXPECT_EQ(s.results, c.results);
    EXPECT_EQ(s.index, c.index);
    EXPECT_EQ(s.err, invalid(c.named));
    EXPECT_EQ(s.error, EINVAL);
    EXPECT_EQ(s.cursor, c.cursorRest);
    EXPECT_FALSE(s.argumentSet);
  }
}

TEST(OptionScanner, LettersWithArgumentsTakeTheRestOrTheNextArgument) {
  Scan joined = scan({"p", "-qoVALUE", "x"}, "qo:");
  EXPECT_EQ(joined.results, (std::vector<int>{'q', 'o', E}));
  EXPECT_EQ(joined.index, 2);

  std::vector<std::string> args = {"p", "-o", "-q", "x"};
  std::vector<char*> argv = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
  optionIndex = 1;
  optionCursor = nullptr;
  EXPECT_EQ(nextOption(4, argv.data(), "qo:"), 'o');
  EXPECT_EQ(optionArgument, argv[2]);  // the whole next argument, hyphen and all
  EXPECT_EQ(optionIndex, 3);
  EXPECT_EQ(optionCursor, nullptr);
  EXPECT_EQ(nextOption(4, argv.data(), "qo:"), E);
  EXPECT_EQ(optionArgument, nullptr);

  Scan missing = scan({"p", "-qo"}, "qo:");
  EXPECT_EQ(missing.results, (std::vector<int>{'q', '?'}));
  EXPECT_EQ(missing.index, 2);  // advanced past the letter's argument
  EXPECT_EQ(missing.err, invalid("o"));
  EXPECT_EQ(missing.cursor, "");  // at the end of the letter's argument
}

TEST(OptionScanner, ErrorWithReportingOffStillFailsButWritesNothing) {
  Scan s = scan({"p", "-x"}, "qv", 0);
  EXPECT_EQ(s.results, (std::vector<int>{'?'}));
  EXPECT_EQ(s.error, EINVAL);
  EXPECT_EQ(s.err, "");
}

}  // namespace
}  // namespace bckinfo::cli
