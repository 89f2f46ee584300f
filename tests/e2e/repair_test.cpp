// --repair DIR end to end: each mend from each way in gives the saveset as
// written, byte for byte, and a copy that checks intact; what cannot be
// mended writes nothing and says why; clashes and failed writes leave DIR
// as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "archive_builder.h"
#include "e2e_helpers.h"
#include "tape_builder.h"
#include "transfers.h"

namespace bckinfo::testing {
namespace {

// The block size of the savesets below, except for those that set their own. The damage offsets
// are multiples of it, and kDcl spells out the same 8192.
constexpr std::size_t kBlock = 8192;

// Data blocks 1 to 3, redundancy block 4, data blocks 5 and 6, redundancy block 7.
WholeSaveset repairSaveset() { return wholeSaveset(checkedSaveset()); }

// Index counts from 0, while the program's messages count blocks from 1: index 1 is bytes 8192 to
// 16383, reported as block 2. The end is clamped, so a short tail comes back short. The index must
// lie inside the bytes, since the start isn't clamped.
ByteVector block(const ByteVector& bytes, std::size_t index) {
  return ByteVector(bytes.begin() + static_cast<long>(index * kBlock),
                    bytes.begin() + static_cast<long>(std::min(bytes.size(), (index + 1) * kBlock)));
}

// Wraps a saveset as a labelled tape: volume and header labels, a mark, one record per block, a
// mark, the end labels, and two marks to close. The block count in EOF1 is rounded up from the
// bytes given, so a saveset that lost one of its 7 blocks is labelled 6, and a short tail counts
// as a block and gets a short record.
ByteVector onTape(const ByteVector& bytes) {
  TapeBuilder tape;
  tape.label(vol1Label("SITE1", "OWNER")).label(hdr1Label("CHECK.BCK", 1)).label(hdr2Label(kBlock)).mark();
  for (std::size_t i = 0; i * kBlock < bytes.size(); ++i) tape.record(block(bytes, i));
  tape.mark().label(hdr1Label("CHECK.BCK", 1, "EOF1", static_cast<long>((bytes.size() + kBlock - 1) / kBlock)));
  tape.label(hdr2Label(kBlock, "EOF2")).mark().mark();
  return tape.bytes;
}

// The leading blanks line the command up under the value of the "Repaired:" line. It ends in a
// blank because the file name is appended.
const std::string kDcl = "                   SET FILE/ATTRIBUTES=(RFM:FIX,ORG:SEQ,RAT:NONE,MRS:8192,LRL:8192) ";

// The two lines that close a successful run's output. The first gives the path with its directory,
// the second only the file name. Callers mostly match them with ends_with, since the summary comes
// before them.
std::string repaired(const std::string& dir, const std::string& what, const std::string& name = "CHECK.BCK") {
  return "Repaired:          " + dir + "/" + name + " (" + what + "; verified)\n" + kDcl + name + "\n";
}

// Counts whatever is in the directory, hidden files included, so a leftover temporary file is
// noticed. A directory that can't be opened counts as 0: a check for 0 passes whether DIR is empty
// or was not made.
std::size_t entries(const std::string& dir) {
  std::error_code error;
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(dir, error); !error && it != std::filesystem::directory_iterator(); ++it) ++n;
  return n;
}

// One way for a damaged saveset to reach the program. wrap turns the saveset into the operand's
// bytes; pipe sends them through standard input with "-" as the operand instead of writing a file.
struct Way {
  const char* what;
  std::function<ByteVector(const ByteVector&)> wrap;
  bool pipe = false;
};

struct MendRow {
  const char* what;
  ByteVector bytes;
  std::string mended;  // the clause of the Repaired line
};

TEST(Repair, EachMendFromEachWayInIsTheSavesetAsWritten) {
  ScratchFolder folder;
  const WholeSaveset built = repairSaveset();
  const ByteVector& whole = built.bytes;
  ByteVector badBlock = whole;
  // One flipped bit at index 1, which is block 2. The change is enough for the block to fail its
  // check while the others in its group stay good, as a rebuild needs.
  badBlock[1 * kBlock + 3000] ^= 0x10;
  ByteVector lost = whole;
  // Index 4 is removed whole, so the following blocks move up and nothing is left in place of
  // block 5. The program has to see the gap from the blocks themselves.
  lost.erase(lost.begin() + 4 * kBlock, lost.begin() + 5 * kBlock);
  ByteVector badRedundancy = whole;
  // Index 3 is the redundancy block of the first group. The data blocks are good, so it can be
  // computed again from them.
  badRedundancy[3 * kBlock + 5000] ^= 0x10;
  ByteVector twice = whole;
  const ByteVector second = block(whole, 1);
  // The copy goes in directly after the original, as when a drive reads the same block again.
  twice.insert(twice.begin() + 2 * kBlock, second.begin(), second.end());
  ByteVector trailing = whole;
  for (char c : std::string("junk at end\n")) trailing.push_back(static_cast<std::uint8_t>(c));
  const MendRow rows[] = {
      {"a bad block", badBlock, "block 2 rebuilt from its redundancy group"},
      {"a lost block", lost, "block 5 rebuilt from its redundancy group"},
      {"a bad redundancy block", badRedundancy, "redundancy block 4 computed again"},
      {"a block read twice", twice, "block 2 read twice, kept once"},
      {"bytes after the end", trailing, "12 bytes after its end left out"},
  };
  const Way ways[] = {
      {"a file", [](const ByteVector& b) { return b; }},
      {"a pipe", [](const ByteVector& b) { return b; }, true},
      {"a tape image", onTape},
      {"a zip", [](const ByteVector& b) { return archiveOf(ArchiveForm::ZipDeflated, {{"SAVES/CHECK.BCK", b}}); }},
      {"a .tar.gz", [](const ByteVector& b) { return archiveOf(ArchiveForm::TarGzip, {{"CHECK.BCK", b}}); }},
  };
  const std::string summary = runBckinfo(folder, {"-q", folder.write("whole.bck", whole)}).out;
  int n = 0;
  for (const Way& way : ways) {
    // The case skipped here is picked out by its address in rows, so the index 4 has to follow if
    // the rows are put in another order.
    for (const MendRow& row : rows) {
      // The tape keeps a record of its own for the bytes after the end: not a saveset's bytes.
      if (std::string(way.what) == "a tape image" && &row == &rows[4]) continue;
      SCOPED_TRACE(std::string(row.what) + " from " + way.what);
      // A directory for each combination. In a shared one, the second run would find the same
      // bytes already there and write nothing.
      const std::string dir = "out" + std::to_string(++n);
      const ByteVector input = way.wrap(row.bytes);
      const RunResult got = way.pipe ? runBckinfo(folder, {"-q", "--repair", dir, "-"},
                                                  {.input = StandardInput::Pipe, .inputBytes = input})
                                     : runBckinfo(folder, {"-q", "--repair", dir, folder.write("in.bin", input)});
      EXPECT_EQ(got.status, 0) << got.out << got.err;
      EXPECT_TRUE(got.out.ends_with(repaired(dir, row.mended))) << got.out;
      EXPECT_EQ(got.err, "");
      // Compared with the undamaged saveset, not with the input. ASSERT ends the test at the first
      // wrong copy, before the remaining combinations run.
      ASSERT_EQ(readFile(folder.path + "/" + dir + "/CHECK.BCK"), std::string(whole.begin(), whole.end()));
      EXPECT_EQ(entries(folder.path + "/" + dir), 1u);
    }
  }
  // The copy checks intact, and a rerun finds it there.
  const RunResult check = runBckinfo(folder, {"-q", "--check", "out1/CHECK.BCK"});
  EXPECT_EQ(check.status, 0);
  EXPECT_NE(check.out.find("Check:             intact"), std::string::npos);
}

// A copy longer than what is held back before its file is made: the
// operand's unchanged blocks are copied by the system where it can (the
// same file system), through the program where it cannot (another one),
// and the mended blocks written in their places among them.
TEST(Repair, ALongCopyIsTheSavesetAsWrittenOnAnyFileSystem) {
  ScratchFolder folder;
  WholeSavesetSpec spec{.name = "CHECK.BCK", .blockSize = kBlock, .groupSize = 3};
  spec.files = {{.name = "[T]BIG.DAT;1", .usedBlocks = 12000}, {.name = "[T]END.TXT;1", .fid = {2, 1, 0}, .usedBlocks = 2}};
  const WholeSaveset built = wholeSaveset(spec);
  const ByteVector& whole = built.bytes;
  // Guards the damage below, which lies around block indexes 600 to 801. A smaller saveset would
  // not reach the long-copy path.
  ASSERT_GT(whole.size(), 800 * kBlock);
  ByteVector late = whole;  // a bad data block, then a lost one, past the first 4 MiB
  // 4 MiB is 512 blocks of 8192, so indexes 700 and 801 lie beyond it. With three data blocks and
  // one redundancy block to a group, 700 falls in group 175 and 801 in group 200, counted from 0;
  // each group has one block to mend and can do so alone.
  late[700 * kBlock + 3000] ^= 0x10;
  late.erase(late.begin() + 801 * kBlock, late.begin() + 802 * kBlock);
  ByteVector twice = whole;
  const ByteVector again = block(whole, 600);
  // Index 600 is also past the first 4 MiB. Everything behind the repeated block is shifted by one
  // block in the input, so the copy has to take it from a different offset than it writes to.
  twice.insert(twice.begin() + 601 * kBlock, again.begin(), again.end());
  ByteVector trailing = whole;
  trailing.insert(trailing.end(), 5000, 0x1a);
  // Another file system, where there is one to hand.
  std::vector<std::string> dirs = {folder.path + "/out"};
  struct stat here {}, shm {};
  // The second directory is used only if /dev/shm exists, is on another device than the scratch
  // folder and can be written. Otherwise the test runs on one file system and still passes.
  if (::stat(folder.path.c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) &&
      shm.st_dev != here.st_dev && ::access("/dev/shm", W_OK) == 0) {
    // The process id keeps runs at the same time out of each other's directory.
    dirs.push_back("/dev/shm/bckinfo-repair-" + std::to_string(::getpid()));
  }
  for (const std::string& dir : dirs) {
    for (const ByteVector* input : {&late, &twice, &trailing}) {
      SCOPED_TRACE(dir + ", input of " + std::to_string(input->size()) + " bytes");
      // Starts each input without a copy. One left by the input before would have the same bytes
      // and would be reported as already there.
      std::filesystem::remove_all(dir);
      const RunResult got = runBckinfo(folder, {"-q", "--repair", dir, folder.write("in.bck", *input)});
      EXPECT_EQ(got.status, 0) << got.out << got.err;
      EXPECT_NE(got.out.find("Repaired:          " + dir + "/CHECK.BCK ("), std::string::npos) << got.out;
      EXPECT_EQ(got.err, "");
      // A plain comparison inside EXPECT_TRUE, so a failure doesn't print two texts of several
      // megabytes.
      EXPECT_TRUE(readFile(dir + "/CHECK.BCK") == std::string(whole.begin(), whole.end()));
      EXPECT_EQ(entries(dir), 1u);
    }
    // /dev/shm is outside the scratch folder, so the directory has to be removed here.
    std::filesystem::remove_all(dir);
  }
}

// A tape image large enough that a data file's records are read ahead, in
// chunks on threads of their own, when it is a file: whatever is wrong
// with the records, from the place where it is on they are read one by
// one, and the report and the copy are those the image through a pipe
// gives, which reads each record in turn.
TEST(Repair, ATapeReadAheadGivesWhatItsRecordsReadInTurnGive) {
  ScratchFolder folder;
  WholeSavesetSpec spec{.name = "CHECK.BCK", .blockSize = kBlock, .groupSize = 10};
  spec.files = {{.name = "[T]BIG.DAT;1", .usedBlocks = 1300}, {.name = "[T]END.TXT;1", .fid = {2, 1, 0}, .usedBlocks = 2}};
  const WholeSaveset built = wholeSaveset(spec);
  const ByteVector& whole = built.bytes;
  const std::size_t blocks = whole.size() / kBlock;  // under 1 MiB on a tape, for the pipe
  // The rows below damage blocks at indexes 70 to 90, so the saveset must have more than that for
  // each kind of damage to take place.
  ASSERT_GT(blocks, 95u);
  // Builds a labelled tape, leaving it to put what goes on it for each block: the record, a
  // changed one, none, two, or a mark first. EOF1 states the undamaged count whatever put does, so
  // with a lost block the label says one more than the tape holds.
  const auto tapeOf = [&](const std::function<void(std::size_t, TapeBuilder&)>& put) {
    TapeBuilder tape;
    tape.label(vol1Label("SITE1", "OWNER")).label(hdr1Label("CHECK.BCK", 1)).label(hdr2Label(kBlock)).mark();
    for (std::size_t i = 0; i < blocks; ++i) put(i, tape);
    tape.mark().label(hdr1Label("CHECK.BCK", 1, "EOF1", static_cast<long>(blocks)));
    tape.label(hdr2Label(kBlock, "EOF2")).mark().mark();
    return tape.bytes;
  };
  const auto asWritten = [&](std::size_t i, TapeBuilder& tape) { tape.record(block(whole, i)); };
  // whole says whether the damage can be mended. When it is false the copy must differ from the
  // saveset, and the file and the pipe must still agree on everything.
  struct TapeRow {
    const char* what;
    ByteVector image;
    bool whole;  // the copy is the saveset as written
  };
  ByteVector cut = tapeOf(asWritten);
  // Ends the image a little past its middle, so the later records and the closing labels are gone
  // too.
  cut.resize(cut.size() / 2 + 1000);
  const TapeRow rows[] = {
      {"as written", tapeOf(asWritten), true},
      {"a bad block", tapeOf([&](std::size_t i, TapeBuilder& t) {
         // block returns a copy, so the flipped bit doesn't reach whole, which the other rows and
         // the final comparison use.
         ByteVector b = block(whole, i);
         if (i == 70) b[3000] ^= 0x10;
         t.record(b);
       }), true},
      {"a block lost", tapeOf([&](std::size_t i, TapeBuilder& t) { if (i != 75) asWritten(i, t); }), true},
      {"a block read twice", tapeOf([&](std::size_t i, TapeBuilder& t) {
         asWritten(i, t);
         if (i == 72) asWritten(i, t);
       }), true},
      {"a record flagged as read with an error", tapeOf([&](std::size_t i, TapeBuilder& t) {
         // Only the flag is set; the bytes of the record are those of the saveset, and the copy is
         // expected to be whole.
         t.record(block(whole, i), i == 80 ? 0x80000000u : 0u);
       }), true},
      {"a record 4 bytes short", tapeOf([&](std::size_t i, TapeBuilder& t) {
         ByteVector b = block(whole, i);
         if (i == 85) b.resize(b.size() - 4);
         t.record(b);
       }), false},
      {"a tape mark inside the data file", tapeOf([&](std::size_t i, TapeBuilder& t) {
         // The mark closes the data file early, so blocks from index 90 on are no longer part of
         // it.
         if (i == 90) t.mark();
         asWritten(i, t);
       }), false},
      {"cut inside a record", cut, false},
  };
  for (const TapeRow& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string image = folder.write("in.tap", row.image);
    // Once with the repair alone and once with the listing and the check as well, since these
    // consume the same records and must not change what is read or reported.
    for (const std::vector<std::string>& modes : {std::vector<std::string>{"-q"}, {"-l", "--check"}}) {
      std::filesystem::remove_all(folder.path + "/out");
      std::vector<std::string> args = modes;
      args.insert(args.end(), {"--repair", "out"});
      std::vector<std::string> fromFile = args, fromPipe = args;
      fromFile.push_back(image);
      fromPipe.push_back("-");
      const RunResult read = runBckinfo(folder, fromFile);
      // The copy is read before the directory is cleared for the second run. Without the clearing,
      // the run from the pipe would find the same bytes there and report something else.
      const std::string copy = readFile(folder.path + "/out/CHECK.BCK");
      std::filesystem::remove_all(folder.path + "/out");
      const RunResult piped = runBckinfo(folder, fromPipe, {.input = StandardInput::Pipe, .inputBytes = row.image});
      // The operand is named as it was given.
      const auto named = [&](std::string text) {
        // Replaces each mention of the image's path with "-", the name the piped run uses. The
        // loop ends because the replacement doesn't contain the path.
        for (std::size_t at; (at = text.find(image)) != std::string::npos;) text.replace(at, image.size(), "-");
        return text;
      };
      EXPECT_EQ(named(read.out), piped.out);
      EXPECT_EQ(named(read.err), piped.err);
      EXPECT_EQ(read.status, piped.status);
      EXPECT_EQ(copy, readFile(folder.path + "/out/CHECK.BCK"));
      // Equal output from both ways could still be equally wrong. This ties the result to the
      // saveset itself.
      EXPECT_EQ(copy == std::string(whole.begin(), whole.end()), row.whole) << read.out;
    }
  }
}

TEST(Repair, TheTextLineJsonAndStatusOfEachOutcome) {
  ScratchFolder folder;
  const WholeSaveset built = repairSaveset();
  const std::string file = folder.write("CHECK.BCK", built.bytes);
  // The operand is the whole saveset: nothing to write.
  expectRun(runBckinfo(folder, {"-q", "--repair", "out", file}),
            runBckinfo(folder, {"-q", file}).out + "Already whole:     " + file + " (nothing written)\n", "", 0);
  EXPECT_EQ(entries(folder.path + "/out"), 0u);
  // From a pipe, with -l and --check: the listing, the check, then the copy.
  const std::string summary = runBckinfo(folder, {"-q", "-l", "--check", file}).out;
  // A pipe leaves no file to point to as already whole, so the same intact bytes are written out
  // here where the file operand above wrote nothing.
  expectRun(runBckinfo(folder, {"-q", "-l", "--check", "--repair", "out", "-"},
                       {.input = StandardInput::Pipe, .inputBytes = built.bytes}),
            summary + repaired("out", "copied as read"), "", 0);
  // Again: the same bytes are there already.
  expectRun(runBckinfo(folder, {"-q", "--repair", "out", "-"}, {.input = StandardInput::Pipe, .inputBytes = built.bytes}),
            runBckinfo(folder, {"-q", file}).out + "Repaired:          out/CHECK.BCK (copied as read; verified; already "
                                                  "there, nothing written)\n" + kDcl + "CHECK.BCK\n",
            "", 0);
  // Other bytes under the name: the next free one, the file there untouched.
  std::filesystem::create_directory(folder.path + "/taken");
  folder.write("taken/CHECK.BCK", {'o', 't', 'h', 'e', 'r'});
  // The free name is used in both closing lines, so the command printed fits the file that was
  // really written.
  const RunResult clash = runBckinfo(folder, {"-q", "--repair", "taken", "-"},
                                     {.input = StandardInput::Pipe, .inputBytes = built.bytes});
  EXPECT_TRUE(clash.out.ends_with("Repaired:          taken/CHECK.BCK.2 (copied as read; verified; taken/CHECK.BCK holds "
                                  "other bytes)\n" + kDcl + "CHECK.BCK.2\n")) << clash.out;
  EXPECT_EQ(readFile(folder.path + "/taken/CHECK.BCK"), "other");
  // JSON.
  ByteVector bad = built.bytes;
  // Index 5 is the block that JSON lists as 6 under rebuilt_blocks.
  bad[5 * kBlock + 4000] ^= 1;
  const RunResult json = runBckinfo(folder, {"-j", "--repair", "j", folder.write("bad.bck", bad)});
  EXPECT_EQ(json.status, 0);
  // The text runs to the closing braces and the line end, which also fixes the repair object as
  // the last member of the output.
  EXPECT_NE(json.out.find(",\"repair\":{\"path\":\"j/CHECK.BCK\",\"written\":true,\"already_whole\":false,"
                          "\"already_there\":false,\"undone\":null,\"rebuilt_blocks\":[6],\"recomputed_blocks\":[],"
                          "\"dropped_blocks\":[],\"trailing_bytes\":0,\"verified\":true,\"vms_attributes\":"
                          "\"SET FILE/ATTRIBUTES=(RFM:FIX,ORG:SEQ,RAT:NONE,MRS:8192,LRL:8192) CHECK.BCK\"}}\n"),
            std::string::npos)
      << json.out;
}

TEST(Repair, WhatCannotBeMadeWholeIsNotWritten) {
  ScratchFolder folder;
  const WholeSaveset built = repairSaveset();
  ByteVector two = built.bytes;
  // Indexes 0 and 2 are blocks 1 and 3, both in the first group. One redundancy block can restore
  // one missing block, not two.
  two[0 * kBlock + 3000] ^= 1;
  two[2 * kBlock + 3000] ^= 1;
  // Five full blocks and 100 bytes of the sixth, so the input stops at byte 41060 and the message
  // names block 6.
  ByteVector cut(built.bytes.begin(), built.bytes.begin() + 5 * kBlock + 100);
  const struct {
    const char* what;
    ByteVector bytes;
    std::string why;
  } rows[] = {
      {"two bad blocks in a group", two, "blocks 1 and 3 of one redundancy group are both bad"},
      {"cut inside a block (the input ends mid-write)", cut, "cut short inside block 6"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    for (bool pipe : {false, true}) {
      const RunResult got = pipe ? runBckinfo(folder, {"-q", "--repair", "out", "-"},
                                              {.input = StandardInput::Pipe, .inputBytes = row.bytes})
                                 : runBckinfo(folder, {"-q", "--repair", "out", folder.write("d.bck", row.bytes)});
      EXPECT_EQ(got.status, 1);
      EXPECT_TRUE(got.out.ends_with("Not repaired:      CHECK.BCK (" + row.why + ")\n")) << got.out;
      // Zero also covers a directory that was not made at all; the test doesn't tell the two
      // apart.
      EXPECT_EQ(entries(folder.path + "/out"), 0u);
    }
  }
}

TEST(Repair, AFailedWriteLeavesTheDirectoryAsItWas) {
  ScratchFolder folder;
  ByteVector bad = repairSaveset().bytes;
  // The damage gives the run something to write. An undamaged file would be reported as already
  // whole, and the failing write would not be tried.
  bad[kBlock + 100] ^= 1;
  const std::string input = folder.write("bad.bck", bad);
  // The cause is the system's own text for the error. The line names the path that was to be
  // written, where a saveset that can't be mended is named without a directory.
  const auto notRepaired = [](const std::string& dir, const std::string& cause) {
    return "Not repaired:      " + dir + "/CHECK.BCK (cannot write into " + dir + ": " + cause + ")\n";
  };
  // DIR a file; DIR whose parent is missing (only the last part is made).
  folder.write("afile", {'x'});
  RunResult got = runBckinfo(folder, {"-q", "--repair", "afile", input});
  EXPECT_EQ(got.status, 1);
  EXPECT_TRUE(got.out.ends_with(notRepaired("afile", "Not a directory"))) << got.out;
  EXPECT_EQ(readFile(folder.path + "/afile"), "x");
  got = runBckinfo(folder, {"-q", "--repair", "missing/out", input});
  EXPECT_EQ(got.status, 1);
  EXPECT_TRUE(got.out.ends_with(notRepaired("missing/out", "No such file or directory"))) << got.out;
  EXPECT_FALSE(std::filesystem::exists(folder.path + "/missing"));
  // No room: a limit on file size, its signal ignored.
  std::filesystem::create_directory(folder.path + "/small");
  // The limit of 16 is in units of 1024 bytes, so it allows two blocks of 8192 and fails partway
  // through the seven. With XFSZ ignored, the write returns an error instead of the signal ending
  // the program. Setting it in a child shell keeps the limit off the test process.
  const std::string command = "cd '" + folder.path + "' && bash -c \"trap '' XFSZ; ulimit -f 16; exec '" BCKINFO_BINARY
                              "' -q --repair small bad.bck\" >out.txt 2>err.txt";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  EXPECT_TRUE(readFile(folder.path + "/out.txt").ends_with(notRepaired("small", "File too large")))
      << readFile(folder.path + "/out.txt");
  // The part written before the limit was reached must be removed again.
  EXPECT_EQ(entries(folder.path + "/small"), 0u);
}

TEST(Repair, AReadOnlyDirectoryIsLeftAsItWas) {
  // Root writes into it all the same.
  if (geteuid() == 0) GTEST_SKIP() << "run as root: a read-only directory is written all the same";
  ScratchFolder folder;
  ByteVector bad = repairSaveset().bytes;
  bad[kBlock + 100] ^= 1;
  const std::string input = folder.write("bad.bck", bad);
  std::filesystem::create_directory(folder.path + "/ro");
  // Mode 0555 still lets the directory be entered and listed, which the count at the end needs,
  // but no file can be created in it.
  chmod((folder.path + "/ro").c_str(), 0555);
  const RunResult got = runBckinfo(folder, {"-q", "--repair", "ro", input});
  EXPECT_EQ(got.status, 1);
  EXPECT_TRUE(got.out.ends_with("Not repaired:      ro/CHECK.BCK (cannot write into ro: Permission denied)\n")) << got.out;
  EXPECT_EQ(entries(folder.path + "/ro"), 0u);
}

TEST(Repair, TheNameComesFromTheSavesetMadeSafe) {
  ScratchFolder folder;
  // The name tries to climb out of DIR and ends in a device name reserved on Windows. Only its
  // last part is kept, with an underscore in front, giving out/_CON.
  WholeSavesetSpec spec{.name = "../../x/CON", .blockSize = kBlock, .groupSize = 3};
  spec.files = {{.name = "[T]A.TXT;1", .usedBlocks = 3}};
  const WholeSaveset built = wholeSaveset(spec);
  const RunResult got = runBckinfo(folder, {"-q", "--repair", "out", "-"}, {.input = StandardInput::Pipe, .inputBytes = built.bytes});
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(readFile(folder.path + "/out/_CON"), std::string(built.bytes.begin(), built.bytes.end()));
  EXPECT_EQ(entries(folder.path + "/out"), 1u);
}

TEST(Repair, ATransferUndoneIsSaid) {
  ScratchFolder folder;
  // The data has CR LF pairs of its own. Undoing the transfer must leave these alone, or the
  // comparison with the original would fail.
  const ByteVector original = movedSaveset({.crLfInData = true});
  const RunResult got = runBckinfo(folder, {"-q", "--repair", "out", folder.write("m.bck", lfToCrLf(original))});
  EXPECT_EQ(got.status, 0) << got.out << got.err;
  EXPECT_NE(got.out.find("Repaired:          out/MOVED.BCK (CR LF undone; verified)\n"), std::string::npos) << got.out;
  EXPECT_EQ(readFile(folder.path + "/out/MOVED.BCK"), std::string(original.begin(), original.end()));
}

// Every CR LF made an LF: the CRs lost put back where each block's CRC
// (and, where there was a choice, its group's parity) places them, from a
// file, a pipe and a zip; a block that lost more than are searched for is
// named, and nothing is written.
TEST(Repair, CrsLostArePutBackOrTheBlockIsNamed) {
  ScratchFolder folder;
  // The part of the stderr message that follows the operand's name, the same for each row that can
  // be mended.
  const std::string lost = "-w-ascii, damaged by a text-mode transfer: every CR LF became LF; read through with each CR "
                           "lost put back where its block's CRC places it; transfer it again in binary mode\n";
  // Three lost CRs in a block is the most that is searched for, so the row with three pairs sits
  // on the limit and the row with five lies past it. An empty undecided means the copy must be
  // made.
  const struct {
    const char* what;
    OwnPairsSpec spec;
    std::string way;  // file, pipe, zip
    std::string undecided;  // the block named, when one is
  } rows[] = {
      {"one pair a block, a file", {.ownPairs = 1}, "file", ""},
      {"one pair a block, a pipe", {.ownPairs = 1}, "pipe", ""},
      {"three pairs a block among lines, a zip", {.ownPairs = 3, .lineLength = 40}, "zip", ""},
      {"two pairs a block, blocks of 32256 of lines", {.blockSize = 32256, .dataBlocks = 4, .ownPairs = 2, .lineLength = 72},
       "file", ""},
      {"a block that lost five", {.ownPairs = 0, .crowdedBlocks = {3}, .crowdedPairs = 5}, "file", "3"},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const WholeSaveset built = savesetWithOwnPairs(row.spec);
    // built.bytes keeps the true saveset for comparison; stored is what arrives, shorter by a CR
    // for each pair, so later blocks no longer start at multiples of the block size.
    const ByteVector stored = crLfToLf(built.bytes);
    const std::string dir = "lost" + std::to_string(++n);
    RunResult got;
    if (row.way == "pipe") {
      got = runBckinfo(folder, {"-q", "--repair", dir, "-"}, {.input = StandardInput::Pipe, .inputBytes = stored});
    } else {
      // The zip holds the bytes already damaged, so the program has to unpack them before it can
      // look for lost CRs.
      const ByteVector input = row.way == "zip" ? archiveOf(ArchiveForm::ZipDeflated, {{"OWN.BCK", stored}}) : stored;
      got = runBckinfo(folder, {"-q", "--repair", dir, folder.write("in" + std::to_string(n), input)});
    }
    if (row.undecided.empty()) {
      EXPECT_EQ(got.status, 0) << got.out << got.err;
      EXPECT_NE(got.err.find(lost), std::string::npos) << got.err;
      // Built per row instead of using kDcl, because one row has blocks of 32256 and both
      // attributes follow the block size.
      const std::string dcl = "                   SET FILE/ATTRIBUTES=(RFM:FIX,ORG:SEQ,RAT:NONE,MRS:" +
                              std::to_string(row.spec.blockSize) + ",LRL:" + std::to_string(row.spec.blockSize) + ") OWN.BCK\n";
      EXPECT_TRUE(got.out.ends_with("Repaired:          " + dir + "/OWN.BCK (lost CRs put back; verified)\n" + dcl))
          << got.out;
      EXPECT_EQ(readFile(folder.path + "/" + dir + "/OWN.BCK"), std::string(built.bytes.begin(), built.bytes.end()));
      // A second run on the written copy: the check has to pass on the file itself, apart from the
      // "verified" that the repair reports.
      const RunResult check = runBckinfo(folder, {"-q", "--check", dir + "/OWN.BCK"});
      EXPECT_EQ(check.status, 0) << check.out << check.err;
    } else {
      EXPECT_EQ(got.status, 1);
      // The damage is reported twice for the same block: a warning on stderr, and on stdout the
      // reason that nothing was written.
      EXPECT_NE(got.err.find("-w-undecided, block " + row.undecided +
                             " left undecided: more than 3 CRs lost, and no more are searched for; the copy is not read through\n"),
                std::string::npos)
          << got.err;
      EXPECT_NE(got.out.find("Not repaired:      OWN.BCK (block " + row.undecided +
                             " left undecided: the CRs it lost cannot be placed for certain)\n"),
                std::string::npos)
          << got.out;
      EXPECT_EQ(entries(folder.path + "/" + dir), 0u);
    }
  }
}

}  // namespace
}  // namespace bckinfo::testing
