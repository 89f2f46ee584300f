#pragma once

// The command line's options: one table, a row for each option, and a
// scanner that walks the arguments by it.
//
// Options come before the operands. A letter follows one hyphen, and
// several may share it (-qv); a letter that takes an argument takes the
// rest of its argument, or else the next argument whole. A name follows two
// hyphens and is the whole argument; one that takes an argument takes what
// follows '=' in it, or else the next argument whole. The options end at
// the first argument that does not begin with a hyphen, at a lone hyphen
// (an operand: standard input), and at "--" (dropped).

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace bckinfo::cli {

// What an option does.
enum class OptionAction { Quiet, Verbose, Json, List, Check, Repair, Recursive, OneFileSystem, NoProgress, Help, Version };

struct OptionRow {
  char letter;                  // after one hyphen; '\0': none
  std::string_view name;        // after two hyphens; empty: none
  std::string_view argument;    // the argument as the help names it; empty: the option takes none
  std::string_view argumentIs;  // what a missing argument is said to be
  OptionAction action;
  std::string_view help;        // the help text's lines for it, '\n' between them
};

// Every option, in the order of the help text.
inline constexpr OptionRow kOptionTable[] = {
    {'q', "", "", "", OptionAction::Quiet, "quiet: no banner, no file name before each summary"},
    {'v', "", "", "", OptionAction::Verbose, "verbose: dump every field of the headers and each attribute"},
    {'j', "json", "", "", OptionAction::Json,
     "JSON Lines: one object for each operand, nothing else;\nwith -v, every attribute too"},
    {'l', "list", "", "", OptionAction::List, "list every file of each saveset (with -v, their details)"},
    {'\0', "check", "", "", OptionAction::Check,
     "read every block and verify its checksums; a damaged or\ncut saveset makes the exit status 1"},
    {'\0', "repair", "DIR", "a directory", OptionAction::Repair,
     "write into DIR a whole copy of each saveset, mended where\nits own checksums prove the mend"},
    {'r', "recursive", "", "", OptionAction::Recursive,
     "walk each directory given: report every file in it that\nholds a saveset, under its path, and end with the "
     "totals"},
    {'x', "one-file-system", "", "", OptionAction::OneFileSystem,
     "with -r, enter no directory on another file system"},
    {'\0', "no-progress", "", "", OptionAction::NoProgress,
     "no status line on a terminal while -r walks or a big\nsaveset is read"},
    {'h', "help", "", "", OptionAction::Help, "show this help and exit"},
    {'\0', "version", "", "", OptionAction::Version, "show the version and exit"},
};

// One step of a scan.
struct Scanned {
  enum class Kind {
    Option,           // row, and argument when the row takes one
    End,              // the options are over
    BadLetter,        // letter is no option's, or misses its argument
    UnknownName,      // word (the whole argument) names no option, or gives one an argument it does not take
    MissingArgument,  // row's option, given by name, has no argument or an empty one
  };
  Kind kind = Kind::End;
  const OptionRow* row = nullptr;
  const char* argument = nullptr;
  const char* word = nullptr;
  unsigned char letter = 0;
};

// Walks arguments (those after the program's name) by table, an option at
// a time. After a fault the scan is not to be taken further.
class OptionScanner {
 public:
  OptionScanner(std::span<char* const> arguments, std::span<const OptionRow> table)
      : arguments_(arguments), table_(table) {}

  Scanned next();

  // Once next() has returned End: the operands, every argument after the
  // options.
  std::span<char* const> operands() const { return arguments_.subspan(next_); }

 private:
  Scanned named(const char* word);
  Scanned lettered();

  std::span<char* const> arguments_;
  std::span<const OptionRow> table_;
  std::size_t next_ = 0;           // the argument to scan next
  const char* letters_ = nullptr;  // the next letter in a group, or null between arguments
};

// What the command line asks of the run.
struct Options {
  bool quiet = false;    // the last of -q and -v wins
  bool verbose = false;
  bool json = false;
  bool list = false;
  bool check = false;
  bool recursive = false;
  bool oneFileSystem = false;
  bool progress = true;
  const char* repairDir = nullptr;
};

struct CommandLine {
  enum class Outcome { Run, Help, Version, Fault };
  Outcome outcome = Outcome::Run;
  Options options;
  std::span<char* const> operands;  // Run: every argument after the options
  std::string fault;                // Fault: what was wrong, a line, for before the usage text
};

// The options of argv, by kOptionTable, up to the first that ends the run
// (a fault, --help, --version).
CommandLine readCommandLine(int argc, char* const argv[]);

// The program's name as the messages give it: argv[0], or for an empty
// argument vector "bckinfo".
std::string_view programName(const char* argv0);
// The lines on standard error after a fault in the command line.
std::string usageText(std::string_view program);
// What --help writes.
std::string helpText(std::string_view program);

}  // namespace bckinfo::cli
