// Savesets and tape images inside archives and compressed streams, known
// by their content: each member reported as its file would be, under a
// name header that names it. A binary built without libarchive says it
// cannot read them.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>

#include "e2e_helpers.h"

namespace bckinfo::testing {
namespace {

// What is known by its first bytes for an archive or a compressed file
// fails the run, said to be unreadable by the build, in text and in JSON;
// the help then claims no archives. Bytes that only may begin one (bzip2's
// "BZh") are not a saveset, as without libarchive at all.
TEST(ContainersWithoutLibarchive, AreSaidToBeUnreadableByTheBuild) {
  if (!testingProgramWithoutContainers()) GTEST_SKIP() << "the binary under test reads containers";
  const ScratchFolder folder;
  ByteVector zip = {'P', 'K', 3, 4};
  zip.resize(300, 0);
  ByteVector gzip = {0x1f, 0x8b, 8};
  gzip.resize(300, 0);
  ByteVector bzip2 = {'B', 'Z', 'h'};
  bzip2.resize(300, 'x');
  folder.write("kit.zip", zip);
  folder.write("a.gz", gzip);
  folder.write("b.bz2", bzip2);
  folder.write("a.bck", namedSaveset("A.BCK"));
  const std::string cannot = ": this build cannot read archives\n";
  expectRun(runBckinfo(folder, {"-q", "kit.zip", "a.bck", "a.gz", "b.bz2"}), namedSummary("A.BCK"),
            "kit.zip" + cannot + "a.gz" + cannot + notRecognised("b.bz2"), 1);
  expectRun(runBckinfo(folder, {"-j", "kit.zip"}),
            R"({"file":"kit.zip","status":"unreadable","error":{"label":"kit.zip","message":"this build cannot read archives","errno":null}})"
            "\n",
            "", 1);
  const RunResult help = runBckinfo(folder, {"--help"});
  EXPECT_EQ(help.out.find("archive (zip"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("archives and compressed files are not read"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace bckinfo::testing

#ifdef BCKINFO_HAVE_ARCHIVE

#include <archive.h>

#include "archive_builder.h"
#include "tape_builder.h"

namespace bckinfo::testing {
namespace {

const ByteVector kSavesetA = namedSaveset("A.BCK");
const ByteVector kSavesetB = namedSaveset("B.BCK");
const std::string kA = namedSummary("A.BCK");
const std::string kB = namedSummary("B.BCK");
const ByteVector kText(ByteVector(300, 'x'));

ByteVector tapeOfA() {
  ByteVector five = kSavesetA;
  five.resize(5 * 2048, 0);
  return labelledTape("SITE1", {{"A.BCK", five}});
}

class Containers : public ::testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT_CONTAINERS(); }
};

struct Case {
  const char* what;
  ByteVector bytes;
  std::string out;  // without -q, after the banner
  std::string err;
  int status;
};

std::vector<Case> cases() {
  const std::vector<ArchiveMember> two{{"A.BCK", kSavesetA}, {"sub/B.BCK", kSavesetB}};
  const std::string both = "k: A.BCK:\n" + kA + "k: sub/B.BCK:\n" + kB;
  std::vector<Case> all;
  all.push_back({"zip, stored", archiveOf(ArchiveForm::ZipStored, two), both, "", 0});
  all.push_back({"zip, deflated", archiveOf(ArchiveForm::ZipDeflated, two), both, "", 0});
  all.push_back({"tar", archiveOf(ArchiveForm::Tar, two), both, "", 0});
  all.push_back({"tar.gz", archiveOf(ArchiveForm::TarGzip, two), both, "", 0});
  all.push_back({"tar.xz", archiveOf(ArchiveForm::TarXz, two), both, "", 0});
  all.push_back({"cpio", archiveOf(ArchiveForm::Cpio, two), both, "", 0});
  all.push_back({"ISO 9660", archiveOf(ArchiveForm::Iso9660, {{"A.BCK", kSavesetA}}), "k: A.BCK:\n" + kA, "", 0});
  // One file compressed is reported as the file itself.
  all.push_back({"a .gz of one saveset", compressedOf(Compression::Gzip, kSavesetA), kA, "", 0});
  all.push_back({"a .bz2 of one saveset", compressedOf(Compression::Bzip2, kSavesetA), kA, "", 0});
  all.push_back({"a .xz of one saveset", compressedOf(Compression::Xz, kSavesetA), kA, "", 0});
  all.push_back({"a .zst of one saveset", compressedOf(Compression::Zstd, kSavesetA), kA, "", 0});
  all.push_back({"a .gz of no saveset", compressedOf(Compression::Gzip, kText), "", notRecognised("k"), 0});
  {
    const ByteVector deep = archiveOf(ArchiveForm::ZipStored, {{"C.BCK", kSavesetA}});
    const ByteVector inner =
        archiveOf(ArchiveForm::ZipDeflated, {{"B.BCK", kSavesetB}, {"deep.zip", deep}, {"notes", kText}});
    all.push_back({"a zip with a member that is no saveset, and a zip in it",
                   archiveOf(ArchiveForm::ZipDeflated,
                             {{"A.BCK", kSavesetA}, {"README.TXT", kText}, {"inner.zip", inner}, {"empty", {}}}),
                   "k: A.BCK:\n" + kA + "k: inner.zip: B.BCK:\n" + kB + "k: inner.zip: deep.zip: C.BCK:\n" + kA,
                   "k: inner.zip: 1 member is neither a saveset nor a tape image\n"
                   "k: 2 members are neither savesets nor tape images\n",
                   0});
  }
  all.push_back({"a .gz of a saveset in a tar",
                 archiveOf(ArchiveForm::Tar, {{"A.BCK.gz", compressedOf(Compression::Gzip, kSavesetA)}}),
                 "k: A.BCK.gz:\n" + kA, "", 0});
  all.push_back({"a zip whose member is a tape image", archiveOf(ArchiveForm::ZipDeflated, {{"site1.tap", tapeOfA()}}),
                 "k: site1.tap, file 1 (A.BCK):\n" + kA, "", 0});
  {
    ByteVector cut = kSavesetA;
    cut.resize(cut.size() - 2);
    all.push_back({"a member cut short", archiveOf(ArchiveForm::ZipStored, {{"CUT.BCK", cut}, {"B.BCK", kSavesetB}}),
                   "k: CUT.BCK:\nk: B.BCK:\n" + kB, "k: CUT.BCK: bsa: unexpected end of file\n", 1});
  }
  {
    // Cut inside its second entry: the central directory at the end is
    // lost, and the entries are read one after another.
    ByteVector zip = archiveOf(ArchiveForm::ZipStored, {{"A.BCK", kSavesetA}, {"B.BCK", kSavesetB}});
    zip.resize(zip.size() * 3 / 4);
    all.push_back({"a zip cut short", zip, "k: A.BCK:\n" + kA + "k: B.BCK:\n",
                   "k: B.BCK: bbh: Input/output error\nk: B.BCK: Truncated ZIP file data\n"
                   "k: Truncated input file (needed 38 bytes, only 4 available)\n",
                   1});
  }
  // An empty zip is its end record alone, 22 bytes, not taken for an
  // archive: a short file that does not begin like a block header.
  all.push_back({"no members", archiveOf(ArchiveForm::ZipStored, {}), "", notRecognised("k"), 0});
  // One answer for what only begins like a zip: no fault and then a count
  // of what libarchive made of its bytes.
  {
    ByteVector zeros = {'P', 'K', 3, 4};
    zeros.resize(104, 0);
    all.push_back({"a zip's signature, then zeros", zeros, "", "k: not a readable zip\n", 1});
    ByteVector text = {'P', 'K', 3, 4};
    text.insert(text.end(), 20, 'x');
    all.push_back({"a zip's signature, then less than a header", text, "",
                   "k: not a readable zip: Truncated ZIP file header\n", 1});
  }
  // An encrypted member is named as such, not read: its data would fail as
  // if the disk had.
  all.push_back({"an encrypted member",
                 archiveOf(ArchiveForm::ZipEncrypted, {{"A.BCK", kSavesetA}}), "",
                 "k: A.BCK: encrypted member: not read\n", 1});
  {
    // Cut short before its first saveset was found: one answer too.
    ByteVector tgz = archiveOf(ArchiveForm::TarGzip, {{"README.TXT", kText}, {"A.BCK", kSavesetA}});
    tgz.resize(40);
    all.push_back({"a .tar.gz cut short in its first member", tgz, "",
                   "k: not a readable gzip: truncated gzip input\n", 1});
  }
  return all;
}

TEST_F(Containers, EveryMemberReportedAsItsFileWouldBe) {
  ScratchFolder folder;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    folder.write("k", c.bytes);
    expectRun(runBckinfo(folder, {"k"}), kBanner + c.out, c.err, c.status);
    // -q: the summaries alone; from a pipe the same, read in order.
    std::string quiet;
    for (std::size_t at = 0, end; at < c.out.size(); at = end + 1) {
      end = c.out.find('\n', at);
      const std::string line = c.out.substr(at, end - at);
      if (!line.starts_with("k:") && !line.starts_with("k, ")) quiet += line + "\n";
    }
    expectRun(runBckinfo(folder, {"-q", "k"}), quiet, c.err, c.status);
    std::string piped = c.err;  // the messages name the operand
    for (std::size_t at = 0; (at = piped.find("k: ", at)) != std::string::npos;) piped.replace(at, 1, "-");
    expectRun(runBckinfo(folder, {"-q", "--", "-"}, {.input = StandardInput::Pipe, .inputBytes = c.bytes}), quiet,
              piped, c.status);
    // Standard input a file opened part way into it: the archive begins there.
    ByteVector after(1000, 'j');
    after.insert(after.end(), c.bytes.begin(), c.bytes.end());
    expectRun(runBckinfo(folder, {"-q", "--", "-"},
                         {.input = StandardInput::File, .inputBytes = after, .inputOffset = 1000}),
              quiet, piped, c.status);
  }
}

TEST_F(Containers, VerboseReportsEveryMemberThatIsNoSaveset) {
  ScratchFolder folder;
  folder.write("k.zip", archiveOf(ArchiveForm::ZipStored, {{"README.TXT", kText}, {"A.BCK", kSavesetA}}));
  const RunResult run = runBckinfo(folder, {"-v", "k.zip"});
  EXPECT_TRUE(run.out.starts_with(kBanner + "k.zip: README.TXT:\n")) << run.out;
  EXPECT_NE(run.out.find("k.zip: A.BCK:\n"), std::string::npos);
  EXPECT_EQ(run.err, notRecognised("k.zip: README.TXT"));
  EXPECT_EQ(run.status, 0);
}

// -l and --check read a member's blocks through, as they read its file's:
// the same listing and verdicts from the archive, and from it in a pipe.
TEST_F(Containers, ListAndCheckWalkEveryMemberAsItsFile) {
  ScratchFolder folder;
  const ByteVector whole = wholeSaveset(reportsSaveset()).bytes;
  const ByteVector damaged = damagedReportsSaveset();
  folder.write("whole.bck", whole);
  folder.write("damaged.bck", damaged);
  const ByteVector zip = archiveOf(ArchiveForm::ZipDeflated, {{"whole.bck", whole}, {"damaged.bck", damaged}});
  folder.write("k.zip", zip);
  const RunResult files = runBckinfo(folder, {"-q", "-l", "--check", "whole.bck", "damaged.bck"});
  ASSERT_EQ(files.status, 1) << files.out;  // the damaged copy
  expectRun(runBckinfo(folder, {"-q", "-l", "--check", "k.zip"}), files.out, files.err, 1);
  expectRun(runBckinfo(folder, {"-q", "-l", "--check", "-"}, {.input = StandardInput::Pipe, .inputBytes = zip}),
            files.out, files.err, 1);
  folder.write("whole.bck.gz", compressedOf(Compression::Gzip, whole));
  expectRun(runBckinfo(folder, {"-q", "--check", "whole.bck.gz"}), runBckinfo(folder, {"-q", "--check", "whole.bck"}).out,
            "", 0);
}

// A lost block, bytes after the saveset and a cut inside a block get in an
// archive the verdict their files get.
TEST_F(Containers, DamagedMembersGetTheirFilesVerdicts) {
  ScratchFolder folder;
  const ByteVector whole = wholeSaveset(reportsSaveset()).bytes;
  const std::size_t block = reportsSaveset().blockSize;
  ByteVector lost(whole.begin(), whole.begin() + static_cast<long>(block));
  lost.insert(lost.end(), whole.begin() + static_cast<long>(2 * block), whole.end());
  ByteVector trailing = whole;
  trailing.push_back('\n');
  ByteVector cut(whole.begin(), whole.begin() + static_cast<long>(2 * block + 1000));
  const std::vector<ArchiveMember> members{{"lost.bck", lost}, {"trailing.bck", trailing}, {"cut.bck", cut}};
  std::vector<std::string> args{"-q", "-l", "--check"};
  for (const ArchiveMember& m : members) args.push_back(folder.write(m.name, m.bytes));
  const RunResult files = runBckinfo(folder, args);
  ASSERT_EQ(files.status, 1) << files.out;
  ASSERT_NE(files.out.find("missing"), std::string::npos) << files.out;
  for (ArchiveForm form : {ArchiveForm::ZipDeflated, ArchiveForm::TarGzip}) {
    folder.write("k.arc", archiveOf(form, members));
    expectRun(runBckinfo(folder, {"-q", "-l", "--check", "k.arc"}), files.out, "", 1);
  }
}

// With --check, an archive fails only when it holds no saveset: its
// members that are none are its other files, with -v as without.
TEST_F(Containers, AnArchiveWithNoSavesetFailsTheCheck) {
  ScratchFolder folder;
  const std::string verdict = "Check:             no saveset, nothing verified\n";
  const ByteVector whole = wholeSaveset(reportsSaveset()).bytes;
  folder.write("kit.zip", archiveOf(ArchiveForm::ZipStored, {{"README.TXT", kText}, {"A.BCK", whole}}));
  folder.write("docs.zip", archiveOf(ArchiveForm::ZipStored, {{"README.TXT", kText}, {"NOTES.TXT", kText}}));
  folder.write("notes.gz", compressedOf(Compression::Gzip, kText));
  const RunResult kit = runBckinfo(folder, {"-q", "--check", "kit.zip"});
  EXPECT_TRUE(kit.out.ends_with("every block CRC and header checksum verified\n")) << kit.out;
  EXPECT_EQ(kit.err, "kit.zip: 1 member is neither a saveset nor a tape image\n");
  EXPECT_EQ(kit.status, 0);
  EXPECT_EQ(runBckinfo(folder, {"-q", "-v", "--check", "kit.zip"}).status, 0);
  const std::string others = "docs.zip: 2 members are neither savesets nor tape images\n";
  expectRun(runBckinfo(folder, {"-q", "docs.zip"}), "", others, 0);
  expectRun(runBckinfo(folder, {"-q", "--check", "docs.zip"}), verdict, others, 1);
  expectRun(runBckinfo(folder, {"-j", "--check", "docs.zip"}),
            R"j({"file":"docs.zip","container":"zip","status":"not_saveset","error":{"label":"docs.zip","message":"2 members are neither savesets nor tape images","errno":null},"other_members":2,"check":{"verdict":"no_saveset"}})j"
            "\n",
            "", 1);
  expectRun(runBckinfo(folder, {"-q", "--check", "notes.gz"}), verdict,
            notRecognised("notes.gz") + "notes.gz: compressed file holds no saveset\n", 1);
}

TEST_F(Containers, JsonNamesTheContainerAndTheMember) {
  ScratchFolder folder;
  const ByteVector inner = archiveOf(ArchiveForm::ZipStored, {{"B.BCK", kSavesetB}});
  folder.write("k.zip", archiveOf(ArchiveForm::ZipDeflated, {{"A.BCK", kSavesetA},
                                                            {"README.TXT", kText},
                                                            {"inner.zip", inner},
                                                            {"A.BCK.gz", compressedOf(Compression::Gzip, kSavesetA)}}));
  const RunResult run = runBckinfo(folder, {"-j", "k.zip"});
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(run.out.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_TRUE(lines[0].starts_with(R"({"file":"k.zip","container":"zip","member":"A.BCK","status":"ok","block":)"));
  EXPECT_TRUE(lines[1].starts_with(
      R"({"file":"k.zip","container":"zip","member":"inner.zip","nested_member":"B.BCK","status":"ok","block":)"));
  EXPECT_TRUE(lines[2].starts_with(R"({"file":"k.zip","container":"zip","member":"A.BCK.gz","status":"ok","block":)"));
  EXPECT_EQ(lines[3], R"({"file":"k.zip","container":"zip","status":"not_saveset","error":{"label":"k.zip",)"
                      R"("message":"1 member is neither a saveset nor a tape image","errno":null},"other_members":1})");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

// Each of these has one object, with the message the text report writes.
TEST_F(Containers, JsonGivesOneAnswerForWhatCannotBeRead) {
  ScratchFolder folder;
  ByteVector notZip = {'P', 'K', 3, 4};
  notZip.resize(104, 0);
  folder.write("not.zip", notZip);
  folder.write("enc.zip", archiveOf(ArchiveForm::ZipEncrypted, {{"A.BCK", kSavesetA}}));
  expectRun(runBckinfo(folder, {"-j", "not.zip", "enc.zip"}),
            R"({"file":"not.zip","container":"zip","status":"unreadable","error":{"label":"not.zip",)"
            R"("message":"not a readable zip","errno":null}})"
            "\n"
            R"({"file":"enc.zip","container":"zip","member":"A.BCK","status":"unreadable","error":)"
            R"({"label":"enc.zip: A.BCK","message":"encrypted member: not read","errno":null}})"
            "\n",
            "", 1);
}

// Where libarchive is loaded when the first archive is met, one that cannot
// be loaded is an error for that operand, in the loader's words; the next
// operand tries again. Here the library found first is no library, until
// the run waits on a FIFO between two operands.
TEST_F(Containers, ALibraryThatCannotBeLoadedIsAnErrorAndTriedAgain) {
  SKIP_FOR_WINDOWS("a FIFO and a loader path");
  ScratchFolder folder;
  const std::string lib = folder.path + "/lib";
  mkdir(lib.c_str(), 0700);
  // Each written anew, never through a link.
  const auto put = [&](const char* name, const ByteVector& bytes) {
    std::remove((lib + name).c_str());
    folder.writeAt(lib + name, bytes);
  };
  const ByteVector noLibrary(64, 'x');
  put("/libarchive.so", noLibrary);
  Dl_info real{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&archive_read_new), &real), 0);
  const std::string library = readFile(real.dli_fname);
  folder.write("a.gz", compressedOf(Compression::Gzip, kSavesetA));
  folder.write("b.bck", kSavesetB);
  const std::string fifo = folder.path + "/fifo";
  mkfifo(fifo.c_str(), 0600);
  const std::vector<std::string> loader{"LD_LIBRARY_PATH=" + lib};
  put("/libarchive.so.13", noLibrary);
  const RunResult first = runBckinfo(folder, {"-q", "a.gz"}, {.environment = loader});
  if (first.out == kA) GTEST_SKIP() << "the binary under test has libarchive linked in";
  const std::string failed = "a.gz: gzip not read: libarchive cannot be loaded (" + lib +
                             "/libarchive.so.13: invalid ELF header)\n";
  expectRun(first, "", failed, 1);
  expectRun(runBckinfo(folder, {"-j", "a.gz"}, {.environment = loader}),
            R"({"file":"a.gz","container":"gzip","status":"unreadable","error":{"label":"a.gz","message":")" +
                failed.substr(6, failed.size() - 7) + R"(","errno":null}})" "\n",
            "", 1);
  // Read ahead too: the operands after the FIFO wait for the run to pass it.
  std::vector<std::string> args{"-q"};
  for (int i = 0; i < 20; ++i) args.insert(args.end(), {"b.bck", "a.gz"});
  args.insert(args.end(), {"fifo", "a.gz", "b.bck"});
  std::string failedOnes;
  for (int i = 0; i < 20; ++i) failedOnes += failed;
  for (const char* setting : {"BCKINFO_READ_AHEAD=0", "BCKINFO_READ_AHEAD=always"}) {
    SCOPED_TRACE(setting);
    put("/libarchive.so.13", noLibrary);
    std::vector<std::string> environment = loader;
    environment.push_back(setting);
    const RunResult run = runBckinfo(folder, args, {.environment = environment, .whileRunning = [&] {
      // Once the run has passed the operands before the FIFO, and opens it.
      int writer = -1;
      for (int wait = 0; writer < 0 && wait < 2000; ++wait) {
        writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer < 0) usleep(5000);
      }
      ASSERT_GE(writer, 0) << "the run never opened the FIFO";
      put("/libarchive.so.13", ByteVector(library.begin(), library.end()));
      EXPECT_EQ(write(writer, kSavesetA.data(), kSavesetA.size()), static_cast<ssize_t>(kSavesetA.size()));
      close(writer);
    }});
    std::string out;
    for (int i = 0; i < 20; ++i) out += kB;
    expectRun(run, out + kA + kA + kB, failedOnes, 1);
  }
}

// Under a limit on the address space, the threads that read ahead take
// memory that libarchive would need: every answer is still the one the run
// gives reading one operand at a time.
TEST_F(Containers, ReadAheadGivesTheSameAnswersUnderALowAddressSpaceLimit) {
#if defined(BCKINFO_SANITIZED)
  GTEST_SKIP() << "a sanitizer needs far more address space";
#endif
  if (std::getenv("BCKINFO_TEST_RUNNER") != nullptr) GTEST_SKIP() << "an emulator needs far more address space";
  ScratchFolder folder;
  folder.write("a.bck", kSavesetA);
  folder.write("a.gz", compressedOf(Compression::Gzip, kSavesetA));
  folder.write("a.bz2", compressedOf(Compression::Bzip2, kSavesetA));
  folder.write("a.xz", compressedOf(Compression::Xz, kSavesetA));
  folder.write("k.zip", archiveOf(ArchiveForm::ZipDeflated, {{"A.BCK", kSavesetA}, {"B.BCK", kSavesetB}}));
  std::vector<std::string> args{"-j"};
  for (int i = 0; i < 240; ++i) args.push_back("a.bck");
  for (int i = 0; i < 8; ++i) args.insert(args.end(), {"a.gz", "a.bz2", "a.xz", "k.zip"});
  for (int i = 0; i < 40; ++i) args.push_back("a.bck");
  const RunResult alone = runBckinfo(folder, args, {.environment = {"BCKINFO_READ_AHEAD=0"}});
  ASSERT_EQ(alone.status, 0) << alone.err;
  for (long kib : {100000, 150000, 300000}) {
    SCOPED_TRACE(std::to_string(kib) + " KiB of address space");
    const RunResult limitedAlone =
        runBckinfo(folder, args, {.environment = {"BCKINFO_READ_AHEAD=0"}, .addressSpaceLimit = kib << 10});
    if (limitedAlone.status != 0) continue;  // too little even for the run alone
    expectRun(limitedAlone, alone);
    expectRun(runBckinfo(folder, args, {.addressSpaceLimit = kib << 10}), alone);
  }
}

TEST_F(Containers, ArchiveCutShortIsReportedWithWhatWasFound) {
  ScratchFolder folder;
  ByteVector noise(200000);
  std::uint32_t state = 1;
  for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  ByteVector tarGz = archiveOf(ArchiveForm::TarGzip, {{"A.BCK", kSavesetA}, {"NOISE", noise}, {"B.BCK", kSavesetB}});
  tarGz.resize(tarGz.size() / 2);
  folder.write("k.tgz", tarGz);
  const RunResult run = runBckinfo(folder, {"-q", "k.tgz"});
  EXPECT_EQ(run.out, kA);
  EXPECT_EQ(run.err,
            "k.tgz: Truncated input file (needed 200192 bytes, only 0 available)\n"
            "k.tgz: 1 member is neither a saveset nor a tape image\n");
  EXPECT_EQ(run.status, 1);
}

// Archives written by Debian's zip and GNU tar, and the builder's checked
// by unzip and tar: the names listed are the names reported.
TEST_F(Containers, OutsideToolsWriteAndListTheSameArchives) {
  ScratchFolder folder;
  folder.write("A.BCK", kSavesetA);
  folder.write("B.BCK", kSavesetB);
  folder.write("built.zip", archiveOf(ArchiveForm::ZipDeflated, {{"A.BCK", kSavesetA}, {"B.BCK", kSavesetB}}));
  folder.write("built.tar", archiveOf(ArchiveForm::Tar, {{"A.BCK", kSavesetA}, {"B.BCK", kSavesetB}}));
  const std::string in = "cd '" + folder.path + "' && ";
  ASSERT_EQ(std::system((in + "zip -q debian.zip A.BCK B.BCK && tar czf gnu.tar.gz A.BCK B.BCK").c_str()), 0);
  ASSERT_EQ(std::system((in + "unzip -l built.zip | grep -q ' A.BCK$' && unzip -l built.zip | grep -q ' B.BCK$'"
                               " && tar tf built.tar | grep -qx B.BCK").c_str()),
            0);
  for (const char* name : {"debian.zip", "gnu.tar.gz", "built.zip", "built.tar"}) {
    SCOPED_TRACE(name);
    const std::string n = name;
    expectRun(runBckinfo(folder, {name}), kBanner + n + ": A.BCK:\n" + kA + n + ": B.BCK:\n" + kB, "", 0);
  }
}

// A name stored as UTF-8 (marked so, as Python's zipfile writes it) comes
// out as stored, whatever the locale; a name in no declared character set
// (as Debian's zip writes it) comes out as its bytes.
TEST_F(Containers, NamesStoredAsUtf8ComeOutAsStored) {
  ScratchFolder folder;
  folder.write("A.BCK", kSavesetA);
  const std::string dir = "\xc3\x9c" "bung";  // U+00DC
  const std::string name = dir + "/A.BCK";
  const std::string in = "cd '" + folder.path + "' && ";
  ASSERT_EQ(std::system((in + "python3 -c 'import zipfile\n"
                               "with zipfile.ZipFile(\"utf8.zip\", \"w\") as z: z.write(\"A.BCK\", \"\\u00dcbung/A.BCK\")'"
                               " && mkdir '" + dir + "' && cp A.BCK '" + name + "' && LC_ALL=C zip -q raw.zip '" + name + "'")
                            .c_str()),
            0);
  for (const char* zip : {"utf8.zip", "raw.zip"}) {
    SCOPED_TRACE(zip);
    const std::string z = zip;
    expectRun(runBckinfo(folder, {zip}), kBanner + z + ": " + name + ":\n" + kA, "", 0);
    expectRun(runBckinfo(folder, {"-q", zip}, {.environment = {"LC_ALL=C.UTF-8"}}), kA, "", 0);
    const RunResult json = runBckinfo(folder, {"-j", zip});
    EXPECT_NE(json.out.find(R"("member":")" + name + R"(",)"), std::string::npos) << json.out;
  }
}

// A member that decompresses to far more than it takes: only what the
// summary needs is decompressed, and memory stays small.
TEST_F(Containers, CompressionBombCostsOnlyWhatTheReportNeeds) {
  ScratchFolder folder;
  ByteVector gz;
  {
    // Not zeros: a stream of zeros is an empty tar archive. Freed before
    // the runs, so that the forked test does not count as their memory.
    const ByteVector same(std::size_t{256} << 20, 'x');
    folder.write("bomb.zip", archiveOf(ArchiveForm::ZipDeflated, {{"same", same}, {"A.BCK", kSavesetA}}));
    gz = compressedOf(Compression::Gzip, same);
  }
  const RunResult zip = runBckinfo(folder, {"-q", "bomb.zip"});
  expectRun(zip, kA, "bomb.zip: 1 member is neither a saveset nor a tape image\n", 0);
  EXPECT_LT(zip.peakKiB, 64 * 1024);
  const RunResult piped = runBckinfo(folder, {"-q", "--", "-"}, {.input = StandardInput::Pipe, .inputBytes = gz});
  expectRun(piped, "", notRecognised("-"), 0);
  EXPECT_LT(piped.peakKiB, 64 * 1024);
}

}  // namespace
}  // namespace bckinfo::testing

#endif
