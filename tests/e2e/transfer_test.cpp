// Savesets a transfer damaged: each form named by its exact message, the
// saveset reported as read through the damage undone (the summary, the
// listing and the check say what the saveset before the transfer says),
// exit status 1; from a file, a pipe, among operands read ahead and in an
// archive's member, in text and JSON.
#include <algorithm>
#include <functional>
#include <tuple>

#include "e2e_helpers.h"
#include "tape_builder.h"
#include "transfers.h"
#ifdef BCKINFO_HAVE_ARCHIVE
#include "archive_builder.h"
#endif

namespace bckinfo::testing {
namespace {

const std::string kTextMode = "-w-ascii, damaged by a text-mode transfer: ";
const std::string kAgain = "; transfer it again in binary mode";
const std::string kEveryLf = kTextMode + "every LF became CR LF" + kAgain;
const std::string kBareLf = kTextMode + "every LF not after a CR became CR LF" + kAgain;
const std::string kCrLfLost = kTextMode + "every CR LF became LF, and the bytes lost cannot be put back" + kAgain;

std::string framingMessage(std::uint32_t blockSize) {
  const std::string n = std::to_string(blockSize);
  return "-w-recfmt, copied as variable-length records: every block comes after a 2-byte record length; on OpenVMS, "
         "give the saveset fixed-length records with SET FILE/ATTRIBUTES=(RFM:FIX,LRL:" + n + ",MRS:" + n +
         ",RAT:NONE) (or mend it with BACKUP/REPAIR) and transfer it again in binary mode";
}

using Transfer = std::function<ByteVector(const ByteVector&)>;

struct FormCase {
  const char* what;
  MovedSpec spec;
  Transfer transfer;
  std::vector<std::string> args;  // before -q and the operand
  std::string message;
  std::string form;               // the JSON transfer member's first members
  bool readThrough = true;
};

// The bytes the undo takes out of the blocks.
std::size_t removedFromBlocks(const FormCase& c, const ByteVector& original) {
  const std::size_t blocks = original.size() / c.spec.blockSize;
  std::size_t count = 0;
  if (c.form.find("record_framing") != std::string::npos) return blocks * (c.spec.blockSize % 2 != 0 ? 3 : 2);
  const bool bare = c.form.find("\"bare_lf_only\":true") != std::string::npos;
  for (std::size_t i = 0; i < original.size(); ++i) {
    if (original[i] == '\n' && !(bare && i > 0 && original[i - 1] == '\r')) ++count;
  }
  return count;
}

std::vector<FormCase> formCases() {
  const auto framed = [](std::size_t size) { return [size](const ByteVector& b) { return recordFramed(b, size); }; };
  const std::string lf = R"({"form":"lf_to_crlf","bare_lf_only":false,"read_through":true)";
  const std::string bare = R"({"form":"lf_to_crlf","bare_lf_only":true,"read_through":true)";
  const std::string record = R"({"form":"record_framing","read_through":true)";
  const std::vector<std::string> check{"--check"}, listCheck{"-l", "--check"}, summary{};
  return {
      {"LF -> CR LF", {}, lfToCrLf, listCheck, kEveryLf, lf},
      {"LF -> CR LF, data holding CR LF", {.crLfInData = true}, lfToCrLf, check, kEveryLf, lf},
      {"LF -> CR LF, no CRCs", {.crcs = false}, lfToCrLf, check, kEveryLf, lf},
      {"LF -> CR LF, blocks of 32256", {.blockSize = 32256, .dataBlocks = 2}, lfToCrLf, check, kEveryLf, lf},
      {"bare LF -> CR LF, data without CR LF", {}, bareLfToCrLf, check, kEveryLf, lf},
      {"bare LF -> CR LF, data holding CR LF", {.crLfInData = true}, bareLfToCrLf, listCheck, kBareLf, bare},
      {"record framing, even block length", {}, framed(8192), listCheck, framingMessage(8192), record},
      {"record framing, even block length, summary", {}, framed(8192), summary, framingMessage(8192), record},
      {"record framing, odd block length", {.blockSize = 8191}, framed(8191), check, framingMessage(8191), record},
      {"record framing, no CRCs", {.crcs = false}, framed(8192), check, framingMessage(8192), record},
      {"CR LF -> LF", {.crLfInData = true}, crLfToLf, check, kCrLfLost,
       R"({"form":"crlf_to_lf","read_through":false)", false},
  };
}

std::string transferMember(const FormCase& c, const ByteVector& original) {
  std::string member = c.form + R"(,"block_size":)" + std::to_string(c.spec.blockSize) + R"(,"crcs":)" +
                       (c.spec.crcs ? "true" : "false");
  if (!c.readThrough) return member;  // the rest depends on where the bytes were lost
  return member + R"(,"blocks_verified":)" + std::to_string(original.size() / c.spec.blockSize) +
         R"(,"bytes_removed":)" + std::to_string(removedFromBlocks(c, original)) +
         R"(,"message":")" + c.message + R"("})";
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(Transfer, EachFormIsNamedAndReadThroughFromAFileAndAPipe) {
  ScratchFolder folder;
  for (const FormCase& c : formCases()) {
    SCOPED_TRACE(c.what);
    const ByteVector original = movedSaveset(c.spec);
    const ByteVector stored = c.transfer(original);
    folder.write("original.bck", original);
    folder.write("k", stored);
    const RunResult before = runBckinfo(folder, with(c.args, {"-q", "original.bck"}));
    ASSERT_EQ(before.status, 0) << before.err;
    const RunResult fromFile = runBckinfo(folder, with(c.args, {"-q", "k"}));
    const RunResult fromPipe =
        runBckinfo(folder, with(c.args, {"-q", "-"}), {.input = StandardInput::Pipe, .inputBytes = stored});
    if (c.readThrough) {
      expectRun(fromFile, before.out, "k: " + c.message + "\n", 1);
    } else {
      // As stored: the summary, and with --check its damage.
      EXPECT_EQ(fromFile.err, "k: " + c.message + "\n");
      EXPECT_EQ(fromFile.status, 1);
      EXPECT_TRUE(fromFile.out.starts_with(before.out.substr(0, before.out.find("Check:")) + "Check:             cut short"))
          << fromFile.out;
    }
    expectRun(fromPipe, fromFile.out, "-: " + c.message + "\n", 1);

    // JSON: the object of the saveset before the transfer, with the transfer member.
    const RunResult json = runBckinfo(folder, with(c.args, {"-j", "k"}));
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, "");
    const std::string head = R"({"file":"k","status":"ok","transfer":)" + transferMember(c, original);
    EXPECT_TRUE(json.out.starts_with(head)) << json.out;
    if (c.readThrough) {
      std::string expected = runBckinfo(folder, with(c.args, {"-j", "original.bck"})).out;
      expected.replace(0, std::string(R"({"file":"original.bck","status":"ok",)").size(), head + ",");
      EXPECT_EQ(json.out, expected);
    }
  }
}

// Copies made by a text tool's unix2dos of whole savesets whose file data
// hold CR LF pairs of their own: read through as the saveset was, from a
// file and a pipe; past the bound, the blocks left undecided are named and
// the copy is not read through.
TEST(Transfer, UnixToDosCopiesAreReadThroughOrTheirUndecidedBlocksNamed) {
  ScratchFolder folder;
  const struct {
    const char* what;
    OwnPairsSpec spec;
    std::string message;
  } readThrough[] = {
      {"no pairs of their own", {.ownPairs = 0}, kEveryLf},
      {"one pair a block", {.ownPairs = 1}, kBareLf},
      {"three pairs a block among lines ending in LF", {.ownPairs = 3, .lineLength = 40}, kBareLf},
  };
  for (const auto& c : readThrough) {
    SCOPED_TRACE(c.what);
    const ByteVector original = savesetWithOwnPairs(c.spec).bytes;
    const ByteVector stored = bareLfToCrLf(original);
    folder.write("original.bck", original);
    folder.write("k", stored);
    const RunResult before = runBckinfo(folder, {"-q", "-l", "--check", "original.bck"});
    ASSERT_EQ(before.status, 0) << before.err;
    ASSERT_NE(before.out.find("intact"), std::string::npos);
    expectRun(runBckinfo(folder, {"-q", "-l", "--check", "k"}), before.out, "k: " + c.message + "\n", 1);
    expectRun(runBckinfo(folder, {"-q", "-l", "--check", "-"}, {.input = StandardInput::Pipe, .inputBytes = stored}),
              before.out, "-: " + c.message + "\n", 1);
  }

  const ByteVector original = savesetWithOwnPairs({.dataBlocks = 8, .ownPairs = 0, .crowdedBlocks = {3, 6}, .crowdedPairs = 5}).bytes;
  const ByteVector stored = bareLfToCrLf(original);
  folder.write("k", stored);
  std::string undecided;
  for (int block : {3, 6}) {
    undecided += "k: -w-undecided, block " + std::to_string(block) +
                 " left undecided: more than 3 CR LF pairs of its own, and no more are searched for; the copy is not "
                 "read through\n";
  }
  const RunResult fromFile = runBckinfo(folder, {"-q", "--check", "k"});
  // As stored, with the CRs in it, block 1 is no saveset's.
  EXPECT_EQ(fromFile.err, "k: " + kBareLf + "\n" + undecided + "k: -w-notrec, not recognized as an OpenVMS backup saveset\n");
  EXPECT_EQ(fromFile.status, 1);
  EXPECT_EQ(fromFile.out.find("intact"), std::string::npos) << fromFile.out;
  const RunResult fromPipe = runBckinfo(folder, {"-q", "--check", "-"}, {.input = StandardInput::Pipe, .inputBytes = stored});
  std::string pipeErr = fromFile.err;
  for (std::size_t at; (at = pipeErr.find("k: ")) != std::string::npos;) pipeErr.replace(at, 3, "-: ");
  expectRun(fromPipe, fromFile.out, pipeErr, 1);
  const RunResult json = runBckinfo(folder, {"-j", "--check", "k"});
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.out.find(R"("transfer":{"form":"lf_to_crlf","bare_lf_only":true,"read_through":false,)"),
            std::string::npos) << json.out;
  EXPECT_NE(json.out.find(R"(,"undecided":[{"block":3,"reason":"over_bound"},{"block":6,"reason":"over_bound"}],)"),
            std::string::npos) << json.out;
}

// A saveset damaged besides the transfer, or by no transfer at all, is
// reported as it is, whatever the first blocks hold.
TEST(Transfer, NoFormIsNamedWithoutEvidence) {
  ScratchFolder folder;
  const ByteVector original = movedSaveset({});
  ByteVector framed = recordFramed(original, 8192);
  framed[5000] ^= 1;  // block 1's CRC does not verify once undone
  ByteVector lf = lfToCrLf(original);
  lf[20] ^= 1;  // nor block 1's header checksum
  ByteVector flipped = original;
  flipped[3 * 8192 + 2000] ^= 4;
  folder.write("original.bck", original);
  const RunResult intact = runBckinfo(folder, {"--check", "-q", "original.bck"});
  for (const auto& [what, bytes] : std::vector<std::pair<const char*, ByteVector>>{
           {"framed, damaged besides", framed}, {"LF -> CR LF, header damaged besides", lf},
           {"a data bit flipped", flipped}, {"text", ByteVector(9000, '\n')}}) {
    SCOPED_TRACE(what);
    folder.write("k", bytes);
    const RunResult run = runBckinfo(folder, {"--check", "-q", "k"});
    EXPECT_EQ(run.err.find("-w-ascii"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("-w-recfmt"), std::string::npos) << run.err;
  }
  // An intact saveset with --check costs nothing more and says nothing more.
  EXPECT_EQ(intact.err, "");
  EXPECT_EQ(intact.status, 0);
}

TEST(Transfer, AmongOperandsReadAheadTheMessageStaysInOrder) {
  ScratchFolder folder;
  const FormCase c = formCases().front();
  folder.write("k", c.transfer(movedSaveset(c.spec)));
  folder.write("original.bck", movedSaveset(c.spec));
  folder.write("a.bck", namedSaveset("A.BCK"));
  const std::string moved = runBckinfo(folder, {"-q", "--check", "original.bck"}).out;
  std::vector<std::string> many{"-q", "--check"};
  std::string both;
  for (int i = 0; i < 12; ++i) {
    many.push_back(i % 2 == 0 ? "k" : "a.bck");
    both += i % 2 == 0 ? "k: " + c.message + "\n" + moved : namedSummary("A.BCK");
  }
  const RunResult run = runBckinfo(folder, many, {.output = StandardOutput::Combined});
  EXPECT_EQ(run.status, 1);
  // a.bck is a summary alone, no saveset to walk: its --check says so.
  EXPECT_NE(run.out.find("k: " + c.message + "\n" + moved), std::string::npos) << run.out;
  EXPECT_EQ(runBckinfo(folder, {"a.bck", "k"}, {.output = StandardOutput::Combined}).out,
            kBanner + "a.bck:\n" + namedSummary("A.BCK") + "k:\nk: " + c.message + "\n" +
                runBckinfo(folder, {"-q", "original.bck"}).out);
}

// A copy padded to whole sectors: --check says how many bytes follow the
// closing redundancy block and what they are, and the saveset is intact.
TEST(Transfer, PaddingAfterTheClosingRedundancyBlockIsNoDamage) {
  ScratchFolder folder;
  const ByteVector original = movedSaveset({});
  folder.write("original.bck", original);
  const std::string intact = runBckinfo(folder, {"-q", "--check", "original.bck"}).out;
  const std::string intactJson = runBckinfo(folder, {"-j", "--check", "original.bck"}).out;
  for (std::uint8_t pad : {std::uint8_t{0}, std::uint8_t{0x1a}}) {
    for (std::size_t count : {std::size_t{1}, std::size_t{1536}, std::size_t{20000}}) {
      SCOPED_TRACE(std::to_string(count) + " bytes of " + std::to_string(pad));
      const ByteVector stored = padded(original, count, pad);
      folder.write("k", stored);
      const std::string line = "  Padding after the closing redundancy block: " + std::to_string(count) +
                               (count == 1 ? " byte, " : " bytes, ") + (pad == 0 ? "all zero" : "all 0x1A") +
                               " (a copy's, not the saveset's)\n";
      expectRun(runBckinfo(folder, {"-q", "--check", "k"}), intact + line, "", 0);
      expectRun(runBckinfo(folder, {"-q", "--check", "-"}, {.input = StandardInput::Pipe, .inputBytes = stored}),
                intact + line, "", 0);
      // -l alone lists the files; nothing is cut.
      EXPECT_EQ(runBckinfo(folder, {"-q", "-l", "k"}).out, runBckinfo(folder, {"-q", "-l", "original.bck"}).out);
      std::string expected = intactJson;
      expected.replace(0, std::string(R"({"file":"original.bck")").size(), R"({"file":"k")");
      const std::string padding = R"("padding":{"bytes":)" + std::to_string(count) + R"(,"byte":)" +
                                  std::to_string(pad) + R"(},"trailing":{"bytes":)" + std::to_string(count) +
                                  R"(,"more":false,"examined":)" + std::to_string(count) + R"(,"pad_byte":)" +
                                  std::to_string(pad) + "},";
      expected.insert(expected.find(R"("faults":[])"), padding);
      // The transfer member last, before the object's closing brace and the newline.
      expected.insert(expected.size() - 2,
                      std::string(R"(,"transfer":{"form":"padding","read_through":true,"padding_bytes":)") +
                          std::to_string(count) + R"(,"pad_byte":)" + std::to_string(pad) +
                          R"(,"message":"padded after the closing redundancy block with )" +
                          (pad == 0 ? "zeros" : "0x1A bytes") + R"(, which are no part of it"})");
      expectRun(runBckinfo(folder, {"-j", "--check", "k"}), expected, "", 0);
    }
  }
  // Bytes of both kinds, or padding with more after it, are no padding:
  // bytes after the saveset all the same.
  folder.write("k", padded(padded(original, 100, 0), 1, 0x1a));
  expectRun(runBckinfo(folder, {"-q", "--check", "k"}),
            intact + "  After the saveset's last block: 101 bytes that are not the saveset's\n", "", 0);
  ByteVector garbage = padded(original, 9000, 0);
  garbage.back() = 'x';
  folder.write("k", garbage);
  expectRun(runBckinfo(folder, {"-q", "--check", "k"}),
            intact + "  After the saveset's last block: 9000 bytes that are not the saveset's\n", "", 0);
}

// A tape image sent in ASCII mode: its walk fails before the first data
// file; undone, it is the tape image it was, every saveset on it whole.
TEST(Transfer, ATapeImageIsReadThroughTheDamageUndone) {
  ScratchFolder folder;
  const ByteVector moved = movedSaveset({});
  const ByteVector tape = labelledTape("SITE1", {{"MOVED.BCK", moved, 8192}, {"MOVED2.BCK", moved, 8192}});
  folder.write("original.tap", tape);
  folder.write("k", lfToCrLf(tape));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-q"}, {"-q", "--check", "-l"}, {"-v"}}) {
    const RunResult before = runBckinfo(folder, with(args, {"original.tap"}));
    std::string out = before.out;
    for (std::size_t at; (at = out.find("original.tap")) != std::string::npos;) out.replace(at, 12, "k");
    expectRun(runBckinfo(folder, with(args, {"k"})), out, "k: " + kEveryLf + "\n", 1);
  }
  // JSON: each saveset's object that of the image before the transfer, with the transfer member.
  std::string json = runBckinfo(folder, {"-j", "original.tap"}).out;
  for (std::size_t at; (at = json.find("original.tap")) != std::string::npos;) json.replace(at, 12, "k");
  const RunResult got = runBckinfo(folder, {"-j", "k"});
  EXPECT_EQ(got.status, 1);
  const std::string member = R"(,"transfer":{"form":"lf_to_crlf","bare_lf_only":false,"read_through":true,)"
                             R"("block_size":8192,"crcs":true,"blocks_verified":1,"bytes_removed":)";
  std::string withoutMember = got.out;
  for (std::size_t at; (at = withoutMember.find(member)) != std::string::npos;) {
    withoutMember.erase(at, withoutMember.find("\"}", at) + 2 - at);
  }
  EXPECT_EQ(withoutMember, json);
  EXPECT_EQ(std::count(got.out.begin(), got.out.end(), '\n'), 2);
  EXPECT_NE(got.out.find(R"(,"message":")" + kEveryLf + R"("})"), std::string::npos);
  // From a pipe, whose start was kept until the first data file: the same.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-q"}, {"-v", "--check"}}) {
    std::string out = runBckinfo(folder, with(args, {"k"})).out;
    for (std::size_t at; (at = out.find("k, file ")) != std::string::npos;) out.replace(at, 1, "-");
    expectRun(runBckinfo(folder, with(args, {"-"}), {.input = StandardInput::Pipe, .inputBytes = lfToCrLf(tape)}),
              out, "-: " + kEveryLf + "\n", 1);
  }
}

#ifdef BCKINFO_HAVE_ARCHIVE
TEST(Transfer, AMemberOfAnArchiveIsNamedToo) {
  SKIP_WITHOUT_CONTAINERS();
  ScratchFolder folder;
  const ByteVector original = movedSaveset({});
  folder.write("original.bck", original);
  const std::string moved = runBckinfo(folder, {"-q", "--check", "original.bck"}).out;
  for (const auto& [what, transfer, message] : std::vector<std::tuple<const char*, Transfer, std::string>>{
           {"record framing", [](const ByteVector& b) { return recordFramed(b, 8192); }, framingMessage(8192)},
           {"LF -> CR LF", lfToCrLf, kEveryLf}}) {
    SCOPED_TRACE(what);
    folder.write("k", archiveOf(ArchiveForm::ZipDeflated, {{"MOVED.BCK", transfer(original)}}));
    expectRun(runBckinfo(folder, {"--check", "k"}, {.output = StandardOutput::Combined}),
              kBanner + "k: MOVED.BCK:\nk: MOVED.BCK: " + message + "\n" + moved, "", 1);
    const RunResult json = runBckinfo(folder, {"-j", "--check", "k"});
    EXPECT_TRUE(json.out.starts_with(R"({"file":"k","container":"zip","member":"MOVED.BCK","status":"ok","transfer":)"))
        << json.out;
    EXPECT_EQ(json.status, 1);
  }
}
#endif

}  // namespace
}  // namespace bckinfo::testing
