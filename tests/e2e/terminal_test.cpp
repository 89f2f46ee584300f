// Texts from a saveset and file names on a real terminal: every byte that
// could act on the terminal is shown escaped; through a pipe every byte is
// written as it is.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "e2e_helpers.h"
#include "sample_savesets.h"
#ifdef BCKINFO_HAVE_ARCHIVE
#include "archive_builder.h"
#endif

namespace bckinfo::testing {
namespace {

struct Shown {
  std::string screen;  // both streams as the terminal received them, CR LF as LF
  int status = -1;
};

// Runs the binary with its standard output and standard error on a new
// pseudo-terminal and standard input from /dev/null, in the locale given;
// standard output into outputFile instead, in the folder, when one is named.
Shown runOnTerminal(const ScratchFolder& folder, std::vector<std::string> args, const std::string& locale,
                    std::string setting = "", const std::string& outputFile = "") {
  Shown shown;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return shown;
  const std::string slave = ptsname(master);
  ProgramCommand command = programCommand(args);
  std::vector<char*> argv = command.argv();
  std::string localeSetting = "LC_ALL=" + locale;
  char* env[] = {localeSetting.data(), setting.empty() ? nullptr : setting.data(), nullptr};
  pid_t child = fork();
  if (child == 0) {
    setsid();
    int tty = open(slave.c_str(), O_RDWR);
    int none = open("/dev/null", O_RDONLY);
    if (tty < 0 || none < 0 || chdir(folder.path.c_str()) != 0) _exit(126);
    const int out = outputFile.empty() ? tty : open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) _exit(126);
    dup2(none, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(tty, STDERR_FILENO);
    execvpe(command.file.c_str(), argv.data(), env);
    _exit(127);
  }
  char chunk[4096];
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 5000) <= 0) break;
    const ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;  // EIO once the program has gone
    shown.screen.append(chunk, static_cast<std::size_t>(n));
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  shown.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The terminal turns each newline into CR LF; any other CR came raw.
  for (std::size_t at; (at = shown.screen.find("\r\n")) != std::string::npos;) shown.screen.erase(at, 1);
  return shown;
}

const std::string kEvilName = "e\x1b[1mvil.bck";
const std::string kGoneName = "gone\x1b[31m.bck";

ByteVector hostileSaveset() {
  return savesetWith({
      textItem(backup::SSNAME, "EVIL\x1b[2J"),
      textItem(backup::USERNAME, "caf\xe9 \\ back"),
      textItem(backup::COMMAND, "\rSave set:          FORGED\n\x1b]0;title\x07\x1b]52;c;SGVsbG8=\x07"),
      textItem(backup::NODENAME, "\x9b" "31m"),
      textItem(backup::DRIVEID, "\x07" "bell"),
  });
}

TEST(Terminal, HostileTextsAndNamesAreShownEscaped) {
  SKIP_FOR_WINDOWS("a pseudo-terminal");
  ScratchFolder folder;
  folder.write(kEvilName, hostileSaveset());
  const std::string lines =
      "Save set:          EVIL\\x1b[2J\n"
      "Written by:        caf%s \\\\ back\n"
      "Command:           \\x0dSave set:          FORGED\\x0a\\x1b]0;title\\x07\\x1b]52;c;SGVsbG8=\\x07\n"
      "\n"
      "Node name:         \\x9b31m\n"
      "Written on:        \\x07" "bell\n";
  struct Case {
    const char* locale;
    const char* eAcute;
  };
  // A locale that is not installed still says by its name what the
  // terminal takes.
  for (const Case c : {Case{"C.UTF-8", "\xc3\xa9"}, Case{"C", "\\xe9"}, Case{"xx_XX.utf8@test", "\xc3\xa9"},
                       Case{"xx_XX.ISO-8859-1", "\\xe9"}}) {
    SCOPED_TRACE(c.locale);
    std::string expected = lines;
    expected.replace(expected.find("%s"), 2, c.eAcute);
    const Shown shown = runOnTerminal(folder, {kEvilName, kGoneName}, c.locale);
    EXPECT_EQ(shown.screen, kBanner + "e\\x1b[1mvil.bck:\n" + expected +
                                "gone\\x1b[31m.bck: No such file or directory\n");
    EXPECT_EQ(shown.status, 1);
  }
}

TEST(Terminal, ThroughAPipeEveryByteIsWrittenAsItIs) {
  SKIP_FOR_WINDOWS("file names with control characters");
  ScratchFolder folder;
  folder.write(kEvilName, hostileSaveset());
  expectRun(runBckinfo(folder, {kEvilName, kGoneName}),
            kBanner + kEvilName + ":\n" +
                "Save set:          EVIL\x1b[2J\n"
                "Written by:        caf\xe9 \\ back\n"
                "Command:           \rSave set:          FORGED\n\x1b]0;title\x07\x1b]52;c;SGVsbG8=\x07\n"
                "\n"
                "Node name:         \x9b" "31m\n"
                "Written on:        \x07" "bell\n",
            kGoneName + ": No such file or directory\n", 1);
}

TEST(Terminal, CleanTextsLookTheSameOnATerminalAndThroughAPipe) {
  SKIP_FOR_WINDOWS("a pseudo-terminal");
  ScratchFolder folder;
  for (const Sample& sample : shippedSamples()) {
    folder.write(sample.fileName, saveset(sample.spec));
  }
  const std::vector<std::string> names = {"projects.bck", "users-vol2.bck", "disk-image.bck"};
  for (const char* option : {"-q", "-v"}) {
    std::vector<std::string> args = {option};
    args.insert(args.end(), names.begin(), names.end());
    EXPECT_EQ(runOnTerminal(folder, args, "C.UTF-8").screen, runBckinfo(folder, args).out) << option;
  }
}

#ifdef BCKINFO_HAVE_ARCHIVE
// A member's name is the archive's bytes: escaped on a terminal in its
// name header and in messages, written as it is into a pipe.
TEST(Terminal, HostileMemberNamesAreShownEscaped) {
  SKIP_WITHOUT_CONTAINERS();
  ScratchFolder folder;
  const std::string evil = "e\x1b]0;x\x07\x9bvil\r.BCK";
  const std::string other = "n\x1b[2Jote";
  const ByteVector inner = archiveOf(ArchiveForm::ZipStored, {{"deep.zip", archiveOf(ArchiveForm::ZipStored, {})}});
  folder.write("k.zip", archiveOf(ArchiveForm::ZipDeflated,
                                  {{evil, namedSaveset("A.BCK")}, {other, ByteVector(300, 'x')}, {other + ".zip", inner}}));
  // On Windows a name in no declared character set is read as UTF-8: one
  // that is no UTF-8, as this one with its byte 0x9b, is named "?". A
  // pseudo-terminal is no console there (Wine writes its own sequences).
  const bool windows = testingWindowsProgram();
  if (!windows) {
    const Shown shown = runOnTerminal(folder, {"-q", "-v", "k.zip"}, "C");
    EXPECT_NE(shown.screen.find("k.zip: e\\x1b]0;x\\x07\\x9bvil\\x0d.BCK:\n"), std::string::npos) << shown.screen;
    EXPECT_NE(shown.screen.find("k.zip: n\\x1b[2Jote:\n"), std::string::npos) << shown.screen;
    EXPECT_EQ(shown.screen.find('\x1b'), std::string::npos) << shown.screen;
  }
  const RunResult piped = runBckinfo(folder, {"-q", "-v", "k.zip"});
  EXPECT_NE(piped.out.find("k.zip: " + (windows ? std::string("?") : evil) + ":\n"), std::string::npos) << piped.out;
}
#endif

}  // namespace
}  // namespace bckinfo::testing

namespace bckinfo::testing {
namespace {

// The names of a saveset's files, on a terminal, escaped like every text
// from a saveset; through a pipe as stored.
TEST(Terminal, ListedFileNamesAreShownEscaped) {
  SKIP_FOR_WINDOWS("a pseudo-terminal");
  ScratchFolder folder;
  const std::string hostile = "[T]\x1b]0;x\x07.TXT;1";
  const WholeSaveset built = wholeSaveset({.name = "T.BCK", .blockSize = 8192, .groupSize = 2,
                                           .files = {{.name = hostile, .usedBlocks = 2}}});
  folder.write("t.bck", built.bytes);
  const Shown shown = runOnTerminal(folder, {"-q", "-l", "t.bck"}, "C.UTF-8");
  EXPECT_NE(shown.screen.find("\n[T]\\x1b]0;x\\x07.TXT;1"), std::string::npos) << shown.screen;
  EXPECT_EQ(shown.screen.find('\x1b'), std::string::npos);
  EXPECT_EQ(shown.status, 0);
  const RunResult piped = runBckinfo(folder, {"-q", "-l", "t.bck"});
  EXPECT_NE(piped.out.find("\n" + listingLine(built.manifest[0])), std::string::npos);
}

// A scan on a terminal: its status line is drawn over itself and erased
// before each report and at the end; names are escaped there as every
// name is. Into a pipe, or with --no-progress, there is no status line.
TEST(Terminal, AScanShowsItsStatusLineOnlyOnATerminal) {
  SKIP_FOR_WINDOWS("a pseudo-terminal");
  ScratchFolder folder;
  folder.write("top", {});
  ::unlink((folder.path + "/top").c_str());
  ::mkdir((folder.path + "/top").c_str(), 0755);
  folder.write("top/a.bck", namedSaveset("A"));
  folder.write("top/odd\x1b[2J\xff.bck", namedSaveset("ODD"));
  folder.write("top/notes", {});
  const std::string report = "top/a.bck:\n" + namedSummary("A") + "top/odd\\x1b[2J\\xff.bck:\n" + namedSummary("ODD") +
                             "Totals: 3 files examined, 2 savesets found, 0 tape images, 0 archives, 0 errors\n";
  // The first file's status goes up at once, for the test; the second
  // comes within a tenth of a second of it, and is not drawn.
  const std::string status = "Scanning: 1 file, 1 saveset, 0 errors: top/";
  const std::string erased = "\r" + std::string(status.size(), ' ') + "\r";
  const Shown shown = runOnTerminal(folder, {"-q", "-r", "top"}, "C.UTF-8", "BCKINFO_PROGRESS=always");
  EXPECT_EQ(shown.screen, "top/a.bck:\n" + namedSummary("A") + "\r" + status + erased + "top/odd\\x1b[2J\\xff.bck:\n" +
                              namedSummary("ODD") +
                              "Totals: 3 files examined, 2 savesets found, 0 tape images, 0 archives, 0 errors\n");
  EXPECT_EQ(shown.status, 0);
  const Shown quiet = runOnTerminal(folder, {"-q", "-r", "--no-progress", "top"}, "C.UTF-8", "BCKINFO_PROGRESS=always");
  EXPECT_EQ(quiet.screen, report);
  const RunResult piped = runBckinfo(folder, {"-q", "-r", "top"}, {.environment = {"BCKINFO_PROGRESS=always"}});
  expectRun(piped, "top/a.bck:\n" + namedSummary("A") + "top/odd\x1b[2J\xff.bck:\n" + namedSummary("ODD") +
                       "Totals: 3 files examined, 2 savesets found, 0 tape images, 0 archives, 0 errors\n",
            "", 0);
}

// Long work on one operand (a check, a listing, a copy of a saveset or a
// tape image) shows how far it has read on standard error, a terminal:
// drawn over itself, erased before standard output goes on and at the end.
// Standard output gets what it gets without a terminal; into a pipe, or
// with --no-progress, there is no line. (BCKINFO_PROGRESS=always draws it
// for an operand of any size, from its first block.)
TEST(Terminal, LongWorkOnOneOperandShowsItsProgressOnlyOnATerminal) {
  SKIP_FOR_WINDOWS("a pseudo-terminal");
  ScratchFolder folder;
  const WholeSaveset built = wholeSaveset(reportsSaveset());
  folder.write("big.bck", built.bytes);
  const std::string size = std::to_string(built.bytes.size() / 1024) + ".0 KiB";
  // One line or more drawn over each other, then erased: only status lines.
  const std::regex lines("(\rRead [0-9.]+ [KMG]?i?B of " + size + " \\([0-9]+%\\), [0-9.]+ [KMG]?i?B/s(, [0-9]+ s left)? *)+\r +\r");
  const std::vector<std::vector<std::string>> rows = {
      {"--check", "big.bck"}, {"-l", "big.bck"}, {"-j", "-l", "--check", "big.bck"}, {"--repair", "out", "big.bck"}};
  for (const std::vector<std::string>& args : rows) {
    SCOPED_TRACE(args.front());
    std::filesystem::remove_all(folder.path + "/out");
    const RunResult piped = runBckinfo(folder, args, {.environment = {"BCKINFO_PROGRESS=always"}});
    ASSERT_EQ(piped.err, "");
    std::filesystem::remove_all(folder.path + "/out");
    const Shown alone = runOnTerminal(folder, args, "C.UTF-8", "BCKINFO_PROGRESS=always", "stdout");
    EXPECT_EQ(readFile(folder.path + "/stdout"), piped.out);
    EXPECT_TRUE(std::regex_match(alone.screen, lines)) << alone.screen;
    EXPECT_EQ(alone.status, piped.status);
    // Both streams on the terminal: the lines go, and what is left is
    // standard output as the pipe had it.
    std::filesystem::remove_all(folder.path + "/out");
    const Shown both = runOnTerminal(folder, args, "C.UTF-8", "BCKINFO_PROGRESS=always");
    EXPECT_NE(both.screen.find("\rRead "), std::string::npos);
    EXPECT_EQ(std::regex_replace(both.screen, lines, ""), piped.out) << both.screen;
    std::filesystem::remove_all(folder.path + "/out");
    std::vector<std::string> withoutProgress = args;
    withoutProgress.insert(withoutProgress.begin(), "--no-progress");
    const Shown quiet = runOnTerminal(folder, withoutProgress, "C.UTF-8", "BCKINFO_PROGRESS=always");
    EXPECT_EQ(quiet.screen, piped.out);
  }
}

}  // namespace
}  // namespace bckinfo::testing
