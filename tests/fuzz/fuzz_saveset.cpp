// libFuzzer target: the input is one saveset, decoded and reported as the
// program does with an opened operand, with and without -v. AddressSanitizer
// then proves that no input makes the decoder touch a byte outside what was
// read. The same bytes are also read through a file descriptor, as a
// regular file (a memfd, read ahead; and opened by name and read at
// offsets, as the threads that read operands ahead do) and as a pipe (read
// only as far as needed): each must give exactly the report that the bytes
// in memory give.
// Last, a run of several operands: the input cut short, then whole again;
// nothing of the cut one may change what the whole one gives. The JSON
// report of the same decoding must be one line of valid JSON, whatever the
// bytes, under a file name that is not UTF-8 too. And the whole report of
// the operand, which walks a tape image when the bytes are one, must be
// the same from memory, from a file read at offsets and from a pipe; that
// report opens an archive or a compressed stream, and one inside it, when
// the bytes are one (seeds in the corpus: container-*), through libarchive
// at offsets from memory and a file, and in order from a pipe.
// The block walk of -l and --check, over the same bytes, from memory, a
// file and a pipe, must find the same blocks, records, files and verdict.
// For a tape image, the rule of reading at offsets holds: where the walk
// read every record, it gives exactly what the walk in order (a pipe's)
// gives, every event and the whole report; where it passed over records
// that labels vouched for, it finds no data file the walk in order does
// not, and each it finds is the same.
// The mend of --repair runs on the same walk, into memory: whatever it
// accepts as whole has every block's CRC and header checksum right, and
// its check finds no bad block, nor a cut but one inside a file's data
// (which the copy's writer refuses from the check of the input).
// The transfer forms (seeds: transfer-*) are tried on every input, whether
// it fails or not: from memory read at offsets and in order, the same
// diagnosis and the same bytes undone; a form read through gives blocks
// that every one verify, to the end (a cut inside the last, or bytes after
// a closing redundancy block, at most).

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/operand_report.h"
#include "json_check.h"
#include "output/console.h"
#include "repair/mend.h"
#include "report/json_report.h"
#include "report/text_report.h"
#include "bytes/buffered.h"
#include "saveset/block_walk.h"
#include "saveset/check.h"
#include "saveset/checksums.h"
#include "saveset/decode.h"
#include "saveset/file_list.h"
#include "saveset/walk_findings.h"
#include "saveset/input.h"
#ifdef BCKINFO_HAVE_ARCHIVE
#include "container/magic.h"
#endif
#include "tape/tape.h"
#include "tape_events.h"
#include "saveset/records.h"
#include "transfer/block_check.h"
#include "transfer/diagnose.h"
#include "transfer/undo.h"

namespace {

using bckinfo::saveset::Bytes;

// What the text report of one decoding says, standard output and standard
// error together.
struct Report {
  int fd = memfd_create("bckinfo-fuzz-report", 0);
  std::string text() const {
    std::string all;
    char chunk[65536];
    for (off_t at = 0;;) {
      const ssize_t n = pread(fd, chunk, sizeof chunk, at);
      if (n <= 0) return all;
      all.append(chunk, static_cast<std::size_t>(n));
      at += n;
    }
  }
};

std::string reportOf(bckinfo::saveset::Input& input, bool verbose) {
  static bckinfo::saveset::Decoder decoder;
  Report report;
  {
    bckinfo::output::Console console(report.fd, report.fd);
    bckinfo::report::writeTextReport(console, "fuzz\xff\x1b.bck", decoder.decode(input), verbose);
    console.out().flush();
  }
  std::string text = report.text();
  close(report.fd);
  input.close();
  return text;
}

void check(bool same) {
  if (!same) std::abort();
}

// The whole report of an operand as the program writes it, a tape image's
// included, with -v; and in JSON.
std::string operandReportOf(bckinfo::saveset::Input& input, bool json, bool walks = false) {
  static bckinfo::saveset::Decoder decoder;
  Report report;
  {
    bckinfo::output::Console console(report.fd, report.fd);
    bckinfo::cli::reportOpened(console, input, decoder,
                               {.quiet = false, .verbose = true, .json = json, .list = walks, .check = walks}, "t.tap",
                               !json);
    console.out().flush();
  }
  std::string text = report.text();
  close(report.fd);
  input.close();
  return text;
}

// A pipe that holds the bytes, written whole and closed: its read end, or
// -1 when they do not fit in one.
int pipeHolding(const std::uint8_t* data, std::size_t size) {
  int ends[2];
  if (size > 65536 || pipe(ends) != 0) return -1;
  fcntl(ends[1], F_SETPIPE_SZ, 1 << 17);
  const bool written = write(ends[1], data, size) == static_cast<ssize_t>(size);
  close(ends[1]);
  if (!written) {
    close(ends[0]);
    return -1;
  }
  return ends[0];
}

// Whether reading at offsets and in order must give the same report: all
// but archives, read through their directory where they can be read at
// offsets and entry by entry where not, so that damage shows differently.
bool sameAtOffsetsAndInOrder(const std::uint8_t* data, std::size_t size, bckinfo::saveset::Input& input) {
#ifdef BCKINFO_HAVE_ARCHIVE
  input.openMemory(Bytes(data, size));
  const bool container = bckinfo::container::kindOf(input).kind != bckinfo::container::Kind::None;
  input.openMemory(Bytes(data, size), false);
  return !container;
#else
  (void)data, (void)size, (void)input;
  return true;
#endif
}

// A tape image read at offsets against the same taken in order: returns
// whether the first read every record, in which case the two gave the
// same events; else each data file the first found, the second found too.
// Of what is no tape image, returns whether the two reads must give the
// same report: all but archives.
bool checkTapeWalks(const std::uint8_t* data, std::size_t size, bckinfo::saveset::Input& input) {
  input.openMemory(Bytes(data, size));
  if (!bckinfo::tape::looksLikeTape(input)) {
    input.close();
    return sameAtOffsetsAndInOrder(data, size, input);
  }
  const bckinfo::testing::WalkedTape atOffsets = bckinfo::testing::walkTape(input);
  input.openMemory(Bytes(data, size), false);
  const bckinfo::testing::WalkedTape inOrder = bckinfo::testing::walkTape(input);
  check(inOrder.skipped == 0);
  if (atOffsets.skipped == 0) {
    check(atOffsets.events == inOrder.events);
    return true;
  }
  for (const std::string& file : atOffsets.dataFiles) {
    check(std::find(inOrder.dataFiles.begin(), inOrder.dataFiles.end(), file) != inOrder.dataFiles.end());
  }
  return false;
}

// The bytes in memory and in a file read at offsets give the same report;
// and so do the bytes in memory taken in order and through a pipe, which a
// tape image is walked record by record; and, where the read at offsets
// walked every record, the two pairs give the same too. Each JSON line is
// valid.
void checkOperandReports(const std::uint8_t* data, std::size_t size, bckinfo::saveset::Input& input) {
  const bool walked = checkTapeWalks(data, size, input);
  for (bool json : {false, true}) {
    input.openMemory(Bytes(data, size));
    const std::string fromMemory = operandReportOf(input, json);
    if (json) {
      for (std::size_t at = 0; at < fromMemory.size();) {
        const std::size_t end = fromMemory.find('\n', at);
        check(end != std::string::npos && bckinfo::fuzz::JsonCheck::isOneValue(fromMemory.substr(at, end - at)));
        at = end + 1;
      }
    }
    const int file = memfd_create("bckinfo-fuzz-tape", 0);
    if (write(file, data, size) == static_cast<ssize_t>(size) && lseek(file, 0, SEEK_SET) == 0) {
      input.openDescriptor(file);
      check(operandReportOf(input, json) == fromMemory);
    }
    close(file);
    input.openMemory(Bytes(data, size), false);
    const std::string inOrder = operandReportOf(input, json);
    if (walked) check(inOrder == fromMemory);
    if (const int piped = pipeHolding(data, size); piped >= 0) {
      input.openDescriptor(piped);
      // Through a pipe the name header comes before the reading.
      std::string report = operandReportOf(input, json);
      const std::string header = "t.tap:\n";
      if (!json && report.starts_with(header) && !inOrder.starts_with(header)) report.erase(0, header.size());
      check(report == inOrder);
      close(piped);
    }
  }
}

// What a block walk over source found: each block's place, problem and
// checksums, its records, every file and the verdict, as the walk of -l and
// --check finds them. A verdict of intact never comes with a file the
// listing finds incomplete.
std::string blockWalkOf(bckinfo::bytes::Source& source, bckinfo::saveset::BlockWalk::Reading reading) {
  using namespace bckinfo::saveset;
  BlockWalk walk(source, reading);
  WalkFindings findings(3);
  std::string seen;
  bool incomplete = false;
  const auto file = [&](const FileEntry& entry) {
    incomplete = incomplete || !entry.complete();
    seen += "file " + std::to_string(entry.blocksUsed) + " " + std::to_string(entry.blocksPresent) +
            (entry.name ? std::string(entry.name->begin(), entry.name->end()) : std::string("-")) + "\n";
  };
  while (const WalkedBlock* block = walk.next()) {
    check(block->present <= walk.blockSize() || walk.blockSize() < kSmallestBlock || walk.blockSize() > kLargestBlock ||
          (block->problem == BlockProblem::Trailing && block->present <= kTrailingLook));
    seen += std::to_string(block->position) + " " + std::to_string(block->offset) + " " +
            std::to_string(static_cast<int>(block->problem)) + " " + std::to_string(block->checksumGood) + "\n";
    for (const WalkedRecord& record : block->records) {
      seen += " " + std::to_string(record.offset) + ":" + std::to_string(record.header.RTYPE) + "\n";
    }
    findings.block(*block, walk.crcs(), file);
  }
  const CheckResult result = findings.finish(file);
  check(!(incomplete && result.verdict == CheckResult::Verdict::Intact));
  seen += "verdict " + std::to_string(static_cast<int>(result.verdict)) + " " + std::to_string(result.badBlocks) + " " +
          std::to_string(result.end) + "\n";
  return seen;
}

void checkMend(const std::uint8_t* data, std::size_t size) {
  using namespace bckinfo::saveset;
  bckinfo::bytes::Memory source{Bytes(data, size)};
  BlockWalk walk(source, BlockWalk::Reading::Whole);
  bckinfo::repair::SavesetMend mend(3);
  std::vector<std::uint8_t> copy;
  bool crcs = true;
  const auto keep = [&] {
    for (const bckinfo::repair::Piece& piece : mend.pieces()) {
      // At most one block lost for each group of blocks there.
      check(piece.offset <= 2 * std::uint64_t{size} + 2 * kLargestBlock);
      if (copy.size() < piece.offset + piece.bytes.size()) copy.resize(piece.offset + piece.bytes.size());
      std::copy(piece.bytes.begin(), piece.bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(piece.offset));
    }
  };
  while (const WalkedBlock* block = walk.next()) {
    crcs = walk.crcs();
    mend.take(*block, crcs);
    keep();
  }
  const bckinfo::repair::MendResult result = mend.finish();
  keep();
  if (!result.whole()) return;
  check(copy.size() == result.size && result.blockSize >= kSmallestBlock);
  for (std::size_t at = 0; at < copy.size(); at += result.blockSize) {
    const Bytes block(copy.data() + at, result.blockSize);
    check(headerChecksum(block) == le16(block.subspan<kHeaderChecksumOffset, 2>()));
    if (crcs) check(blockCrc(block) == le32(block.subspan<kBlockCrcOffset, 4>()));
  }
  bckinfo::bytes::Memory mended{Bytes(copy.data(), copy.size())};
  BlockWalk again(mended, BlockWalk::Reading::Whole);
  SavesetCheck verdict(3);
  while (const WalkedBlock* block = again.next()) verdict.take(*block, again.crcs());
  const CheckResult checked = verdict.finish();
  check(checked.badBlocks == 0 && checked.trailingBytes == 0);
  check(checked.verdict != CheckResult::Verdict::Cut || checked.insideFile);
}

// The block walk over the bytes in memory, read whole, gives what it gives
// through a pipe; reading headers only, what it gives from a file read at
// offsets. And the whole report with -l and --check is the same from
// memory, from a file and from a pipe.
void checkBlockWalks(const std::uint8_t* data, std::size_t size, bckinfo::saveset::Input& input) {
  using Reading = bckinfo::saveset::BlockWalk::Reading;
  bckinfo::bytes::Memory memory(Bytes(data, size));
  const std::string whole = blockWalkOf(memory, Reading::Whole);
  bckinfo::bytes::Memory headersFromMemory(Bytes(data, size));
  const std::string headers = blockWalkOf(headersFromMemory, Reading::Headers);
  const int file = memfd_create("bckinfo-fuzz-walk", 0);
  if (write(file, data, size) == static_cast<ssize_t>(size)) {
    bckinfo::bytes::Buffered fromFile;
    fromFile.openFile(file);
    check(blockWalkOf(fromFile, Reading::Headers) == headers);
    bckinfo::bytes::Buffered wholeFromFile;
    wholeFromFile.openFile(file);
    check(blockWalkOf(wholeFromFile, Reading::Whole) == whole);
  }
  close(file);
  if (const int pipeEnd = pipeHolding(data, size); pipeEnd >= 0) {
    // The first bytes taken already, as the summary's reading takes them.
    bckinfo::bytes::DescriptorPull pipeRead(pipeEnd);
    bckinfo::bytes::Buffered piped;
    piped.openStream(pipeRead);
    const std::size_t taken = std::min<std::size_t>(size, 300);
    if (piped.at(0, taken).size() == taken) check(blockWalkOf(piped, Reading::Whole) == whole);
    close(pipeEnd);
  }
  input.openMemory(Bytes(data, size));
  const std::string report = operandReportOf(input, false, true);
  input.openMemory(Bytes(data, size), false);
  if (sameAtOffsetsAndInOrder(data, size, input)) check(operandReportOf(input, false, true) == report);
  input.openMemory(Bytes(data, size));
  const std::string json = operandReportOf(input, true, true);
  for (std::size_t at = 0; at < json.size();) {
    const std::size_t end = json.find('\n', at);
    check(end != std::string::npos && bckinfo::fuzz::JsonCheck::isOneValue(json.substr(at, end - at)));
    at = end + 1;
  }
}

void checkJson(bckinfo::saveset::Input& input, bool verbose) {
  static bckinfo::saveset::Decoder decoder;
  Report report;
  {
    bckinfo::output::Writer out(report.fd);
    bckinfo::report::writeJsonReport(out, "fuzz\xff\x1b.bck", decoder.decode(input), verbose);
    out.flush();
  }
  std::string line = report.text();
  close(report.fd);
  input.close();
  check(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1);
  line.pop_back();
  check(bckinfo::fuzz::JsonCheck::isOneValue(line));
}

// The transfer forms tried on the bytes, which the whole report tries only
// when they fail as stored: the same diagnosis from memory read at offsets
// and in order, and the undone bytes read through the same, no more of them
// than twice the bytes stored; putBackLost: a CR LF -> LF copy proven
// block by block, as for --repair.
void checkTransfer(const std::uint8_t* data, std::size_t size, bckinfo::saveset::Input& input, bool putBackLost) {
  namespace transfer = bckinfo::transfer;
  std::optional<transfer::Diagnosis> found[2];
  std::string undone[2];
  for (bool inOrder : {false, true}) {
    input.openMemory(Bytes(data, size), !inOrder);
    found[inOrder] = transfer::diagnose(input, putBackLost);
    if (found[inOrder]) {
      transfer::Undone undo(*found[inOrder], input.bytes());
      std::uint8_t piece[4096];
      while (const std::size_t n = undo.read(piece, sizeof piece)) {
        undone[inOrder].append(reinterpret_cast<const char*>(piece), n);
        check(undone[inOrder].size() <= 2 * size);
      }
    }
    input.close();
  }
  check(found[0].has_value() == found[1].has_value() && undone[0] == undone[1]);
  if (!found[0]) return;
  const transfer::Diagnosis& named = *found[0];
  check(named.form == found[1]->form && named.blocksVerified == found[1]->blocksVerified);
  check(named.readThrough == named.undecided.empty() || named.form == transfer::Form::CrLfToLf);
  if (!named.readThrough) return;
  const Bytes blocks(reinterpret_cast<const std::uint8_t*>(undone[0].data()), undone[0].size());
  const std::size_t blockSize = named.blockSize;
  check(std::size_t{named.blocksVerified} <= blocks.size() / blockSize);
  for (std::uint32_t number = 1; number <= named.blocksVerified; ++number) {
    check(transfer::blockFits(blocks.subspan((number - 1) * blockSize, blockSize), number, named.blockSize, named.crcs));
  }
  const std::size_t rest = blocks.size() - named.blocksVerified * blockSize;
  const bool closed = named.blocksVerified > 0 &&
                      bckinfo::saveset::le16(blocks.subspan((named.blocksVerified - 1) * blockSize + 6).first<2>()) ==
                          bckinfo::saveset::kRedundancyBlock;
  check(rest < blockSize || closed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bckinfo::saveset::Input input;
  checkOperandReports(data, size, input);
  checkTransfer(data, size, input, false);
  checkTransfer(data, size, input, true);
  checkBlockWalks(data, size, input);
  checkMend(data, size);
  for (bool verbose : {false, true}) {
    input.openMemory(Bytes(data, size));
    const std::string fromMemory = reportOf(input, verbose);

    const int file = memfd_create("bckinfo-fuzz-input", 0);
    if (write(file, data, size) == static_cast<ssize_t>(size) && lseek(file, 0, SEEK_SET) == 0) {
      input.openDescriptor(file);
      check(reportOf(input, verbose) == fromMemory);
      // As a file read ahead of its turn: opened by name, read at offsets.
      const std::string name = "/proc/self/fd/" + std::to_string(file);
      if (input.openRegularFile(name.c_str()) == 0) {
        check(reportOf(input, verbose) == fromMemory);
      }
    }
    close(file);

    if (const int piped = pipeHolding(data, size); piped >= 0) {
      input.openDescriptor(piped);
      check(reportOf(input, verbose) == fromMemory);
      close(piped);
    }

    input.openMemory(Bytes(data, size));
    checkJson(input, verbose);

    input.openMemory(Bytes(data, size / 2));
    reportOf(input, verbose);
    input.openMemory(Bytes(data, size));
    check(reportOf(input, verbose) == fromMemory);
  }
  return 0;
}
