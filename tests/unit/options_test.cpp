#include "cli/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bckinfo::cli {
namespace {

// A table beside the program's, with a letter that takes an argument.
constexpr OptionRow kTestTable[] = {
    {'q', "quiet", "", "", OptionAction::Quiet, ""},
    {'v', "", "", "", OptionAction::Verbose, ""},
    {'o', "", "FILE", "a file", OptionAction::Repair, ""},
    {'\0', "check", "", "", OptionAction::Check, ""},
    {'\0', "into", "DIR", "a directory", OptionAction::Repair, ""},
};

// A scan's steps in short: "q", "o=VALUE", "--into=DIR", "bad:x",
// "unknown:--word", "missing:into", up to the end, then the operands.
struct Scan {
  std::vector<std::string> steps;
  std::vector<std::string> operands;
};

Scan scan(std::vector<std::string> args, std::span<const OptionRow> table = kTestTable) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  OptionScanner scanner(argv, table);
  Scan result;
  for (;;) {
    const Scanned s = scanner.next();
    std::string step;
    switch (s.kind) {
      case Scanned::Kind::End:
        for (char* operand : scanner.operands()) result.operands.emplace_back(operand);
        return result;
      case Scanned::Kind::BadLetter:
        result.steps.push_back("bad:" + std::string(1, static_cast<char>(s.letter)));
        return result;
      case Scanned::Kind::UnknownName:
        result.steps.push_back("unknown:" + std::string(s.word));
        return result;
      case Scanned::Kind::MissingArgument:
        result.steps.push_back("missing:" + std::string(s.row->name));
        return result;
      case Scanned::Kind::Option:
        step = s.row->letter != '\0' ? std::string(1, s.row->letter) : "--" + std::string(s.row->name);
        if (s.argument != nullptr) step += "=" + std::string(s.argument);
        result.steps.push_back(step);
        break;
    }
  }
}

using Strings = std::vector<std::string>;

TEST(OptionScanner, LettersNamesAndTheEndsOfOptions) {
  struct Case {
    Strings args;
    Strings steps;
    Strings operands;
  };
  const Case cases[] = {
      {{}, {}, {}},
      {{"a.bck"}, {}, {"a.bck"}},
      {{"-q", "a.bck"}, {"q"}, {"a.bck"}},
      {{"-qv", "-vq", "a.bck"}, {"q", "v", "v", "q"}, {"a.bck"}},  // groups
      {{"--quiet", "-v", "--check"}, {"q", "v", "--check"}, {}},    // a name is its row's, letter or none
      // A lone hyphen is an operand, and the options end at it.
      {{"-", "a.bck"}, {}, {"-", "a.bck"}},
      {{"-q", "-", "-v"}, {"q"}, {"-", "-v"}},
      // "--" ends them and is dropped; a second one is an operand.
      {{"--", "-q"}, {}, {"-q"}},
      {{"-q", "--", "--", "--check"}, {"q"}, {"--", "--check"}},
      {{"-q", "--"}, {"q"}, {}},
      // After an operand, anything is one.
      {{"a.bck", "-q", "--check"}, {}, {"a.bck", "-q", "--check"}},
      {{"", "-q"}, {}, {"", "-q"}},  // an empty argument is an operand
      // A letter's argument: the rest of its argument, else the next whole.
      {{"-qoVALUE", "x"}, {"q", "o=VALUE"}, {"x"}},
      {{"-o", "-q", "x"}, {"o=-q"}, {"x"}},
      {{"-vo", "", "x"}, {"v", "o="}, {"x"}},
      {{"-ooq", "-v"}, {"o=oq", "v"}, {}},
      // A name's argument: after '=', else the next argument whole.
      {{"--into=out", "x"}, {"--into=out"}, {"x"}},
      {{"--into=a=b", "x"}, {"--into=a=b"}, {"x"}},
      {{"--into", "-q", "x"}, {"--into=-q"}, {"x"}},
      {{"--into", "--", "x"}, {"--into=--"}, {"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Scan s = scan(c.args);
    EXPECT_EQ(s.steps, c.steps);
    EXPECT_EQ(s.operands, c.operands);
  }
}

TEST(OptionScanner, FaultsEndTheScanAtTheFirst) {
  struct Case {
    Strings args;
    Strings steps;
  };
  const Case cases[] = {
      {{"-x", "a"}, {"bad:x"}},
      {{"-q", "-x"}, {"q", "bad:x"}},
      {{"-vxq"}, {"v", "bad:x"}},
      {{"-q-"}, {"q", "bad:-"}},  // a hyphen inside a group is a letter
      {{"-:q"}, {"bad::"}},
      {{"-\x1b[2J"}, {"bad:\x1b"}},
      {{"- "}, {"bad: "}},
      {{"-qo"}, {"q", "bad:o"}},  // a letter without its argument
      // Names: only whole ones, and an argument only to one that takes it.
      {{"--verbose", "a.bck"}, {"unknown:--verbose"}},
      {{"--quiet=1"}, {"unknown:--quiet=1"}},
      {{"--quiet="}, {"unknown:--quiet="}},
      {{"--qui"}, {"unknown:--qui"}},
      {{"--=x"}, {"unknown:--=x"}},  // no row's empty name matches
      {{"---quiet"}, {"unknown:---quiet"}},
      {{"--into"}, {"missing:into"}},
      {{"--into="}, {"missing:into"}},
      {{"--into", ""}, {"missing:into"}},
      {{"-q", "--into"}, {"q", "missing:into"}},
      {{"--bogus", "-x"}, {"unknown:--bogus"}},
      {{"-x", "--bogus"}, {"bad:x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Scan s = scan(c.args);
    EXPECT_EQ(s.steps, c.steps);
  }
}

// The program's command line read from "prog" and args; what it points at
// lives as long as this.
struct Read {
  explicit Read(Strings arguments) : args(std::move(arguments)) {
    args.insert(args.begin(), "prog");
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    line = readCommandLine(static_cast<int>(args.size()), argv.data());
  }
  Read(const Read&) = delete;
  Strings args;
  std::vector<char*> argv;
  CommandLine line;
};

// What each option sets, and the faults' words.
TEST(OptionTable, OptionsOutcomesAndFaults) {
  const Read all({"-jlrx", "--check", "--no-progress", "--repair=out", "a", "-q"});
  EXPECT_EQ(all.line.outcome, CommandLine::Outcome::Run);
  const Options& options = all.line.options;
  EXPECT_TRUE(options.json && options.list && options.recursive && options.oneFileSystem && options.check &&
              !options.progress && !options.quiet && !options.verbose);
  EXPECT_STREQ(options.repairDir, "out");
  EXPECT_EQ(Strings(all.line.operands.begin(), all.line.operands.end()), (Strings{"a", "-q"}));

  const Options none = Read({"a"}).line.options;
  EXPECT_FALSE(none.json || none.list || none.check || none.recursive || none.oneFileSystem || none.quiet ||
               none.verbose || none.repairDir != nullptr);
  EXPECT_TRUE(none.progress);

  // The last of -q and -v wins.
  const Options quiet = Read({"-vq", "a"}).line.options;
  EXPECT_TRUE(quiet.quiet && !quiet.verbose);
  const Options verbose = Read({"-q", "--json", "-v", "a"}).line.options;
  EXPECT_TRUE(!verbose.quiet && verbose.verbose && verbose.json);

  struct Case {
    Strings args;
    CommandLine::Outcome outcome;
    std::string fault;
  };
  using enum CommandLine::Outcome;
  const Case cases[] = {
      {{"-qh", "-x"}, Help, ""},
      {{"--help", "--bogus"}, Help, ""},
      {{"--version", "-h"}, Version, ""},
      {{"-y", "--help"}, Fault, "get command line option: Invalid argument -- 'y'\n"},
      {{"-\x7f"}, Fault, "get command line option: Invalid argument -- '\\x7f'\n"},
      {{"-\xe9"}, Fault, "get command line option: Invalid argument -- '\\xe9'\n"},
      {{"- "}, Fault, "get command line option: Invalid argument -- '\\x20'\n"},
      {{"--version=1"}, Fault, "prog: unrecognized option '--version=1'\n"},
      {{"--repair"}, Fault, "prog: option '--repair' requires a directory\n"},
      {{"-q", "--"}, Run, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Read read(c.args);
    EXPECT_EQ(read.line.outcome, c.outcome);
    EXPECT_EQ(read.line.fault, c.fault);
  }

  // An empty argument vector: no operands, and the program is "bckinfo".
  char* empty[] = {nullptr};
  const CommandLine nothing = readCommandLine(0, empty);
  EXPECT_EQ(nothing.outcome, Run);
  EXPECT_TRUE(nothing.operands.empty());
  EXPECT_EQ(programName(nullptr), "bckinfo");
}

// The names of the table's options: "-q", "--json".
std::set<std::string> tableOptions() {
  std::set<std::string> names;
  for (const OptionRow& row : kOptionTable) {
    if (row.letter != '\0') names.insert(std::string("-") + row.letter);
    if (!row.name.empty()) names.insert("--" + std::string(row.name));
  }
  return names;
}

std::set<std::string> optionsIn(const std::string& text, const std::regex& option) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
    found.insert((*it)[1].str());
  }
  return found;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

// The help text names every option as the table does, each on the line
// that begins its entry, and nothing else.
TEST(OptionTable, HelpNamesEachOptionOfTheTable) {
  const std::string help = helpText("bckinfo");
  EXPECT_TRUE(help.starts_with("usage: bckinfo [OPTION]... VMS_BACKUP_SAVESET...\n")) << help;
  for (const char* entry : {"\n  -q          quiet: no banner, no file name before each summary\n",
                            "\n  -j, --json  JSON Lines: one object for each operand, nothing else;\n"
                            "              with -v, every attribute too\n",
                            "\n  --repair DIR\n              write into DIR a whole copy",
                            "\n  --version   show the version and exit\n\nThe last"}) {
    EXPECT_NE(help.find(entry), std::string::npos) << entry;
  }
  std::string entries;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("  -")) entries += line.substr(0, line.find("  ", 2)) + "\n";
  }
  EXPECT_EQ(optionsIn(entries, std::regex(R"((--?[a-z][a-z-]*))")), tableOptions()) << entries;
}

// The bash completion offers the table's options, and a directory after
// the one that takes a directory.
TEST(OptionTable, CompletionOffersTheOptionsOfTheTable) {
  const std::string completion = fileText(BCKINFO_SOURCE_DIR "/packaging/completion/bckinfo");
  std::smatch longs, all;
  ASSERT_TRUE(std::regex_search(completion, longs, std::regex("local long='([^']*)'"))) << completion;
  ASSERT_TRUE(std::regex_search(completion, all, std::regex(R"re(-\*\) COMPREPLY=\(\$\(compgen -W "([^"]*) \$long")re")))
      << completion;
  const std::regex option(R"((--?[a-z][a-z-]*))");
  std::set<std::string> offered = optionsIn(longs[1].str(), option);
  for (const std::string& name : offered) EXPECT_TRUE(name.starts_with("--")) << name;
  const std::set<std::string> letters = optionsIn(all[1].str(), option);
  for (const std::string& letter : letters) EXPECT_EQ(letter.size(), 2u) << letter;
  offered.insert(letters.begin(), letters.end());
  EXPECT_EQ(offered, tableOptions());

  std::set<std::string> withDirectory;
  for (const OptionRow& row : kOptionTable) {
    if (row.argumentIs == "a directory") withDirectory.insert("--" + std::string(row.name));
  }
  EXPECT_EQ(optionsIn(completion, std::regex(R"re(\[ "\$prev" = (--?[a-z][a-z-]*) \])re")), withDirectory);
}

// The manual page's OPTIONS section has an entry for each option of the
// table and for nothing else.
TEST(OptionTable, ManualPageDescribesTheOptionsOfTheTable) {
  const std::string page = fileText(BCKINFO_SOURCE_DIR "/docs/bckinfo.1");
  const std::size_t begin = page.find("\n.SH OPTIONS\n");
  ASSERT_NE(begin, std::string::npos);
  const std::size_t end = page.find("\n.SH ", begin + 1);
  std::istringstream lines(page.substr(begin, end - begin));
  std::string tags;
  bool tag = false;
  for (std::string line; std::getline(lines, line); tag = line == ".TP") {
    if (tag) tags += line + "\n";
  }
  std::string plain;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (tags.compare(i, 2, "\\-") == 0) ++i;  // roff's hyphen
    plain.push_back(tags[i]);
  }
  EXPECT_EQ(optionsIn(plain, std::regex(R"((?:^|[ "])(--?[a-z][a-z-]*))")), tableOptions()) << plain;
}

}  // namespace
}  // namespace bckinfo::cli
