// -j and --json as the binary writes them: one line an operand on standard
// output, nothing else there, operand problems inside the objects.
#include "e2e_helpers.h"

namespace bckinfo::testing {
namespace {

// Each test gets its own folder holding a good saveset, 300 bytes that are no saveset and a
// saveset cut short. gone.bck is left unwritten on purpose, so its open fails.
class Json : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("a.bck", namedSaveset("A.BCK"));
    folder.write("text.txt", ByteVector(300, 'x'));
    ByteVector cut = namedSaveset("CUT");
    cut.resize(260);
    folder.write("cut.bck", cut);
  }
  RunResult run(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return runBckinfo(folder, args, options);
  }
  // The beginning of an object, up to its block member.
  static std::string head(const std::string& file, const std::string& status, const std::string& error = "") {
    // The error argument is a finished JSON object and goes in unquoted; when empty, the member is
    // left out. The file name is not escaped, so it must need no escaping. Ending at the block's
    // brace leaves the block's values out of the comparison.
    return "{\"file\":\"" + file + "\",\"status\":\"" + status + "\"" + (error.empty() ? "" : ",\"error\":" + error) +
           ",\"block\":{";
  }
  static std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    // "a\nb\n" and "a\nb" both give two lines, so a missing final newline does not show here and a
    // test must look for it in the text itself. For a last line without one, the huge count passed
    // to substr is clamped to what is left.
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }
  ScratchFolder folder;
};

TEST_F(Json, OneLineForEveryOperandAndNothingElse) {
  // a.bck comes again last, after three kinds of failure, to show that nothing carries over from
  // them into a later object.
  const RunResult r = run({"-j", "a.bck", "gone.bck", "text.txt", "cut.bck", "a.bck"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = linesOf(r.out);
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_TRUE(r.out.ends_with("}\n"));
  EXPECT_TRUE(lines[0].starts_with(head("a.bck", "ok"))) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(",\"summary\":{\"save_set\":\"A.BCK\",\"volume\":1,\"image\":false,"
                                 "\"compressed\":false,\"encrypted\":false}}"))
      << lines[0];
  EXPECT_EQ(lines[1],
            R"({"file":"gone.bck","status":"unreadable",)"
            R"("error":{"label":"gone.bck","message":"No such file or directory","errno":2}})");
  // Not a saveset: no block header of its own.
  EXPECT_EQ(lines[2], R"({"file":"text.txt","status":"not_saveset",)"
                      R"("error":{"label":"-w-notrec","message":"not recognized as an OpenVMS backup saveset",)"
                      R"("errno":null}})");
  EXPECT_TRUE(lines[3].starts_with(
      head("cut.bck", "truncated", R"({"label":"brh","message":"unexpected end of file","errno":null})")))
      << lines[3];
  EXPECT_EQ(lines[4], lines[0]);
}

TEST_F(Json, EveryFormOfTheOptionGivesTheSameLines) {
  // An operand that is no saveset leaves the status at 0, unlike the missing file above.
  const RunResult plain = run({"-j", "a.bck", "text.txt"});
  ASSERT_EQ(plain.status, 0);
  for (auto args : std::vector<std::vector<std::string>>{
           {"--json"}, {"-jq"}, {"-q", "-j"}, {"-j", "-q"}, {"-vqj"}, {"--json", "-q", "--"}}) {
    // Traced before the operands are appended, so a failure names just the options that differ.
    SCOPED_TRACE(::testing::PrintToString(args));
    args.insert(args.end(), {"a.bck", "text.txt"});
    expectRun(run(args), plain.out, "", 0);
  }
  // -v adds the records and their attributes to the same objects.
  const RunResult verbose = run({"-jv", "a.bck", "text.txt"});
  expectRun(run({"-qvj", "a.bck", "text.txt"}), verbose.out, "", 0);
  expectRun(run({"-v", "--json", "a.bck", "text.txt"}), verbose.out, "", 0);
  const std::vector<std::string> lines = linesOf(verbose.out);
  ASSERT_EQ(lines.size(), 2u);
  // The value's size of 5 is the length of "A.BCK", so another name in SetUp changes this text
  // too.
  EXPECT_TRUE(lines[0].ends_with(
      R"("records":[{"record":"backup_summary","size":11,"type":1,"flags":0,"address":0,"block_flags":0,)"
      R"("structure_level":257}],"attributes":[{"record":"backup_summary","type":1,"name":"SSNAME","size":5,)"
      R"("value":"A.BCK"}]})"))
      << lines[0];
}

TEST_F(Json, CommandLineErrorsStayOnStandardError) {
  expectRun(run({"-j"}), "", "-e-insarg, insufficient arguments.\n" + kUsage, 1);
  expectRun(run({"-jy", "a.bck"}), "", "get command line option: Invalid argument -- 'y'\n" + kUsage, 1);
  // --jsonl begins with a valid option's whole name and must still be refused.
  expectRun(run({"--json", "--jsonl", "a.bck"}), "", "bckinfo: unrecognized option '--jsonl'\n" + kUsage, 1);
}

TEST_F(Json, StandardInputAndAClosedOne) {
  const ByteVector saveset = namedSaveset("IN.BCK");
  const RunResult piped = run({"-j", "-"}, {.input = StandardInput::Pipe, .inputBytes = saveset});
  EXPECT_TRUE(piped.out.starts_with(head("-", "ok"))) << piped.out;
  EXPECT_EQ(piped.status, 0);
  // The skip returns from the test here, so the piped half above still runs for a Windows program.
  SKIP_FOR_WINDOWS("a closed standard input");
  expectRun(run({"-j", "-"}, {.input = StandardInput::Closed}),
            R"({"file":"-","status":"unreadable","error":{"label":"-","message":"Bad file descriptor","errno":9}})"
            "\n",
            "", 1);
}

TEST_F(Json, AFailedWriteIsStillReported) {
  // The operand is good, so the status of 1 can come only from the failed write.
  expectRun(run({"-j", "a.bck"}, {.output = StandardOutput::DevFull}), "", "write error: No space left on device\n", 1);
}

}  // namespace
}  // namespace bckinfo::testing
