/*
 * Writes block headers, record headers and summary items as labelled text lines. Small helpers
 * each write one line in one number style, and the header dumps are fixed sequences of them.
 * writeAttributeLines() instead walks the items of a summary record, looks each type up for the
 * record's kind, and passes known values to dumpValue(), which picks the format from the type's
 * table row. The only state is the walk's own position, so the calls don't depend on each other.
 */
#include "report/dump.h"

#include <optional>

#include "saveset/walk.h"

namespace bckinfo::report {
namespace {

using output::Line;
using output::Writer;
using saveset::AttributeItem;
using saveset::AttributeType;
using saveset::Bytes;

// Widths of the two reserved areas of the block header and of the one in
// the record header, as the dumps name them.
constexpr unsigned kBlockReservedFirst = 20;
constexpr unsigned kBlockReservedSecond = 22;
constexpr unsigned kRecordReserved = 2;

// "  LABEL: value\n" lines, one call a line. Labels are short literals:
// a label and three numbers fit kLabelRoom.
constexpr std::size_t kLabelRoom = 128;

void decimalLine(Writer& out, std::string_view label, std::uint64_t value) {
  Line(out, kLabelRoom).text(label).unsignedNumber(value).character('\n');
}

// The field is held unsigned but shown as signed: 0xFFFFFFFF prints as -1.
void signedLine(Writer& out, std::string_view label, std::uint32_t value) {
  Line(out, kLabelRoom).text(label).number(static_cast<std::int32_t>(value)).character('\n');
}

void hexLine(Writer& out, std::string_view label, std::uint64_t value, unsigned digits) {
  Line(out, kLabelRoom).text(label).hex(value, digits).character('\n');
}

// The label brings the opening quote and the closing one is added here. The text goes straight to
// out, not through a Line, whose room is set for short labels and numbers.
void quotedLine(Writer& out, std::string_view label, Bytes text) {
  out.text(label);
  out.fileText(text);
  out.text("\"\n");
}

void reservedLine(Writer& out, unsigned count) {
  Line(out, kLabelRoom).text("  ").unsignedNumber(count).text(" bytes reserved\n");
}

// Three numbers joined by commas, such as 12,3,1, so the line asks for room for three on top of
// the label.
void fileIdentifierLine(Writer& out, std::string_view label, const saveset::FileIdentifier& id) {
  Line(out, kLabelRoom + 3 * Writer::kNumberRoom)
      .text(label)
      .unsignedNumber(id.fileNumber())
      .character(',')
      .unsignedNumber(id.SEQ)
      .character(',')
      .unsignedNumber(id.RVN)
      .character('\n');
}

// The value of a known item after "  NAME: ", in its row's dump style.
void dumpValue(Writer& out, const AttributeType& type, Bytes value) {
  using enum saveset::DumpStyle;
  if (type.dump == Hex || type.dump == Decimal) {
    // Names are short: the label and the number fit one line's room.
    Line line(out, kLabelRoom + Writer::kNumberRoom);
    line.text("  ").text(type.name).text(": ");
    const std::uint64_t number = saveset::littleEndianValue(value);
    if (type.dump == Hex) {
      line.text("0x").hex(number, type.hexDigits);
    } else if (type.form == saveset::ValueForm::Signed32) {
      // The value was read into 64 unsigned bits, so it is narrowed to 32 before the sign counts:
      // 0xFFFFFFFE prints as -2, not 4294967294.
      line.number(static_cast<std::int32_t>(number));
    } else if (type.form == saveset::ValueForm::Signed64) {
      line.number(static_cast<std::int64_t>(number));
    } else {
      line.unsignedNumber(number);
    }
    line.character('\n');
    return;
  }
  // Byte strings are as long as the file says: written after their label.
  const bool quoted = type.dump == Quoted || type.dump == Escaped;
  // The opening quote is chosen here and the closing one at the end by the same flag, so the two
  // stay paired.
  Line(out, kLabelRoom).text("  ").text(type.name).text(quoted ? ": \"" : ": ");
  if (type.dump == Quoted) {
    out.fileText(value);
  } else if (type.dump == Escaped) {
    out.escapedBytes(value);
  } else {
    out.hexBytes(value, type.dump == SpacedHexBytes);
  }
  out.text(quoted ? "\"\n" : "\n");
}

// Any kind other than BackupSummary is worded as a volume summary, so a further kind would need
// its own text here.
void unknownTypeLine(Writer& out, saveset::RecordKind record, std::uint16_t type) {
  Line(out, kLabelRoom)
      .text(record == saveset::RecordKind::BackupSummary ? "  unknown backup summary type 0x"
                                                         : "  unknown volume summary type 0x")
      .hex(type, 2)
      .character('\n');
}

}  // namespace

void dumpBlockHeader(Writer& out, const saveset::BlockHeader& h) {
  out.text("Block header\n");
  decimalLine(out, "  SIZE: ", h.SIZE);
  decimalLine(out, "  OPSYS: ", h.OPSYS);
  decimalLine(out, "  SUBSYS: ", h.SUBSYS);
  decimalLine(out, "  APPLIC: ", h.APPLIC);
  signedLine(out, "  NUMBER: ", h.NUMBER);
  reservedLine(out, kBlockReservedFirst);
  hexLine(out, "  STRUCLEV: 0x", h.STRUCLEV, 4);
  decimalLine(out, "  VOLNUM: ", h.VOLNUM);
  hexLine(out, "  CRC: 0x", h.CRC, 8);
  signedLine(out, "  BLOCKSIZE: ", h.BLOCKSIZE);
  hexLine(out, "  FLAGS: 0x", h.FLAGS, 8);
  quotedLine(out, "  SSNAME: \"", h.SSNAME.shown());
  fileIdentifierLine(out, "  FID: ", h.FID);
  fileIdentifierLine(out, "  DID: ", h.DID);
  quotedLine(out, "  FILENAME: \"", h.FILENAME.shown());
  // The record attributes are shown only when the header holds a file name; with a count of 0
  // these seven lines are left out.
  if (h.FILENAME.count != 0) {
    hexLine(out, "  RTYPE: 0x", h.RTYPE, 2);
    hexLine(out, "  RATTRIB: 0x", h.RATTRIB, 2);
    decimalLine(out, "  RSIZE: ", h.RSIZE);
    decimalLine(out, "  BKTSIZE: ", h.BKTSIZE);
    decimalLine(out, "  VFCSIZE: ", h.VFCSIZE);
    decimalLine(out, "  MAXREC: ", h.MAXREC);
    signedLine(out, "  FILESIZE: ", h.FILESIZE);
  }
  reservedLine(out, kBlockReservedSecond);
  hexLine(out, "  CHECKSUM: 0x", h.CHECKSUM, 4);
}

void dumpRecordHeader(Writer& out, const saveset::RecordHeader& h) {
  out.text("Record header\n");
  decimalLine(out, "  RSIZE: ", h.RSIZE);
  decimalLine(out, "  RTYPE: ", h.RTYPE);
  hexLine(out, "  FLAGS: 0x", h.FLAGS, 8);
  signedLine(out, "  ADDRESS: ", h.ADDRESS);
  hexLine(out, "  BLOCKFLAGS: 0x", h.BLOCKFLAGS, 4);
  reservedLine(out, kRecordReserved);
}

void writeAttributeLines(Writer& out, Bytes data, saveset::RecordKind record, bool verbose) {
  if (verbose) {
    out.text("Data\n");
    // When no structure level can be had the line is left out, and the walk below still runs over
    // the same data.
    if (std::optional<std::uint16_t> level = saveset::structureLevel(data)) {
      hexLine(out, "  STRUCLEV: 0x", *level, 4);
    }
  }
  saveset::AttributeWalk walk(data);
  while (std::optional<AttributeItem> item = walk.next()) {
    if (verbose) {
      // Written before the item's kind is looked at, so the end item and an overrunning one show
      // their SIZE and TYPE as well.
      Line(out, kLabelRoom)
          .text("  SIZE: ")
          .unsignedNumber(item->size)
          .text(", TYPE: ")
          .unsignedNumber(item->type)
          .character('\n');
    }
    if (item->kind == AttributeItem::Kind::End) {
      if (verbose) {
        Line(out, kLabelRoom).text("  ").unsignedNumber(item->paddingBytes(data)).text(" padding bytes\n");
      }
      return;
    }
    // An overrunning item ends the walk before its type is looked up, so it gets neither a value
    // nor an unknown-type line.
    if (item->kind == AttributeItem::Kind::Overrun) {
      return;
    }
    const AttributeType* type = saveset::findAttributeType(record, item->type);
    if (type == nullptr) {
      unknownTypeLine(out, record, item->type);
    } else if (verbose) {
      // takeValue() may give nothing for a known type; the item then shows only its SIZE and TYPE,
      // and the walk goes on.
      if (std::optional<Bytes> value = saveset::takeValue(*type, *item)) {
        dumpValue(out, *type, *value);
      }
    }
  }
}

}  // namespace bckinfo::report
