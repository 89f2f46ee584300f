/*
 * Writes the list of a saveset's files and the outcome of a check, both as text and as JSON. For
 * text, the caller writes the start, then a line for each file, with details if asked, and then
 * the total; the check's lines stand on their own. The JSON functions add to a Json the caller has
 * open. Both forms draw on the same tables for record formats and block problems, so a new code or
 * problem needs one row with both wordings. Text leaves out what a file does not record, where
 * JSON mostly writes null.
 */
#include "report/listing_report.h"

#include <string_view>

#include "report/json_report.h"
#include "report/values.h"
#include "report/vms_time.h"

namespace bckinfo::report {
namespace {

using output::Json;
using output::Line;
using output::Writer;
using saveset::BlockProblem;
using saveset::CheckResult;
using saveset::FileEntry;

// The room each Line is opened with. File names, whose length is not bounded here, go to the
// Writer directly.
constexpr std::size_t kLineRoom = 160;
constexpr std::size_t kNameColumn = 40;  // the blocks used end 6 columns after it
constexpr std::string_view kNoName = "(no name)";

// One code with its wording for people and its fixed name for scripts.
struct RecordFormatName {
  std::uint8_t format;
  std::string_view text;
  std::string_view json;
};
constexpr RecordFormatName kRecordFormats[] = {
    {0, "Undefined", "undefined"}, {1, "Fixed length", "fixed"}, {2, "Variable length", "variable"},
    {3, "VFC", "vfc"},             {4, "Stream", "stream"},      {5, "Stream_LF", "stream_lf"},
    {6, "Stream_CR", "stream_cr"},
};
// Searches by code, so the order of the rows does not matter. Null means a code without a row; the
// callers then show the number itself, in hex as text and as a plain number in JSON.
const RecordFormatName* recordFormat(std::uint8_t format) {
  for (const RecordFormatName& row : kRecordFormats) {
    if (row.format == format) return &row;
  }
  return nullptr;
}

// The stored code is the index, so the order matters here: 0 is sequential, 1 relative, 2 indexed.
// Check a code against the size before using it.
constexpr std::string_view kOrganisations[] = {"Sequential", "Relative", "Indexed"};

struct RecordAttributeName {
  std::uint8_t bit;
  std::string_view text;
};
// Single bits, which can be set together; they are listed in the order of these rows.
constexpr RecordAttributeName kRecordAttributes[] = {
    {0x01, "Fortran carriage control"},
    {0x02, "Carriage return carriage control"},
    {0x04, "Print file carriage control"},
    {0x08, "Non-spanned"},
};

// What a fault says of its block; judged: whether it can be restored is
// said after it (a data block's, where restoring from its group applies).
struct ProblemText {
  BlockProblem problem;
  std::string_view text;
  std::string_view json;
  bool judged;
};
// The text of GroupSize is empty because writeCheckLines builds that sentence from the counts of
// the group.
constexpr ProblemText kProblems[] = {
    {BlockProblem::Cut, "cut short", "cut", true},
    {BlockProblem::ReadError, "read error", "read_error", true},
    {BlockProblem::HeaderChecksum, "header checksum mismatch", "header_checksum", true},
    {BlockProblem::Crc, "block CRC mismatch", "crc", true},
    {BlockProblem::BlockSize, "block size is not the saveset's", "block_size", true},
    {BlockProblem::Number, "block NUMBER out of sequence", "number", true},
    {BlockProblem::RecordOverrun, "a record runs past the block's end", "record_overrun", true},
    {BlockProblem::Repeated, "the block before it again, to be dropped", "repeated", false},
    {BlockProblem::Missing, "missing", "missing", true},
    {BlockProblem::Parity, "does not match its group", "parity", false},
    {BlockProblem::GroupSize, "", "group_size", false},
};
// A reference has to refer to some row, so a problem missing from the table would be reported as
// the first one, cut short. Add a row with each new problem.
const ProblemText& problemText(BlockProblem problem) {
  for (const ProblemText& row : kProblems) {
    if (row.problem == problem) return row;
  }
  return kProblems[0];
}

// Only a count of 1 takes the singular; 0 reads "0 blocks".
std::string_view plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return count == 1 ? one : many;
}

saveset::Bytes nameOf(const FileEntry& f) {
  return f.name ? output::upToZero(*f.name)
                : saveset::Bytes(reinterpret_cast<const std::uint8_t*>(kNoName.data()), kNoName.size());
}

// A time the file does not record gives no line at all.
void dateLine(Writer& out, std::string_view label, const std::optional<std::uint64_t>& time) {
  if (time) Line(out, kLineRoom).text(label).text(formatVmsTime(*time).view()).character('\n');
}

// The lines under a file's name with -v. The size is written in any case; the others depend on the
// item being recorded.
void fileDetails(Writer& out, const FileEntry& f) {
  if (f.fid) {
    Line(out, kLineRoom)
        .text("  File ID:           (")
        .unsignedNumber(f.fid->fileNumber())
        .character(',')
        .unsignedNumber(f.fid->SEQ)
        .character(',')
        .unsignedNumber(f.fid->RVN)
        .text(")\n");
  }
  {
    // The braces end this Line before the next output begins; the same pattern is used wherever a
    // Line has a name.
    Line line(out, kLineRoom);
    line.text("  Size:              ").unsignedNumber(f.blocksUsed);
    if (f.blocksAllocated) line.character('/').unsignedNumber(*f.blocksAllocated);
    // With an allocated size the 2 forces the plural, so one block used of three reads "1/3
    // blocks"; without it the same file reads "1 block".
    line.text(plural(f.blocksAllocated ? 2 : f.blocksUsed, " block", " blocks"));
    if (f.bytes) line.text(", ").unsignedNumber(*f.bytes).text(plural(*f.bytes, " byte", " bytes"));
    line.character('\n');
  }
  if (f.owner) Line(out, kLineRoom).text("  Owner:             ").text(formatUic(*f.owner).view()).character('\n');
  if (f.protection) {
    Line(out, kLineRoom)
        .text("  File protection:   ")
        .text(formatProtection(*f.protection, kFileAccessLetters).view())
        .character('\n');
  }
  if (f.organisation) {
    Line line(out, kLineRoom);
    line.text("  File organization: ");
    // Guards the index: a code of 3 or more has no name and is shown in hex.
    if (*f.organisation < std::size(kOrganisations)) {
      line.text(kOrganisations[*f.organisation]);
    } else {
      line.text("0x").hex(*f.organisation);
    }
    line.character('\n');
  }
  if (f.recordFormat) {
    Line line(out, kLineRoom);
    line.text("  Record format:     ");
    if (const RecordFormatName* name = recordFormat(*f.recordFormat)) {
      line.text(name->text);
    } else {
      line.text("0x").hex(*f.recordFormat);
    }
    // The maximum is part of the record format's line, so a file without a format does not show
    // it.
    if (f.recordSize) line.text(", maximum ").unsignedNumber(*f.recordSize).text(" bytes");
    line.character('\n');
  }
  if (f.recordAttributes) {
    out.text("  Record attributes: ");
    // Tells whether a comma is due, and at the end whether a name was written. A mask of 0x06
    // gives "Carriage return carriage control, Print file carriage control"; one with none of the
    // listed bits gives "None".
    bool any = false;
    for (const RecordAttributeName& row : kRecordAttributes) {
      if ((*f.recordAttributes & row.bit) != 0) {
        if (any) out.text(", ");
        out.text(row.text);
        any = true;
      }
    }
    if (!any) out.text("None");
    out.character('\n');
  }
  dateLine(out, "  Created:           ", f.created);
  if (f.revised) {
    Line line(out, kLineRoom);
    line.text("  Revised:           ").text(formatVmsTime(*f.revised).view());
    // The count of revisions is shown beside the date and not without it.
    if (f.revisions) line.text(" (").unsignedNumber(*f.revisions).character(')');
    line.character('\n');
  }
  dateLine(out, "  Expires:           ", f.expires);
  dateLine(out, "  Backup:            ", f.backedUp);
}

// Unlike the dates of the summary in the JSON report, a missing time keeps its key here and is
// null.
void isoDate(Json& json, std::string_view key, const std::optional<std::uint64_t>& time) {
  if (time) {
    writeJsonDate(json.key(key), *time);
  } else {
    json.key(key).null();
  }
}

}  // namespace

void writeListingStart(Writer& out) { out.character('\n'); }

// The name goes out first and unpadded; the Line after it then makes up the blanks from the name's
// length. Markers for a directory or an incomplete file come last, so they do not shift the
// columns.
void writeFileLine(Writer& out, const FileEntry& f, bool verbose) {
  const saveset::Bytes name = nameOf(f);
  out.fileText(name);
  {
    Line line(out, kLineRoom);
    // A name too long for its column has the line to itself, and the
    // figures go under their columns on the next, as DIRECTORY puts them.
    std::size_t column = name.size();
    // The width is counted in bytes of the name. A name of 12 gets 28 blanks; one of 39 gets a
    // single blank; one of 40 would touch the figures and so wraps, with 40 blanks on the next
    // line.
    if (column >= kNameColumn) {
      line.character('\n');
      column = 0;
    }
    for (; column < kNameColumn; ++column) line.character(' ');
    // The blocks used, right-aligned in six columns.
    char digits[Writer::kNumberRoom];
    // The digits are written to a buffer first, because their count decides how many blanks go
    // before them.
    const std::size_t count =
        static_cast<std::size_t>(output::put::unsignedNumber(digits, f.blocksUsed) - digits);
    // For 1234 the count is 4 and two blanks go first, ending in column 46. A number of more than
    // six digits gets no blanks and moves the rest of the line to the right.
    for (std::size_t pad = count; pad < 6; ++pad) line.character(' ');
    line.text(std::string_view(digits, count));
    if (f.created) line.text("  ").text(formatVmsTime(*f.created).view());
    if (f.directory) line.text("  directory");
    if (!f.complete()) {
      line.text("  incomplete: ").unsignedNumber(f.blocksPresent).text(" of ").unsignedNumber(f.blocksStored);
      line.text(plural(f.blocksStored, " block present", " blocks present"));
    }
    line.character('\n');
  }
  if (verbose) fileDetails(out, f);
}

void writeListingTotal(Writer& out, std::uint64_t files, std::uint64_t blocks) {
  Line(out, kLineRoom)
      .text("Total of ")
      .unsignedNumber(files)
      .text(plural(files, " file, ", " files, "))
      .unsignedNumber(blocks)
      .text(plural(blocks, " block\n", " blocks\n"));
}

// Writes the verdict on one line, then a line for each listed fault, and then the remarks on
// unlisted faults, incomplete files and trailing bytes where they apply.
void writeCheckLines(Writer& out, const CheckResult& c, const std::optional<std::string>& lastWhole) {
  const std::uint64_t blocks = c.dataBlocks + c.redundancyBlocks;
  {
    Line line(out, kLineRoom);
    line.text("Check:             ");
    switch (c.verdict) {
      case CheckResult::Verdict::Intact:
        line.text("intact, ").unsignedNumber(c.dataBlocks).text(plural(c.dataBlocks, " data block and ", " data blocks and "));
        line.unsignedNumber(c.redundancyBlocks).text(plural(c.redundancyBlocks, " redundancy block, ", " redundancy blocks, "));
        // Three cases: the saveset has no block CRCs, it has them and they were read, or it has
        // them and they were not. Only the second may claim that they were verified.
        if (!c.crcs) {
          line.text("header checksums verified (written without block CRCs)");
        } else if (c.crcsRead) {
          line.text("every block CRC and header checksum verified");
        } else {
          line.text("header checksums verified");
        }
        break;
      case CheckResult::Verdict::Damaged:
        // The total counts data and redundancy blocks together, as either can be bad.
        line.text("damaged, ").unsignedNumber(c.badBlocks).text(plural(c.badBlocks, " bad block of ", " bad blocks of "));
        line.unsignedNumber(blocks);
        break;
      case CheckResult::Verdict::Cut:
        line.text("cut short at byte ").unsignedNumber(c.end);
        // The most exact place is tried first. When not even one block was found, the byte offset
        // stands alone.
        if (c.insideBlock) {
          line.text(", inside block ").unsignedNumber(c.cutBlock);
        } else if (c.insideFile) {
          line.text(", inside a file's data");
        } else if (blocks != 0) {
          line.text(", before the closing redundancy block");
        }
        line.text("; ");
        // If there is a whole file, the sentence ends at the semicolon for now and is completed
        // below, outside this Line.
        if (!lastWhole) line.text("no file is whole");
        break;
    }
  }
  // Comes after the Line has ended, so that these words follow the ones above; the name needs
  // fileText, which belongs to the Writer. The newline after it closes the verdict's line in all
  // cases.
  if (c.verdict == CheckResult::Verdict::Cut && lastWhole) {
    out.text("last whole file ");
    out.fileText(saveset::Bytes(reinterpret_cast<const std::uint8_t*>(lastWhole->data()), lastWhole->size()));
  }
  out.character('\n');
  for (const saveset::CheckFault& f : c.faults) {
    const ProblemText& problem = problemText(f.what);
    Line line(out, kLineRoom);
    line.text(f.redundancy ? "  Redundancy block " : "  Block ").unsignedNumber(f.block);
    line.text(" at byte ").unsignedNumber(f.offset).text(": ").text(problem.text);
    if (f.what == BlockProblem::RecordOverrun) line.text(" (record at ").unsignedNumber(f.at).character(')');
    if (f.what == BlockProblem::Parity) {
      line.text(", blocks ").unsignedNumber(f.firstBlock).text(" to ").unsignedNumber(f.lastBlock);
    }
    // What at means depends on the problem: for a record overrun it is the place of the record,
    // here the number of data blocks found in the group. A group of 4 where 10 belong reads
    // "closes a group of 4 data blocks, not 10, and is not the last".
    if (f.what == BlockProblem::GroupSize && f.redundancy) {
      line.text("closes a group of ").unsignedNumber(f.at).text(plural(f.at, " data block, not ", " data blocks, not "));
      line.unsignedNumber(c.groupSize).text(", and is not the last");
    } else if (f.what == BlockProblem::GroupSize) {
      line.text("a data block where a redundancy block belongs, after a group of ").unsignedNumber(c.groupSize);
    }
    // Redundancy blocks get no such remark, nor do problems whose row is not judged, such as a
    // repeated block.
    if (!f.redundancy && problem.judged) line.text(f.restorable ? ", restorable from its group" : ", not restorable");
    line.character('\n');
  }
  // The list of faults can be shorter than the count of bad blocks: 120 bad with 100 listed gives
  // "and 20 more bad blocks". The comparison also keeps the unsigned difference from wrapping.
  if (c.badBlocks > c.faults.size()) {
    Line(out, kLineRoom).text("  and ").unsignedNumber(c.badBlocks - c.faults.size()).text(" more bad blocks\n");
  }
  if (c.incompleteFiles != 0) {
    Line(out, kLineRoom)
        .text("  ")
        .unsignedNumber(c.incompleteFiles)
        .text(plural(c.incompleteFiles, " file is", " files are"))
        .text(" incomplete, though no block says why\n");
  }
  if (c.trailingBytes != 0) {
    Line line(out, kLineRoom);
    // Bytes that count as padding and other bytes after the end are introduced differently, though
    // the count is the same field.
    line.text(c.padded() ? "  Padding after the closing redundancy block: " : "  After the saveset's last block: ");
    line.unsignedNumber(c.trailingBytes).text(plural(c.trailingBytes, " byte", " bytes"));
    if (c.trailingMore) line.text(" or more");
    if (c.trailingPad) {
      line.text(", ");
      // Says how far the finding reaches when not all of the bytes were looked at: 5000 bytes with
      // 4096 examined and all zero read "5000 bytes, the first 4096 all zero".
      if (c.trailingMore || c.trailingExamined < c.trailingBytes) line.text("the first ").unsignedNumber(c.trailingExamined).character(' ');
      // Relies on the pad byte being 0 or 0x1A; another value would have to be added here.
      line.text(*c.trailingPad == 0 ? "all zero" : "all 0x1A");
      if (c.padded()) line.text(" (a copy's, not the saveset's)");
    } else {
      line.text(plural(c.trailingBytes, " that is not the saveset's", " that are not the saveset's"));
    }
    line.character('\n');
  }
}

// Items a file does not record are null, not left out, so the objects of a listing share their
// keys. The exception is "blocks_present", which appears for incomplete files.
void writeJsonFile(Json& json, const FileEntry& f) {
  json.beginObject();
  if (f.name) {
    json.key("name").latin1(output::upToZero(*f.name));
  } else {
    json.key("name").null();
  }
  json.key("blocks_used").unsignedNumber(f.blocksUsed);
  if (f.blocksAllocated) {
    json.key("blocks_allocated").unsignedNumber(*f.blocksAllocated);
  } else {
    json.key("blocks_allocated").null();
  }
  if (f.bytes) {
    json.key("bytes").unsignedNumber(*f.bytes);
  } else {
    json.key("bytes").null();
  }
  isoDate(json, "created", f.created);
  isoDate(json, "revised", f.revised);
  isoDate(json, "expires", f.expires);
  isoDate(json, "backed_up", f.backedUp);
  if (f.owner) {
    json.key("owner_uic").plain(formatUic(*f.owner).view());
  } else {
    json.key("owner_uic").null();
  }
  if (f.protection) {
    json.key("protection").plain(formatProtection(*f.protection, kFileAccessLetters).view());
  } else {
    json.key("protection").null();
  }
  // The type of this value varies: null when not recorded, a string for a known code, a number for
  // an unknown one.
  if (!f.recordFormat) {
    json.key("record_format").null();
  } else if (const RecordFormatName* name = recordFormat(*f.recordFormat)) {
    json.key("record_format").plain(name->json);
  } else {
    json.key("record_format").unsignedNumber(*f.recordFormat);
  }
  json.key("directory").boolean(f.directory);
  json.key("complete").boolean(f.complete());
  if (!f.complete()) json.key("blocks_present").unsignedNumber(f.blocksPresent);
  json.endObject();
}

// Adds the "check" member to the open object, with raw counts and flags where writeCheckLines
// makes sentences of them.
void writeJsonCheck(Json& json, const CheckResult& c, const std::optional<std::string>& lastWhole) {
  json.key("check").beginObject();
  constexpr std::string_view kVerdicts[] = {"intact", "damaged", "cut"};
  // The verdict's numeric value is the index, so the names above must stay in the order of the
  // enumeration and grow with it.
  json.key("verdict").plain(kVerdicts[static_cast<std::size_t>(c.verdict)]);
  json.key("data_blocks").unsignedNumber(c.dataBlocks);
  json.key("redundancy_blocks").unsignedNumber(c.redundancyBlocks);
  json.key("bad_blocks").unsignedNumber(c.badBlocks);
  json.key("crcs").boolean(c.crcs);
  // False both when there are no CRCs and when they were not read; "crcs" tells the two apart.
  json.key("crcs_verified").boolean(c.crcs && c.crcsRead);
  // The place of the cut and the last whole file have a meaning for this verdict alone, so the
  // keys are absent for the others.
  if (c.verdict == CheckResult::Verdict::Cut) {
    json.key("end").unsignedNumber(c.end);
    json.key("inside_block").boolean(c.insideBlock);
    if (lastWhole) {
      json.key("last_whole_file").latin1(
          saveset::Bytes(reinterpret_cast<const std::uint8_t*>(lastWhole->data()), lastWhole->size()));
    } else {
      json.key("last_whole_file").null();
    }
  }
  if (c.padded()) {
    json.key("padding").beginObject();
    json.key("bytes").unsignedNumber(c.trailingBytes);
    // Relies on padded() being true only when a pad byte was found.
    json.key("byte").unsignedNumber(*c.trailingPad);
    json.endObject();
  }
  // Padding is described here as well, so "trailing" covers whatever follows the saveset, and
  // "padding" marks the case where it counts as that.
  if (c.trailingBytes != 0) {
    json.key("trailing").beginObject();
    json.key("bytes").unsignedNumber(c.trailingBytes);
    json.key("more").boolean(c.trailingMore);
    json.key("examined").unsignedNumber(c.trailingExamined);
    if (c.trailingPad) {
      json.key("pad_byte").unsignedNumber(*c.trailingPad);
    } else {
      json.key("pad_byte").null();
    }
    json.endObject();
  }
  if (c.incompleteFiles != 0) json.key("incomplete_files").unsignedNumber(c.incompleteFiles);
  // Written even when empty. Should the list be shorter than the damage, "bad_blocks" above still
  // gives the full count.
  json.key("faults").beginArray();
  for (const saveset::CheckFault& f : c.faults) {
    json.beginObject();
    json.key("block").unsignedNumber(f.block);
    json.key("offset").unsignedNumber(f.offset);
    json.key("what").plain(problemText(f.what).json);
    // Given for each fault, also where the text report makes no remark on restoring.
    json.key("restorable").boolean(f.restorable);
    if (f.what == BlockProblem::Parity) {
      json.key("first_block").unsignedNumber(f.firstBlock);
      json.key("last_block").unsignedNumber(f.lastBlock);
    }
    if (f.what == BlockProblem::GroupSize) {
      // As in the text: the size a closing redundancy block found for its group, or the saveset's
      // group size when a data block stands in its place.
      json.key("group_blocks").unsignedNumber(f.redundancy ? f.at : c.groupSize);
    }
    json.endObject();
  }
  json.endArray();
  json.endObject();
}

}  // namespace bckinfo::report
