// Savesets a transfer damaged: each form named by its exact message, the
// saveset reported as read through the damage undone, exit status 1; the
// same from a file, a pipe and an archive's member, and in JSON.
#include "e2e_helpers.h"
#include "transfers.h"
#ifdef BCKINFO_HAVE_ARCHIVE
#include "archive_builder.h"
#endif

namespace bckinfo::testing {
namespace {

const std::string kTextMode = "-w-ascii, damaged by a text-mode transfer: ";
const std::string kAgain = "; transfer it again in binary mode";

std::string framingMessage(std::uint32_t blockSize) {
  const std::string n = std::to_string(blockSize);
  return "-w-recfmt, copied as variable-length records: every block comes after a 2-byte record length; on OpenVMS, "
         "give the saveset fixed-length records with SET FILE/ATTRIBUTES=(RFM:FIX,LRL:" + n + ",MRS:" + n +
         ",RAT:NONE) (or mend it with BACKUP/REPAIR) and transfer it again in binary mode";
}

std::string movedSummary(std::uint32_t blockSize) {
  return "Save set:          MOVED.BCK\n\nBlock size:        " + std::to_string(blockSize) +
         "\nGroup size:        10\n";
}

struct TransferCase {
  const char* what;
  ByteVector bytes;
  std::string out;      // with -q
  std::string message;  // after "k: "
  std::string transfer; // the JSON transfer member
};

std::vector<TransferCase> summaryCases() {
  std::vector<TransferCase> cases;
  for (const MovedSpec spec : {MovedSpec{}, MovedSpec{.blockSize = 8191}, MovedSpec{.crcs = false}}) {
    const std::string size = std::to_string(spec.blockSize);
    cases.push_back({spec.blockSize % 2 != 0 ? "record framing, odd block length"
                     : spec.crcs             ? "record framing, even block length"
                                             : "record framing, no CRCs",
                     recordFramed(movedSaveset(spec), spec.blockSize), movedSummary(spec.blockSize),
                     framingMessage(spec.blockSize),
                     R"({"form":"record_framing","read_through":true,"block_size":)" + size + R"(,"crcs":)" +
                         (spec.crcs ? "true" : "false") + R"(,"blocks_verified":4,"bytes_removed":)" +
                         (spec.blockSize % 2 != 0 ? "11" : "8") + R"(,"message":")" + framingMessage(spec.blockSize) +
                         R"("})"});
  }
  return cases;
}

// The start of the JSON object of the moved saveset, read through: its transfer member.
std::string movedObject(const std::string& file, const TransferCase& c) {
  return R"({"file":")" + file + R"(","status":"ok","transfer":)" + c.transfer;
}

TEST(Transfer, EachFormIsNamedAndReadThrough) {
  ScratchFolder folder;
  for (const TransferCase& c : summaryCases()) {
    SCOPED_TRACE(c.what);
    folder.write("k", c.bytes);
    expectRun(runBckinfo(folder, {"-q", "k"}), c.out, "k: " + c.message + "\n", 1);
    expectRun(runBckinfo(folder, {"-q", "-"}, {.input = StandardInput::Pipe, .inputBytes = c.bytes}), c.out,
              "-: " + c.message + "\n", 1);
    // Among other operands, read ahead by the pool: the same, in order.
    folder.write("a.bck", namedSaveset("A.BCK"));
    std::vector<std::string> many{"-q"};
    std::string both;
    for (int i = 0; i < 12; ++i) {
      many.push_back(i % 2 == 0 ? "k" : "a.bck");
      both += i % 2 == 0 ? "k: " + c.message + "\n" + c.out : namedSummary("A.BCK");
    }
    expectRun(runBckinfo(folder, many, {.output = StandardOutput::Combined}), both, "", 1);
    const RunResult json = runBckinfo(folder, {"-j", "k"});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, "");
    EXPECT_TRUE(json.out.starts_with(movedObject("k", c))) << json.out;
  }
}

TEST(Transfer, TheMessageComesBeforeTheSummaryInOneStream) {
  ScratchFolder folder;
  const TransferCase c = summaryCases().front();
  folder.write("k", c.bytes);
  folder.write("a.bck", namedSaveset("A.BCK"));
  expectRun(runBckinfo(folder, {"a.bck", "k"}, {.output = StandardOutput::Combined}),
            kBanner + "a.bck:\n" + namedSummary("A.BCK") + "k:\nk: " + c.message + "\n" + c.out, "", 1);
}

#ifdef BCKINFO_HAVE_ARCHIVE
TEST(Transfer, AMemberOfAnArchiveIsNamedToo) {
  ScratchFolder folder;
  const TransferCase c = summaryCases().front();
  folder.write("k", archiveOf(ArchiveForm::ZipDeflated, {{"MOVED.BCK", c.bytes}, {"A.BCK", namedSaveset("A.BCK")}}));
  expectRun(runBckinfo(folder, {"k"}, {.output = StandardOutput::Combined}),
            kBanner + "k: MOVED.BCK:\nk: MOVED.BCK: " + c.message + "\n" + c.out + "k: A.BCK:\n" + namedSummary("A.BCK"), "",
            1);
  const RunResult json = runBckinfo(folder, {"-j", "k"});
  EXPECT_TRUE(json.out.starts_with(R"({"file":"k","container":"zip","member":"MOVED.BCK","status":"ok","transfer":)" +
                                   c.transfer))
      << json.out;
  EXPECT_EQ(json.status, 1);
}
#endif

// What no transfer explains is reported as before: a damaged saveset, text.
TEST(Transfer, NoFormIsNamedWithoutEvidence) {
  ScratchFolder folder;
  ByteVector framed = recordFramed(movedSaveset({}), 8192);
  framed[5000] ^= 1;  // block 1 damaged besides: its CRC does not verify
  folder.write("k", framed);
  expectRun(runBckinfo(folder, {"-q", "k"}), "", notRecognised("k"), 0);
  folder.write("k", ByteVector(5000, '\n'));
  expectRun(runBckinfo(folder, {"-q", "k"}), "", notRecognised("k"), 0);
}

}  // namespace
}  // namespace bckinfo::testing
