/*
 * Turns argv into a CommandLine and builds the fault, usage and help texts. readCommandLine calls
 * OptionScanner::next in a loop, and each call yields one option, a fault or the end. The scanner
 * keeps two pieces of state between calls: the index of the current argument, and a pointer into a
 * group of letters while one is half read. Parsing and the help text's option list both come from
 * kOptionTable, so a new row shows up in the help by itself but still needs a case in
 * readCommandLine for its action.
 */
#include "cli/options.h"

#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace bckinfo::cli {
namespace {

// Compares every pair of rows at compile time. The scanner takes the first row that matches, so a
// duplicate further down could never be reached. Absent letters and names are left out of the
// comparison, since several rows may lack one or the other.
constexpr bool tableIsUnambiguous(std::span<const OptionRow> table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].letter == '\0' && table[i].name.empty()) return false;
    for (std::size_t j = i + 1; j < table.size(); ++j) {
      if (table[i].letter != '\0' && table[i].letter == table[j].letter) return false;
      if (!table[i].name.empty() && table[i].name == table[j].name) return false;
    }
  }
  return true;
}
static_assert(tableIsUnambiguous(kOptionTable), "each option has a letter or a name, and no two share one");

// The help text's column for what an option does.
constexpr std::size_t kHelpIndent = 14;

// How the help text names an option: "-j, --json", "--repair DIR".
std::string namesOf(const OptionRow& row) {
  std::string names;
  if (row.letter != '\0') names.append("-").push_back(row.letter);
  if (row.letter != '\0' && !row.name.empty()) names += ", ";
  if (!row.name.empty()) names.append("--").append(row.name);
  if (!row.argument.empty()) names.append(" ").append(row.argument);
  return names;
}

// "  NAMES  first line", or the names on a line of their own when they
// leave no two spaces before the column; each further line indented to it.
std::string helpEntry(const OptionRow& row) {
  std::string entry = "  " + namesOf(row);
  // The two spare places keep a gap before the help column. "  -j, --json" is 12 long, and 12 + 2
  // just fits 14; "  --repair DIR" is 14 long, so its help starts on the next line.
  if (entry.size() + 2 <= kHelpIndent) {
    entry.resize(kHelpIndent, ' ');
  } else {
    entry.append("\n").append(kHelpIndent, ' ');
  }
  for (const char c : row.help) {
    entry.push_back(c);
    if (c == '\n') entry.append(kHelpIndent, ' ');
  }
  entry.push_back('\n');
  return entry;
}

// The letter as getopt names it (-- 'x'); one that is not printable ASCII
// as \xNN, so that no control byte reaches a terminal.
std::string badLetterLine(unsigned char letter) {
  std::string text = "get command line option: ";
  text += platform::errorText(EINVAL);
  text += " -- '";
  // The range leaves out the space (0x20) and DEL (0x7f) as well as control bytes. Byte 0xe9 is
  // written as \xe9: the high four bits pick 'e', the low four '9'. The letter must be unsigned
  // for the shift to stay within kHex.
  if (letter > 0x20 && letter < 0x7f) {
    text += static_cast<char>(letter);
  } else {
    static constexpr char kHex[] = "0123456789abcdef";
    text += "\\x";
    text += kHex[letter >> 4];
    text += kHex[letter & 0xf];
  }
  text += "'\n";
  return text;
}

}  // namespace

Scanned OptionScanner::next() {
  // A non-null letters_ means a group is still being read. For "-qv" the first call returns q and
  // leaves letters_ at v; the second returns v and moves on to the next argument.
  if (letters_ == nullptr) {
    if (next_ >= arguments_.size()) return {};
    const char* argument = arguments_[next_];
    // next_ stays on this argument, so operands() begins with it; only "--" below is stepped over
    // first.
    if (argument == nullptr || argument[0] != '-' || argument[1] == '\0') return {};
    if (argument[1] == '-') {
      if (argument[2] == '\0') {
        ++next_;
        return {};
      }
      return named(argument);
    }
    letters_ = argument + 1;
  }
  return lettered();
}

Scanned OptionScanner::named(const char* word) {
  const std::string_view given = word + 2;
  const std::size_t equals = given.find('=');
  // Without a '=' equals is npos, and substr then gives the whole word. The comparison is exact,
  // so an abbreviation such as "--rec" is an unknown name.
  const std::string_view name = given.substr(0, equals);
  for (const OptionRow& row : table_) {
    if (row.name.empty() || row.name != name) continue;
    if (row.argument.empty()) {
      // A value given to an option that takes none, as in "--json=x", leaves the loop and is
      // reported as an unknown name with the whole word.
      if (equals != std::string_view::npos) break;
      ++next_;
      return {.kind = Scanned::Kind::Option, .row = &row};
    }
    const char* argument = nullptr;
    if (equals != std::string_view::npos) {
      argument = word + 2 + equals + 1;
      ++next_;
    } else {
      argument = next_ + 1 < arguments_.size() ? arguments_[next_ + 1] : nullptr;
      // Steps over the name and its argument together. When the name came last, next_ ends up
      // beyond the end, so operands() must not be called after the fault that follows.
      next_ += 2;
    }
    // "--repair=" and "--repair" followed by an empty argument both end here, just as a missing
    // argument does.
    if (argument == nullptr || *argument == '\0') return {.kind = Scanned::Kind::MissingArgument, .row = &row};
    return {.kind = Scanned::Kind::Option, .row = &row, .argument = argument};
  }
  return {.kind = Scanned::Kind::UnknownName, .word = word};
}

Scanned OptionScanner::lettered() {
  const auto letter = static_cast<unsigned char>(*letters_++);
  // letters_ has already moved past the letter, so a terminator here means that the group is used
  // up.
  const bool last = *letters_ == '\0';
  for (const OptionRow& row : table_) {
    if (row.letter == '\0' || static_cast<unsigned char>(row.letter) != letter) continue;
    if (row.argument.empty()) {
      if (last) {
        letters_ = nullptr;
        ++next_;
      }
      return {.kind = Scanned::Kind::Option, .row = &row};
    }
    // The rest of the group is the argument, even if its characters are option letters themselves;
    // only when nothing is left is the next argument taken.
    const char* argument = last ? nullptr : letters_;
    ++next_;
    if (argument == nullptr) {
      if (next_ >= arguments_.size()) return {.kind = Scanned::Kind::BadLetter, .letter = letter};
      argument = arguments_[next_++];
    }
    letters_ = nullptr;
    return {.kind = Scanned::Kind::Option, .row = &row, .argument = argument};
  }
  // letters_ is not reset on this path and may stand on the group's terminator, which is why
  // next() must not be called again after a fault.
  return {.kind = Scanned::Kind::BadLetter, .letter = letter};
}

// The operands and repairDir point into argv rather than at copies, so argv must outlive the
// returned CommandLine.
CommandLine readCommandLine(int argc, char* const argv[]) {
  CommandLine line;
  // With argc 0 or 1 the span is empty and argv + 1 is never formed.
  const std::span<char* const> arguments =
      argc > 1 ? std::span<char* const>(argv + 1, static_cast<std::size_t>(argc - 1)) : std::span<char* const>();
  OptionScanner scanner(arguments, kOptionTable);
  const std::string_view program = programName(argc > 0 ? argv[0] : nullptr);
  Options& options = line.options;
  for (;;) {
    const Scanned scanned = scanner.next();
    switch (scanned.kind) {
      case Scanned::Kind::End:
        // Only at End does the scanner's index mark the first operand, so the other outcomes leave
        // operands empty.
        line.operands = scanner.operands();
        return line;
      case Scanned::Kind::BadLetter:
        line.outcome = CommandLine::Outcome::Fault;
        line.fault = badLetterLine(scanned.letter);
        return line;
      case Scanned::Kind::UnknownName:
        line.outcome = CommandLine::Outcome::Fault;
        line.fault = std::string(program) + ": unrecognized option '" + scanned.word + "'\n";
        return line;
      case Scanned::Kind::MissingArgument:
        line.outcome = CommandLine::Outcome::Fault;
        // Only the scan by name returns this kind, so the row has a name to print: "option
        // '--repair' requires a directory".
        line.fault = std::string(program) + ": option '--" + std::string(scanned.row->name) + "' requires " +
                     std::string(scanned.row->argumentIs) + "\n";
        return line;
      case Scanned::Kind::Option:
        // Leaves only this switch; from here on scanned.row is set.
        break;
    }
    switch (scanned.row->action) {
      // Quiet and verbose each clear the other, so "-qv" ends verbose and "-vq" quiet.
      case OptionAction::Quiet:
        options.quiet = true;
        options.verbose = false;
        break;
      case OptionAction::Verbose:
        options.quiet = false;
        options.verbose = true;
        break;
      case OptionAction::Json: options.json = true; break;
      case OptionAction::List: options.list = true; break;
      case OptionAction::Check: options.check = true; break;
      case OptionAction::Repair: options.repairDir = scanned.argument; break;
      case OptionAction::Recursive: options.recursive = true; break;
      case OptionAction::OneFileSystem: options.oneFileSystem = true; break;
      case OptionAction::NoProgress: options.progress = false; break;
      // Returns at once, so what follows is not scanned: "--help --bogus" gives the help, while
      // "--bogus --help" is a fault.
      case OptionAction::Help:
        line.outcome = CommandLine::Outcome::Help;
        return line;
      case OptionAction::Version:
        line.outcome = CommandLine::Outcome::Version;
        return line;
    }
  }
}

std::string_view programName(const char* argv0) { return argv0 != nullptr ? argv0 : "bckinfo"; }

namespace {

std::string usageLine(std::string_view program) {
  std::string usage = "usage: ";
  usage.append(program).append(" [OPTION]... VMS_BACKUP_SAVESET...\n");
  return usage;
}

}  // namespace

std::string usageText(std::string_view program) {
  std::string usage = usageLine(program);
  usage +=
      "       -q     quiet: no headers\n"
      "       -v     verbose\n"
      "Try '";
  usage.append(program).append(" --help' for more information.\n");
  return usage;
}

std::string helpText(std::string_view program) {
  std::string help = usageLine(program);
  help +=
      "Summarise OpenVMS BACKUP savesets: the save-set name, who wrote it and when,\n"
      "the command, system and BACKUP version, node, drive, block and group sizes,\n"
      "and for an image save the saved volume's attributes. \"-\" reads standard input.\n"
      "A tape image (SIMH or E11 .tap) gets a summary for every saveset on it,\n"
#ifdef BCKINFO_HAVE_ARCHIVE
      "and so does an archive (zip, tar, cpio, ISO 9660; gzip, bzip2, xz, zstd).\n"
#else
      "but archives and compressed files are not read: this build has no libarchive.\n"
#endif
      "\n";
  for (const OptionRow& row : kOptionTable) help += helpEntry(row);
  help +=
      "\n"
      "The last of -q and -v wins. Exit status: 0 when every operand could be\n"
      "opened and read (and, with -l or --check, was whole), 1 otherwise.\n"
      "See bckinfo(1).\n";
  return help;
}

}  // namespace bckinfo::cli
