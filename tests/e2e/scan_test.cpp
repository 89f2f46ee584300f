// -r: trees walked, and only what holds a saveset shown, under its path,
// in the order LC_ALL=C sort gives the paths, the same from the pool that
// reads ahead and from the run alone.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "e2e_helpers.h"
#include "tape_builder.h"
#ifdef BCKINFO_HAVE_ARCHIVE
#include "archive_builder.h"
#endif

namespace bckinfo::testing {
namespace {

// Runs the program with -r on directory trees made for the purpose and compares standard output,
// the error stream and the exit status with text worked out beforehand. Tree makes files, links,
// FIFOs and sockets in a scratch folder; shownFile and totals put the expected text together;
// scanEveryWay repeats a run under different read-ahead settings and hands back the first result.
// The first test goes through a table whose rows each fill a fresh Tree before the program starts.
// The other two cover a directory closed by its permissions and ten thousand files at once.
ByteVector text(const std::string& s) { return ByteVector(s.begin(), s.end()); }

// A tree in a scratch folder, built by path.
struct Tree {
  // The body of ~Tree runs before this member is destroyed, so the path is still there for rm to
  // use.
  ScratchFolder folder;
  // rm removes what lies deeper than a path can name, too.
  ~Tree() { (void)std::system(("rm -rf '" + folder.path + "'").c_str()); }
  std::string at(const std::string& path) const { return folder.path + "/" + path; }
  // Makes each prefix in turn: for top/a/b that is top, top/a, then top/a/b. The result of mkdir
  // is ignored, so a prefix that exists already is no failure, and several files may share their
  // parents.
  void directory(const std::string& path) const {
    std::string so_far;
    for (std::size_t from = 0; from <= path.size();) {
      const std::size_t slash = std::min(path.find('/', from), path.size());
      so_far = path.substr(0, slash);
      ::mkdir(at(so_far).c_str(), 0755);
      from = slash + 1;
    }
  }
  void file(const std::string& path, const ByteVector& bytes) const {
    if (const std::size_t slash = path.rfind('/'); slash != std::string::npos) directory(path.substr(0, slash));
    ScratchFolder::writeAt(at(path), bytes);
  }
  // Directories nested deeper than a path from the folder can name, made
  // a step at a time.
  void deepDirectory(const std::string& path) const {
    // Each step passes the system one component relative to an open directory, so the length limit
    // on a whole path does not apply to the nested part.
    int at = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY);
    for (std::size_t from = 0; from < path.size() && at >= 0;) {
      const std::size_t slash = std::min(path.find('/', from), path.size());
      const std::string part = path.substr(from, slash - from);
      ::mkdirat(at, part.c_str(), 0755);
      // If the step fails, next is -1: the old descriptor is closed all the same, the loop ends,
      // and the assertion after it reports the failure.
      const int next = ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY);
      ::close(at);
      at = next;
      from = slash + 1;
    }
    ASSERT_GE(at, 0);
    ::close(at);
  }
  // The target is stored as written and resolved from the directory of the link, so ../outside.bck
  // in top means the file beside top.
  void link(const std::string& path, const std::string& target) const {
    ASSERT_EQ(::symlink(target.c_str(), at(path).c_str()), 0);
  }
  void fifo(const std::string& path) const { ASSERT_EQ(::mkfifo(at(path).c_str(), 0644), 0); }
  void socket(const std::string& path) const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = at(path);
    // address starts zeroed, and a name strictly shorter than sun_path leaves at least one zero
    // byte to end it.
    ASSERT_LT(name.size(), sizeof address.sun_path);
    std::copy(name.begin(), name.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
};

// What -q -r shows of a saveset file named NAME inside.
std::string shownFile(const std::string& path, const std::string& name) {
  return path + ":\n" + namedSummary(name);
}

std::string totals(const std::string& counts) { return "Totals: " + counts + "\n"; }

// Runs args on the tree with the pool of its own size, with the run alone,
// and with the pool however few the files: the same each time.
RunResult scanEveryWay(const Tree& tree, const std::vector<std::string>& args) {
  const RunResult pooled = runBckinfo(tree.folder, args);
  for (const char* setting : {"0", "always", "3"}) {
    SCOPED_TRACE(std::string("BCKINFO_READ_AHEAD=") + setting);
    expectRun(runBckinfo(tree.folder, args, {.environment = {std::string("BCKINFO_READ_AHEAD=") + setting}}), pooled);
  }
  return pooled;
}

// build fills the tree, args run on it, and the rest is what must come out. The --check and -j
// rows leave out empty because the loop checks their output piece by piece.
struct Row {
  const char* name;
  std::function<void(const Tree&)> build;
  std::vector<std::string> args;
  std::string out;
  std::string err;
  int status;
  bool needsContainers = false;
  bool posixOnly = false;  // links, FIFOs, sockets, paths too deep, bytes a Windows name cannot hold
};

TEST(Scan, TreesShowWhatHoldsASavesetInPathOrder) {
  const ByteVector tape = labelledTape("VOL1", {{"ONTAPE.BCK", namedSaveset("ONTAPE")}, {"OTHER.BCK", namedSaveset("OTHER")}});
  // Paths deeper than a path may be: the directory where they first are
  // cannot be listed, and the walk goes on past it.
  const std::string part(200, 'd');
  // Each turn adds a slash and 200 letters: from 8 characters, 20 turns reach 4028 and the 21st
  // reaches 4229.
  std::string deep = "top/deep";
  while (deep.size() < 4200) deep += "/" + part;
  // Stops at the first length of 4096 or more. That is 4229 here too, so the error line must name
  // the deepest directory, while its parent, at 4028, can still be listed.
  std::string tooLong = "top/deep";
  while (tooLong.size() < 4096) tooLong += "/" + part;
  const std::vector<Row> rows = {
      {"nested directories, a saveset without an extension, names sorted as paths",
       [](const Tree& t) {
         t.file("top/a/b/c/SAVE", namedSaveset("SAVE"));
         t.file("top/a/notes.txt", text("notes\n"));
         t.file("top/a.txt", namedSaveset("ADOT"));  // '.' sorts before '/'
         // In bytes '-' is 0x2D, '.' 0x2E and '/' 0x2F, so a-b comes before a.txt, and a.txt
         // before what lies under a. Sorting the bare entry names of top would put a ahead of
         // both.
         t.file("top/a-b", namedSaveset("ADASH"));
         t.file("top/B.A", namedSaveset("UPPER"));
         t.file("top/empty", {});
         t.file("top/short", text("abc"));
       },
       {"-q", "-r", "top"},
       shownFile("top/B.A", "UPPER") + shownFile("top/a-b", "ADASH") + shownFile("top/a.txt", "ADOT") +
           shownFile("top/a/b/c/SAVE", "SAVE") +
           totals("7 files examined, 4 savesets found, 0 tape images, 0 archives, 0 errors"),
       "", 0},
      {"savesets on a tape image; the banner without -q",
       [&](const Tree& t) {
         t.file("top/tapes/site.tap", tape);
         t.file("top/tapes/README", text("tapes\n"));
       },
       {"-r", "top"},
       kBanner + "top/tapes/site.tap, file 1 (ONTAPE.BCK):\n" + namedSummary("ONTAPE") +
           "top/tapes/site.tap, file 2 (OTHER.BCK):\n" + namedSummary("OTHER") +
           totals("2 files examined, 2 savesets found, 1 tape image, 0 archives, 0 errors"),
       "", 0},
#ifdef BCKINFO_HAVE_ARCHIVE
      {"savesets inside a zip; a zip of none passed over",
       [](const Tree& t) {
         t.file("top/box.zip", archiveOf(ArchiveForm::ZipDeflated,
                                         {{"IN.BCK", namedSaveset("INZIP")}, {"notes", text("notes\n")}}));
         // Counts as a file examined but not as an archive, and its member draws no message: the
         // totals say 1 archive for two zips.
         t.file("top/docs.zip", archiveOf(ArchiveForm::ZipStored, {{"notes", text("notes\n")}}));
       },
       {"-q", "-r", "top"},
       "top/box.zip: IN.BCK:\n" + namedSummary("INZIP") +
           totals("2 files examined, 1 saveset found, 0 tape images, 1 archive, 0 errors"),
       "top/box.zip: 1 member is neither a saveset nor a tape image\n", 0, true},
#endif
      {"links, a loop, a FIFO and a socket in the tree passed over; a link given is followed",
       [](const Tree& t) {
         // Beside top, so the tree reaches it only through a link; a total of 1 file examined
         // shows that neither link was taken.
         t.file("outside.bck", namedSaveset("OUTSIDE"));
         t.file("top/x.bck", namedSaveset("X"));
         t.link("top/loop", "..");
         t.link("top/out.bck", "../outside.bck");
         t.fifo("top/fifo");
         t.socket("top/sock");
         t.link("given", "top");
       },
       {"-q", "-r", "given"},
       shownFile("given/x.bck", "X") + totals("1 file examined, 1 saveset found, 0 tape images, 0 archives, 0 errors"),
       "", 0, false, true},
      {"a directory that cannot be listed is named, and the walk goes on",
       [&](const Tree& t) {
         t.deepDirectory(deep);
         t.file("top/zz.bck", namedSaveset("AFTER"));
         // 'd' sorts before 'f', so the deep directories come ahead of this file in path order,
         // and finding both savesets shows that the walk recovered.
         t.file("top/deep/first.bck", namedSaveset("BEFORE"));
       },
       {"-q", "-r", "top"},
       shownFile("top/deep/first.bck", "BEFORE") + shownFile("top/zz.bck", "AFTER") +
           totals("2 files examined, 2 savesets found, 0 tape images, 0 archives, 1 error"),
       tooLong + ": File name too long\n", 1, false, true},
      {"names with control bytes and invalid UTF-8 go into a pipe as they are",
       [](const Tree& t) { t.file("top/e\x1b[1m\xff.bck", namedSaveset("ODD")); },
       {"-q", "-r", "top"},
       shownFile("top/e\x1b[1m\xff.bck", "ODD") +
           totals("1 file examined, 1 saveset found, 0 tape images, 0 archives, 0 errors"),
       "", 0, false, true},
      {"--check: a damaged saveset fails the run, a file of no saveset does not",
       [](const Tree& t) {
         // Still a saveset in the totals, listed as damaged, and enough to make the status 1.
         t.file("top/bad.bck", damagedReportsSaveset());
         t.file("top/good.bck", wholeSaveset(reportsSaveset()).bytes);
         t.file("top/text", text("text\n"));
       },
       {"-q", "-r", "--check", "top"},
       "", "", 1},  // out compared below
      {"-j: one object a saveset, no totals; a file operand keeps its report",
       [](const Tree& t) {
         t.file("top/x.bck", namedSaveset("X"));
         t.file("top/text", text("text\n"));
         // Named as an operand, so it gets a not_saveset object; top/text, found by the walk, gets
         // none.
         t.file("plain", text("plain\n"));
       },
       {"-j", "-r", "top", "plain"},
       "", "", 0},  // out compared below
      {"without -r a directory stays an error",
       [](const Tree& t) { t.file("top/x.bck", namedSaveset("X")); },
       {"-q", "top"},
       "", "top: Is a directory\n", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.needsContainers && testingProgramWithoutContainers()) continue;
    if (row.posixOnly && testingWindowsProgram()) continue;
    Tree tree;
    row.build(tree);
    // An ASSERT inside a Tree helper returns from that helper alone; without this check the
    // program would run on a half-built tree.
    if (::testing::Test::HasFatalFailure()) return;
    // Branches are picked by the row's name: --c here, -j next. A new row whose name starts in one
    // of these ways has its out, err and status left unread.
    if (row.name[0] == '-' && row.name[2] == 'c') {  // --check
      const RunResult r = scanEveryWay(tree, row.args);
      EXPECT_TRUE(r.out.starts_with("top/bad.bck:\nSave set:          REPORTS.BCK\n")) << r.out;
      EXPECT_NE(r.out.find("\ntop/good.bck:\nSave set:          REPORTS.BCK\n"), std::string::npos) << r.out;
      EXPECT_TRUE(r.out.ends_with(
          totals("3 files examined, 2 savesets found (1 damaged, 0 cut), 0 tape images, 0 archives, 0 errors")))
          << r.out;
      EXPECT_EQ(r.out.find("top/text"), std::string::npos);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 1);
    } else if (row.name[0] == '-' && row.name[1] == 'j') {
      const RunResult r = scanEveryWay(tree, row.args);
      EXPECT_TRUE(r.out.starts_with(R"({"file":"top/x.bck","status":"ok",)")) << r.out;
      EXPECT_NE(r.out.find("\n{\"file\":\"plain\",\"status\":\"not_saveset\""), std::string::npos) << r.out;
      // One line for top/x.bck and one for plain, so neither top/text nor the totals added a
      // third.
      EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    } else {
      expectRun(scanEveryWay(tree, row.args), row.out, row.err, row.status);
    }
  }
}

TEST(Scan, AnUnreadableDirectoryIsNamedAndTheWalkGoesOn) {
  SKIP_FOR_WINDOWS("permissions of the POSIX kind");
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any directory: the one too deep to name stands for it";
  Tree tree;
  tree.file("top/closed/x.bck", namedSaveset("X"));
  tree.file("top/open.bck", namedSaveset("OPEN"));
  // Closed once the file is inside, and opened again at the end so that rm can empty it. x.bck is
  // not counted: the totals say 1 file.
  ASSERT_EQ(::chmod(tree.at("top/closed").c_str(), 0), 0);
  expectRun(scanEveryWay(tree, {"-q", "-r", "top"}),
            shownFile("top/open.bck", "OPEN") +
                totals("1 file examined, 1 saveset found, 0 tape images, 0 archives, 1 error"),
            "top/closed: Permission denied\n", 1);
  ::chmod(tree.at("top/closed").c_str(), 0755);
}

// Enough files that the walk hands them out in several batches, savesets
// among them: every saveset, in the order of its path.
TEST(Scan, ManyFilesInOrderAcrossBatches) {
  SKIP_FOR_WINDOWS("a tree of thousands of files made for each run");
  Tree tree;
  std::vector<std::string> savesets;
  for (int d = 0; d < 20; ++d) {
    for (int f = 0; f < 500; ++f) {
      const std::string path = "top/d" + std::to_string(d) + "/f" + std::to_string(f);
      // Files are numbered 0 to 9999 and the multiples of 331 become savesets, 31 of them. They
      // fall at uneven places in the directories: 331 is d0/f331, 662 is d1/f162.
      if ((d * 500 + f) % 331 == 0) {
        tree.file(path, namedSaveset("S"));
        savesets.push_back(path);
      } else {
        tree.file(path, {});
      }
    }
  }
  // Byte order, not number order: d10 comes before d2, and d1/ before d10/ since '/' is below '0'.
  std::sort(savesets.begin(), savesets.end());
  std::string expected;
  for (const std::string& path : savesets) expected += shownFile(path, "S");
  expected += totals("10000 files examined, " + std::to_string(savesets.size()) +
                     " savesets found, 0 tape images, 0 archives, 0 errors");
  expectRun(scanEveryWay(tree, {"-q", "-r", "top"}), expected, "", 0);
}

}  // namespace
}  // namespace bckinfo::testing
