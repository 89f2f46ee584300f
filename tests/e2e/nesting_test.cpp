// Savesets inside archives inside archives, on tape images inside them and
// damaged by a transfer inside them: each reported in every mode as the
// same bytes at the top level are, named outermost first, through a file
// and through a pipe; archives are opened four deep, and a compression
// bomb at depth costs only what the report needs.
#ifdef BCKINFO_HAVE_ARCHIVE

#include <functional>
#include <sstream>

#include "archive_builder.h"
#include "e2e_helpers.h"
#include "tape_builder.h"
#include "transfers.h"

namespace bckinfo::testing {
namespace {

class Nesting : public ::testing::Test {
 protected:
  void SetUp() override { SKIP_WITHOUT_CONTAINERS(); }
};

// Each line's operand name, in a message or a JSON object, followed by
// where in it the bytes lie: what the report of the bytes at the top
// level becomes for the same bytes inside the operand.
std::string placedInside(const std::string& report, const std::string& operand, const std::string& path,
                         const std::string& keys) {
  std::istringstream lines(report);
  std::string placed;
  for (std::string line; std::getline(lines, line);) {
    const std::string file = R"({"file":")" + operand + R"(",)";
    if (line.starts_with(file)) {
      line = file + keys + line.substr(file.size());
    } else if (!path.empty() && line.starts_with(operand + ": ")) {
      line = operand + ": " + path + line.substr(operand.size());
    }
    if (!path.empty()) {
      const std::string label = R"("label":")" + operand + R"(")";
      for (std::size_t at = line.find(label); at != std::string::npos; at = line.find(label, at + 1)) {
        line.insert(at + label.size() - 1, ": " + path);
      }
    }
    placed += line + "\n";
  }
  return placed;
}

struct Nested {
  const char* what;
  ByteVector inner;   // what the same report is made of at the top level
  ByteVector outer;   // the operand that holds it
  std::string path;   // the members that hold it, as the text names them
  std::string keys;   // the JSON members that say where it lies, each with its comma
};

std::vector<Nested> nestings() {
  const ByteVector moved = movedSaveset({});
  const ByteVector tape = labelledTape("SITE1", {{"MOVED.BCK", moved, 8192}, {"AGAIN.BCK", moved, 8192}});
  const ByteVector damaged = lfToCrLf(moved);
  std::vector<Nested> all;
  all.push_back({"a saveset on a tape image inside a .tar.gz", tape,
                 archiveOf(ArchiveForm::TarGzip, {{"site1.tap", tape}}), "site1.tap",
                 R"("container":"gzip","member":"site1.tap",)"});
  all.push_back({"a tape image compressed", tape, compressedOf(Compression::Gzip, tape), "", R"("container":"gzip",)"});
  all.push_back({"an LF -> CR LF damaged saveset inside a zip", damaged,
                 archiveOf(ArchiveForm::ZipDeflated, {{"MOVED.BCK", damaged}}), "MOVED.BCK",
                 R"("container":"zip","member":"MOVED.BCK",)"});
  all.push_back({"a zip inside a gzip file", moved,
                 compressedOf(Compression::Gzip, archiveOf(ArchiveForm::ZipDeflated, {{"MOVED.BCK", moved}})),
                 "MOVED.BCK", R"("container":"gzip","member":"MOVED.BCK",)"});
  all.push_back({"a zip inside a bzip2 file inside a zip", moved,
                 archiveOf(ArchiveForm::ZipStored,
                           {{"kit.zip.bz2", compressedOf(Compression::Bzip2,
                                                         archiveOf(ArchiveForm::ZipDeflated, {{"MOVED.BCK", moved}}))}}),
                 "kit.zip.bz2: MOVED.BCK", R"("container":"zip","member":"kit.zip.bz2","nested_member":"MOVED.BCK",)"});
  {
    // Four archives: the operand's and three inside it.
    const ByteVector cpio = archiveOf(ArchiveForm::Cpio, {{"site1.tap", tape}});
    const ByteVector zip = archiveOf(ArchiveForm::ZipDeflated, {{"deepest.cpio", cpio}});
    const ByteVector tar = archiveOf(ArchiveForm::Tar, {{"deeper.zip", zip}});
    all.push_back({"a saveset on a tape image in a cpio archive in a zip in a tar in a zip", tape,
                   archiveOf(ArchiveForm::ZipDeflated, {{"inner.tar", tar}}),
                   "inner.tar: deeper.zip: deepest.cpio: site1.tap",
                   R"("container":"zip","member":"inner.tar","nested_member":"deeper.zip",)"
                   R"("deeper_members":["deepest.cpio","site1.tap"],)"});
  }
  return all;
}

TEST_F(Nesting, EachIsReportedInEveryModeAsTheSameBytesAtTheTopLevel) {
  // Without -q the text names each saveset, which a saveset alone as the
  // operand is not: -v is in the JSON.
  const std::vector<std::vector<std::string>> modes{{"-q"}, {"-q", "-l"}, {"-q", "--check"},
                                                    {"-j"}, {"-j", "-v"}, {"-j", "-l"}, {"-j", "--check"}};
  const ScratchFolder top;    // the bytes themselves
  const ScratchFolder inside; // the operand that holds them, under the same name
  for (const Nested& nested : nestings()) {
    SCOPED_TRACE(nested.what);
    top.write("k", nested.inner);
    inside.write("k", nested.outer);
    for (std::vector<std::string> args : modes) {
      SCOPED_TRACE(args[0] + " " + args.back());
      const auto expectPlaced = [&](const RunResult& reference, const std::string& operand, const RunResult& run) {
        ASSERT_FALSE(reference.out.empty());
        expectRun(run, placedInside(reference.out, operand, nested.path, nested.keys),
                  placedInside(reference.err, operand, nested.path, nested.keys), reference.status);
      };
      args.push_back("k");
      expectPlaced(runBckinfo(top, args), "k", runBckinfo(inside, args));
      args.back() = "-";
      expectPlaced(runBckinfo(top, args, {.input = StandardInput::Pipe, .inputBytes = nested.inner}), "-",
                   runBckinfo(inside, args, {.input = StandardInput::Pipe, .inputBytes = nested.outer}));
    }
  }
}

// A fifth archive is named, not opened: in text and in JSON.
TEST_F(Nesting, AnArchiveDeeperThanFourIsNotOpened) {
  const ScratchFolder folder;
  ByteVector bytes = archiveOf(ArchiveForm::ZipStored, {{"A.BCK", namedSaveset("A.BCK")}});
  for (const char* name : {"l1.zip", "l2.zip", "l3.zip", "l4.zip"}) {
    bytes = archiveOf(ArchiveForm::ZipStored, {{name, bytes}});
  }
  folder.write("k", bytes);
  const std::string label = "k: l4.zip: l3.zip: l2.zip: l1.zip";
  expectRun(runBckinfo(folder, {"-q", "k"}), "", label + ": an archive inside an archive inside this one: not opened\n",
            0);
  expectRun(runBckinfo(folder, {"-j", "k"}),
            R"({"file":"k","container":"zip","member":"l4.zip","nested_member":"l3.zip",)"
            R"("deeper_members":["l2.zip","l1.zip"],"status":"not_saveset","error":{"label":")" +
                label + R"(","message":"an archive inside an archive inside this one: not opened","errno":null}})" "\n",
            "", 0);
}

// A member three archives deep that decompresses to far more than it
// takes: only what the summary needs is decompressed, from a file and
// from a pipe, and memory stays small.
TEST_F(Nesting, ACompressionBombAtDepthCostsOnlyWhatTheReportNeeds) {
  ScratchFolder folder;
  ByteVector bomb;
  {
    // Freed before the runs, so that the forked test does not count as
    // their memory.
    const ByteVector same(std::size_t{256} << 20, 'x');
    const ByteVector tar = archiveOf(ArchiveForm::TarGzip, {{"same", same}, {"A.BCK", namedSaveset("A.BCK")}});
    bomb = compressedOf(Compression::Gzip, archiveOf(ArchiveForm::ZipStored, {{"inner.tar.gz", tar}}));
  }
  folder.write("k", bomb);
  const std::string out = namedSummary("A.BCK");
  const std::string err = ": inner.tar.gz: 1 member is neither a saveset nor a tape image\n";
  const RunResult file = runBckinfo(folder, {"-q", "k"});
  expectRun(file, out, "k" + err, 0);
  EXPECT_LT(file.peakKiB, 64 * 1024);
  const RunResult piped = runBckinfo(folder, {"-q", "-"}, {.input = StandardInput::Pipe, .inputBytes = bomb});
  expectRun(piped, out, "-" + err, 0);
  EXPECT_LT(piped.peakKiB, 64 * 1024);
}

}  // namespace
}  // namespace bckinfo::testing

#endif
