// Options, operands, messages and the exit status.
#include <fcntl.h>
#include <unistd.h>

#include <functional>

#include "e2e_helpers.h"

namespace bckinfo::testing {
namespace {

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("a.bck", namedSaveset("A.BCK"));
    folder.write("b.bck", namedSaveset("B.BCK"));
    folder.write("text.txt", ByteVector(300, 'x'));
    ByteVector shortHeader = blockHeader({});
    shortHeader.resize(100);
    folder.write("short.bck", shortHeader);
  }
  RunResult run(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return runBckinfo(folder, args, options);
  }
  ScratchFolder folder;
};

TEST_F(CommandLine, NoOperandIsAnError) {
  expectRun(run({}), kBanner, "-e-insarg, insufficient arguments.\n" + kUsage, 1);
  expectRun(run({"-q"}), "", "-e-insarg, insufficient arguments.\n" + kUsage, 1);
  expectRun(run({"--"}), kBanner, "-e-insarg, insufficient arguments.\n" + kUsage, 1);
}

TEST_F(CommandLine, BadOptionEndsTheRunBeforeAnythingIsOpened) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-y", "a.bck"}, "y"}, {{"-q", "-y", "a.bck"}, "y"}, {{"-qy", "a.bck"}, "y"},
      {{"-:", "a.bck"}, ":"}, {{"-v-", "a.bck"}, "-"},     {{"-\x07", "a.bck"}, "\\x07"}};
  for (const auto& [args, letter] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    expectRun(run(args), "", "get command line option: Invalid argument -- '" + letter + "'\n" + kUsage, 1);
  }
}

TEST_F(CommandLine, LastOfQuietAndVerboseWins) {
  for (auto args : std::vector<std::vector<std::string>>{{"-q", "-v"}, {"-qv"}}) {
    args.insert(args.end(), {"a.bck", "b.bck"});
    RunResult r = run(args);
    EXPECT_TRUE(r.out.starts_with(kBanner + "a.bck:\nBlock header\n")) << r.out;
    EXPECT_NE(r.out.find("\nb.bck:\nBlock header\n"), std::string::npos);
    EXPECT_EQ(r.status, 0);
  }
  for (auto args : std::vector<std::vector<std::string>>{{"-v", "-q"}, {"-vq"}}) {
    args.insert(args.end(), {"a.bck", "b.bck"});
    expectRun(run(args), namedSummary("A.BCK") + namedSummary("B.BCK"), "", 0);
  }
}

TEST_F(CommandLine, NameHeadersOnlyWithTwoOrMoreOperands) {
  expectRun(run({"a.bck"}), kBanner + namedSummary("A.BCK"), "", 0);
  expectRun(run({"a.bck", "b.bck"}),
            kBanner + "a.bck:\n" + namedSummary("A.BCK") + "b.bck:\n" + namedSummary("B.BCK"), "", 0);
}

TEST_F(CommandLine, OperandsThatCannotBeOpenedAreReportedAndSkipped) {
  expectRun(run({"missing.bck", "a.bck"}), kBanner + "a.bck:\n" + namedSummary("A.BCK"),
            "missing.bck: No such file or directory\n", 1);
  // Options end at the first operand: -q is a file name here.
  expectRun(run({"a.bck", "-q"}), kBanner + "a.bck:\n" + namedSummary("A.BCK"),
            "-q: No such file or directory\n", 1);
}

TEST_F(CommandLine, DirectoryOperandIsReportedLikeOneThatCannotBeOpened) {
  mkdir((folder.path + "/dir").c_str(), 0700);
  expectRun(run({"dir", "a.bck"}), kBanner + "a.bck:\n" + namedSummary("A.BCK"),
            "dir: Is a directory\n", 1);
}

TEST_F(CommandLine, OperandsInDirectoriesAreTheFilesTheyName) {
  mkdir((folder.path + "/one").c_str(), 0700);
  mkdir((folder.path + "/two").c_str(), 0700);
  mkdir((folder.path + "/one/dir").c_str(), 0700);
  folder.write("one/x.bck", namedSaveset("ONE.X"));
  folder.write("one/y.bck", namedSaveset("ONE.Y"));
  folder.write("two/x.bck", namedSaveset("TWO.X"));
  const std::string absolute = folder.path + "/two/x.bck";
  expectRun(run({"one/x.bck", "two/x.bck", "one/y.bck", "one/x.bck", "gone/x.bck", "a.bck/x.bck", "one/dir",
                 "one/none.bck", "./a.bck", "one/../b.bck", absolute}),
            kBanner + "one/x.bck:\n" + namedSummary("ONE.X") + "two/x.bck:\n" + namedSummary("TWO.X") +
                "one/y.bck:\n" + namedSummary("ONE.Y") + "one/x.bck:\n" + namedSummary("ONE.X") + "./a.bck:\n" +
                namedSummary("A.BCK") + "one/../b.bck:\n" + namedSummary("B.BCK") + absolute + ":\n" +
                namedSummary("TWO.X"),
            "gone/x.bck: No such file or directory\n"
            "a.bck/x.bck: Not a directory\n"
            "one/dir: Is a directory\n"
            "one/none.bck: No such file or directory\n",
            1);
}

// A Windows program expands * and ? in the last component of an operand
// itself, in name order and without regard to case, as Windows matches
// names; what matches nothing, or has them in a folder's name, stays as
// typed. Elsewhere the shell has expanded them, and a name is a name.
TEST_F(CommandLine, WildcardsInOperandsExpandOnWindowsAlone) {
  mkdir((folder.path + "/w").c_str(), 0700);
  mkdir((folder.path + "/w/my saves").c_str(), 0700);
  folder.write("w/b.bck", namedSaveset("B"));
  folder.write("w/A.BCK", namedSaveset("A"));
  folder.write("w/proJects.bck", namedSaveset("PROJECTS"));
  folder.write("w/\xc3\x9c" "bung.bck", namedSaveset("UEBUNG"));
  folder.write("w/notes.txt", ByteVector(300, 'x'));
  folder.write("w/my saves/c.bck", namedSaveset("C"));
  // An option's argument is no operand: --repair's folder is taken as typed.
  expectRun(run({"-q", "--repair", "w/*", "w/A.BCK"}),
            namedSummary("A") + "Check:             cut short at byte 279, inside block 1; no file is whole\n"
                                "Not repaired:      A (cut short inside block 1)\n",
            "", 1);
  if (!testingWindowsProgram()) {
    folder.write("w/*.bck", namedSaveset("STAR"));
    expectRun(run({"-q", "w/*.bck", "w/?.bck"}), namedSummary("STAR"), "w/?.bck: No such file or directory\n", 1);
    return;
  }
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const std::string a = namedSummary("A"), b = namedSummary("B"), projects = namedSummary("PROJECTS");
  const std::string uebung = namedSummary("UEBUNG");
  const Case cases[] = {
      {{"w/*.bck"},
       kBanner + "w/A.BCK:\n" + a + "w/b.bck:\n" + b + "w/proJects.bck:\n" + projects + "w/\xc3\x9c" "bung.bck:\n" + uebung,
       "", 0},
      {{"-q", "w\\proj?cts.BCK"}, projects, "", 0},
      {{"-q", "w/my saves/*.bck"}, namedSummary("C"), "", 0},
      // In place among the other operands, after "--" too.
      {{"-q", "--", "w/b.bck", "w/a*", "w/b.bck"}, b + a + b, "", 0},
      // Names beyond ASCII, and matched without regard to their case.
      {{"-q", "w/\xc3\xbc*"}, uebung, "", 0},
      {{"-q", "w/*.xyz", "w/???.bck"}, "", "w/*.xyz: No such file or directory\nw/???.bck: No such file or directory\n", 1},
      // ? is one character: b.bck and A.BCK, not proJects.bck.
      {{"-q", "w/?.bck"}, a + b, "", 0},
      {{"-q", "*/A.BCK"}, "", "*/A.BCK: No such file or directory\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    expectRun(run(c.args), c.out, c.err, c.status);
  }
}

// Names beyond any old path limit, and letters beyond ASCII, open as they
// were typed (on Windows too, whose long-path and wide-character calls
// that takes), and read ahead of their turn as at it.
TEST_F(CommandLine, LongNamesAndNamesBeyondAsciiOpenAsTyped) {
  std::string deep;
  for (int level = 0; level < 8; ++level) {
    deep += std::string(40, static_cast<char>('a' + level)) + "/";
    mkdir((folder.path + "/" + deep).c_str(), 0700);
  }
  folder.write(deep + "long.bck", namedSaveset("LONG"));
  folder.write("\xc3\xbc.bck", namedSaveset("U.UMLAUT"));
  mkdir((folder.path + "/\xc3\xa9t\xc3\xa9").c_str(), 0700);
  const std::vector<std::string> operands = {deep + "long.bck", "\xc3\xbc.bck", "\xc3\xa9t\xc3\xa9", folder.path + "/" + deep + "long.bck"};
  std::vector<std::string> args;
  std::string out;
  for (int round = 0; round < 2; ++round) {
    args.insert(args.end(), operands.begin(), operands.end());
    out += operands[0] + ":\n" + namedSummary("LONG") + operands[1] + ":\n" + namedSummary("U.UMLAUT") +
           operands[3] + ":\n" + namedSummary("LONG");
  }
  expectRun(run(args), kBanner + out, "\xc3\xa9t\xc3\xa9: Is a directory\n\xc3\xa9t\xc3\xa9: Is a directory\n", 1);
}

// Each operand is opened by its whole name when its turn comes: a change to
// its directory made while the run waits on a FIFO before it is seen.
TEST_F(CommandLine, OperandsAreOpenedByTheirWholeNameWhenTheirTurnComes) {
  struct Case {
    const char* what;
    std::function<void(const std::string& top)> change;
    std::string out;
    std::string err;
    int status;
  };
  const Case cases[] = {
      {"directory renamed and made again",
       [](const std::string& top) {
         rename((top + "/d").c_str(), (top + "/d.old").c_str());
         mkdir((top + "/d").c_str(), 0700);
         ScratchFolder::writeAt(top + "/d/b.bck", namedSaveset("NEW.B"));
       },
       namedSummary("NEW.B"), "", 0},
      {"directory replaced by a file",
       [](const std::string& top) {
         rename((top + "/d").c_str(), (top + "/d.old").c_str());
         ScratchFolder::writeAt(top + "/d", ByteVector(10, 'x'));
       },
       "", "l/b.bck: Not a directory\n", 1},
      {"symbolic link retargeted",
       [](const std::string& top) {
         mkdir((top + "/e").c_str(), 0700);
         ScratchFolder::writeAt(top + "/e/b.bck", namedSaveset("E.B"));
         unlink((top + "/l").c_str());
         symlink("e", (top + "/l").c_str());
       },
       namedSummary("E.B"), "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder top;
    mkdir((top.path + "/d").c_str(), 0700);
    top.write("d/a.bck", namedSaveset("OLD.A"));
    top.write("d/b.bck", namedSaveset("OLD.B"));
    symlink("d", (top.path + "/l").c_str());
    mkfifo((top.path + "/fifo").c_str(), 0600);
    const std::string fifo = top.path + "/fifo";
    RunResult r = runBckinfo(top, {"-q", "l/a.bck", "fifo", "l/b.bck"},
                             {.whileRunning = [&] {
                               // Opening the FIFO for writing waits until the
                               // program has reached it.
                               const int writer = open(fifo.c_str(), O_WRONLY);
                               c.change(top.path);
                               const ByteVector piped = namedSaveset("FIFO");
                               EXPECT_EQ(write(writer, piped.data(), piped.size()), static_cast<ssize_t>(piped.size()));
                               close(writer);
                             }});
    expectRun(r, namedSummary("OLD.A") + namedSummary("FIFO") + c.out, c.err, c.status);
  }
}

TEST_F(CommandLine, FewDescriptorsAreEnoughForEveryOperand) {
  SKIP_FOR_WINDOWS("a descriptor limit");
  // Standard input, output and error take three of four; one is left for
  // each operand in turn.
  mkdir((folder.path + "/d").c_str(), 0700);
  folder.write("d/a.bck", namedSaveset("A"));
  folder.write("d/b.bck", namedSaveset("B"));
  expectRun(run({"-q", "d/a.bck", "d/b.bck", "a.bck"}, {.openFileLimit = 4}),
            namedSummary("A") + namedSummary("B") + namedSummary("A.BCK"), "", 0);
}

TEST_F(CommandLine, FileThatIsNotASavesetIsWarnedAboutAndTheRunGoesOn) {
  expectRun(run({"a.bck", "text.txt", "b.bck"}),
            kBanner + "a.bck:\n" + namedSummary("A.BCK") + "text.txt:\n" + "b.bck:\n" + namedSummary("B.BCK"),
            notRecognised("text.txt"), 0);
}

TEST_F(CommandLine, LongOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  const std::string unrecognised = "bckinfo: unrecognized option '--verbose'\n" + kUsage;
  // The licence is where the build's download holds it: the zip beside
  // bckinfo.exe; for a Linux binary, as the build here says (the Debian
  // package's copyright file, or the sources').
  const std::string version =
      "bckinfo " BCKINFO_VERSION "\n" +
      std::string(testingWindowsProgram() ? "Licence MIT: see LICENSE in the zip bckinfo.exe comes in. There is no warranty."
                                          : BCKINFO_LICENCE_LINE) +
      "\n";
  const Case cases[] = {
      {{"--version"}, version, "", 0},
      {{"-q", "--version", "a.bck"}, version, "", 0},
      // Nothing is opened after an unknown long option.
      {{"--verbose", "a.bck"}, "", unrecognised, 1},
      {{"-v", "--verbose"}, "", unrecognised, 1},
      {{"--help=x"}, "", "bckinfo: unrecognized option '--help=x'\n" + kUsage, 1},
      // Only before the operands: after one, a name like any other.
      {{"a.bck", "--help"}, kBanner + "a.bck:\n" + namedSummary("A.BCK"), "--help: No such file or directory\n", 1},
      // "--" alone ends the options, so a file named like an option can follow.
      {{"-q", "--", "--help"}, "", "--help: No such file or directory\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    expectRun(run(c.args), c.out, c.err, c.status);
  }
  expectRun(run({"-q", "--", "-"}, {.input = StandardInput::File, .inputBytes = namedSaveset("IN")}),
            namedSummary("IN"), "", 0);
  const RunResult help = run({"--help"});
  EXPECT_TRUE(help.out.starts_with("usage: bckinfo [OPTION]... VMS_BACKUP_SAVESET...\n")) << help.out;
  for (const char* option : {"\n  -q ", "\n  -v ", "\n  -h, --help ", "\n  --version "}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.status, 0);
  // -h is --help, also in a group; nothing is opened.
  for (auto args : std::vector<std::vector<std::string>>{{"-h"}, {"-qh", "a.bck"}, {"-h", "missing.bck"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    expectRun(run(args), help.out, "", 0);
  }
}

// Each long option, and each way its argument or a fault in it is given.
TEST_F(CommandLine, LongOptionsAndTheirArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  };
  folder.write("whole.bck", wholeSaveset(checkedSaveset()).bytes);
  const std::string summary = namedSummary("A.BCK");
  const std::string whole = run({"-q", "whole.bck"}).out + "Already whole:     whole.bck (nothing written)\n";
  const std::string noDirectory = "bckinfo: option '--repair' requires a directory\n" + kUsage;
  const auto unrecognised = [](const std::string& word) {
    return "bckinfo: unrecognized option '" + word + "'\n" + kUsage;
  };
  const Case cases[] = {
      // --repair takes the next argument whole, hyphen and all, or what follows '='.
      {{"-q", "--repair", "-v", "whole.bck"}, whole, "", 0},
      {{"-q", "--repair=-q", "whole.bck"}, whole, "", 0},
      {{"-q", "--repair=out", "whole.bck"}, whole, "", 0},
      {{"-q", "--repair", "--", "whole.bck"}, whole, "", 0},
      // Without a directory nothing is opened, and no banner is written.
      {{"--repair"}, "", noDirectory, 1},
      {{"-q", "--repair"}, "", noDirectory, 1},
      {{"--repair="}, "", noDirectory, 1},
      {{"--repair=", "a.bck"}, "", noDirectory, 1},
      {{"--repair", "", "a.bck"}, "", noDirectory, 1},
      // An argument to an option that takes none, or a longer name, is unknown.
      {{"--json=1", "a.bck"}, "", unrecognised("--json=1"), 1},
      {{"--no-progress=no", "a.bck"}, "", unrecognised("--no-progress=no"), 1},
      {{"--version=1"}, "", unrecognised("--version=1"), 1},
      {{"--repairx", "a.bck"}, "", unrecognised("--repairx"), 1},
      {{"--rec", "a.bck"}, "", unrecognised("--rec"), 1},  // no abbreviations
      {{"--=x"}, "", unrecognised("--=x"), 1},
      {{"--JSON", "a.bck"}, "", unrecognised("--JSON"), 1},
      {{"---json", "a.bck"}, "", unrecognised("---json"), 1},
      {{"--\x1b[2J"}, "", unrecognised("--\x1b[2J"), 1},  // the word as given
      // The first option that ends the run ends it: what follows is not read.
      {{"--help=x", "--version"}, "", unrecognised("--help=x"), 1},
      {{"-y", "--help"}, "", "get command line option: Invalid argument -- 'y'\n" + kUsage, 1},
      {{"--bogus", "-y"}, "", unrecognised("--bogus"), 1},
      {{"--repair", "--bogus"}, kBanner, "-e-insarg, insufficient arguments.\n" + kUsage, 1},  // a directory
      // "--" ends the options once: a second one is an operand.
      {{"-q", "--", "--", "a.bck"}, summary, "--: No such file or directory\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    expectRun(run(c.args), c.out, c.err, c.status);
  }
  // The long names do what their letters do.
  const RunResult letters = run({"-jlrxq", "--check", "whole.bck"});
  EXPECT_NE(letters.out.find(R"("check":{"verdict":"intact")"), std::string::npos) << letters.out;
  expectRun(run({"--json", "--list", "--check", "--recursive", "--one-file-system", "--no-progress", "-q", "whole.bck"}),
            letters.out, "", 0);
  // After the operand "-", --json is a file name.
  expectRun(run({"-q", "-", "--json"}, {.input = StandardInput::Pipe, .inputBytes = namedSaveset("IN")}),
            namedSummary("IN"), "--json: No such file or directory\n", 1);
  // --version and --help end the run at once, whatever follows them.
  const RunResult version = run({"--version"});
  expectRun(run({"--version", "-y", "missing.bck"}), version.out, "", 0);
  const RunResult help = run({"--help"});
  expectRun(run({"--help", "--bogus"}), help.out, "", 0);
  expectRun(run({"-q", "--repair", "out", "-h", "a.bck"}), help.out, "", 0);
}

// A lone hyphen is an operand, standard input, wherever it stands.
TEST_F(CommandLine, HyphenOperandReadsStandardInputAndIsNamedByAHyphen) {
  const RunOptions piped = {.input = StandardInput::Pipe, .inputBytes = namedSaveset("IN")};
  expectRun(run({"a.bck", "-"}, piped), kBanner + "a.bck:\n" + namedSummary("A.BCK") + "-:\n" + namedSummary("IN"),
            "", 0);
  expectRun(run({"-"}, piped), kBanner + namedSummary("IN"), "", 0);
  expectRun(run({"-q", "-"}, piped), namedSummary("IN"), "", 0);
  expectRun(run({"-", "a.bck"}, piped), kBanner + "-:\n" + namedSummary("IN") + "a.bck:\n" + namedSummary("A.BCK"),
            "", 0);
  // Options end at it: -q after it is a file name.
  expectRun(run({"-", "-q"}, piped), kBanner + "-:\n" + namedSummary("IN"), "-q: No such file or directory\n", 1);
  expectRun(run({"-q", "-"}, {.input = StandardInput::Pipe, .inputBytes = ByteVector(35, 'x')}), "",
            notRecognised("-"), 0);
}

// The messages of several operands under -q, each naming its operand.
TEST_F(CommandLine, EveryMessageNamesItsOperand) {
  ByteVector cut = namedSaveset("CUT.BCK");
  cut.pop_back();
  folder.write("cut.bck", cut);
  expectRun(run({"-q", "cut.bck", "text.txt", "short.bck", "missing.bck", "a.bck", "-"},
                {.input = StandardInput::Pipe, .inputBytes = ByteVector(300, 'y')}),
            namedSummary("A.BCK"),
            "cut.bck: bsa: unexpected end of file\n" + notRecognised("text.txt") +
                "short.bck: bbh: unexpected end of file\nmissing.bck: No such file or directory\n" +
                notRecognised("-"),
            1);
}

TEST_F(CommandLine, ShortFileEndsOnlyItsOwnOperand) {
  expectRun(run({"short.bck", "a.bck"}), kBanner + "short.bck:\n" + "a.bck:\n" + namedSummary("A.BCK"),
            "short.bck: bbh: unexpected end of file\n", 1);
}

// A file shorter than a block header is cut short only when it begins like
// one; otherwise it is not a saveset, and the status stays 0.
TEST_F(CommandLine, ShortFileThatIsNotASavesetIsNotRecognised) {
  const ByteVector header = blockHeader({});
  folder.write("empty", {});
  folder.write("notes.txt", ByteVector(35, 'x'));
  folder.write("head.bck", ByteVector(header.begin(), header.begin() + 35));
  struct Case {
    std::string operand;
    std::string err;
    int status;
    std::string json;
  };
  const std::string notrec =
      R"(,"status":"not_saveset","error":{"label":"-w-notrec","message":"not recognized as an OpenVMS backup saveset","errno":null}})";
  const Case cases[] = {
      {"empty", notRecognised("empty"), 0, R"({"file":"empty")" + notrec},
      {"notes.txt", notRecognised("notes.txt"), 0, R"({"file":"notes.txt")" + notrec},
      {"head.bck", "head.bck: bbh: unexpected end of file\n", 1,
       R"({"file":"head.bck","status":"truncated","error":{"label":"bbh","message":"unexpected end of file","errno":null}})"},
      {"/dev/null", notRecognised("/dev/null"), 0, R"({"file":"/dev/null")" + notrec},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operand);
    expectRun(run({"-q", c.operand}), "", c.err, c.status);
    expectRun(run({"-j", c.operand}), c.json + "\n", "", c.status);
  }
}

}  // namespace
}  // namespace bckinfo::testing
