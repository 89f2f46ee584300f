/*
 * Words what a walk over a tape image finds beside the savesets themselves. writeTapeEvent takes
 * one event at a time and sends descriptive lines to the console's writer, but faults and block
 * count warnings to its messages. tapeFaultText and blockCountWarning return their texts without
 * writing them, so that other reports can use the same wording. Short pieces are built in a Line,
 * while text taken from the tape goes through fileText.
 */
#include "report/tape_report.h"

#include <cstring>

#include "platform/platform.h"

namespace bckinfo::report {
namespace {

using output::Line;
using output::Writer;
using tape::TapeEvent;

constexpr std::size_t kLineRoom = 128;

void atByte(Line& line, std::uint64_t offset) { line.text(" at byte ").unsignedNumber(offset); }

// "What at byte N" on a line of its own.
void placeLine(Writer& out, std::string_view what, std::uint64_t offset) {
  Line line(out, kLineRoom);
  line.text(what);
  atByte(line, offset);
  line.character('\n');
}

// "NAME at byte N: " and the label's fields.
void labelLine(Writer& out, const TapeEvent& event) {
  const tape::Label& label = event.label;
  {
    // The inner block ends this Line before the label's fields are written to out directly.
    Line line(out, kLineRoom);
    line.text(std::string_view(reinterpret_cast<const char*>(label.text.data()), 4));
    atByte(line, event.offset);
  }
  // Columns count from 1 and include both ends, so 5 is the first after the four-letter name and
  // columns(5, 5) is a single character. A label of another kind gets just its name and offset.
  if (label.is("VOL1")) {
    out.text(": volume ");
    out.fileText(label.columns(5, 10));
    out.text(", owner ");
    out.fileText(label.columns(38, 51));
  } else if (label.is("HDR1") || label.is("EOF1")) {
    out.text(": file ");
    out.fileText(label.columns(5, 21));
    out.text(", sequence ");
    out.fileText(label.columns(32, 35));
    if (label.is("EOF1")) {
      out.text(", block count ");
      out.fileText(label.columns(55, 60));
      // The walk's own count is shown beside the one the label states, when there is one, so that
      // the two can be compared.
      if (event.recordsCounted) {
        Line(out, kLineRoom).text(", ").unsignedNumber(*event.recordsCounted).text(" records counted");
      }
    }
  } else if (label.is("HDR2")) {
    out.text(": record format ");
    out.fileText(label.columns(5, 5));
    out.text(", block length ");
    out.fileText(label.columns(6, 10));
  }
  out.character('\n');
}

}  // namespace

void writeTapeFileHeader(Writer& out, std::string_view operand, const tape::DataFile& file) {
  out.fileName(operand);
  // This Line is a temporary that ends with the statement, before out is written to again.
  Line(out, kLineRoom).text(", file ").unsignedNumber(file.number);
  if (file.name) {
    out.text(" (");
    out.fileText(*file.name);
    out.character(')');
  }
  out.text(":\n");
}

void writeBadRecordNote(Writer& out) { out.text("Tape block read with error\n"); }

std::string tapeFaultText(const TapeEvent& event) {
  const std::string at = std::to_string(event.offset);
  switch (event.fault) {
    case TapeEvent::Fault::CutShort: return "tape image cut short inside the record at byte " + at;
    case TapeEvent::Fault::NoEndMark: return "tape image ends at byte " + at + " without an end-of-tape mark";
    case TapeEvent::Fault::LengthMismatch:
      return "the length word after the record at byte " + at + " is not the one before it";
    case TapeEvent::Fault::Reserved: {
      // Room for "0x", eight hexadecimal digits and the closing zero byte: 2 + 8 + 1 = 11.
      char word[11];
      word[0] = '0';
      word[1] = 'x';
      output::put::powerOfTwo<4>(word + 2, event.word, 8);
      word[10] = '\0';
      return std::string("reserved marker ") + word + " at byte " + at;
    }
    // The platform's error text stands alone here, without the offset that the other faults give.
    case TapeEvent::Fault::ReadError: return platform::errorText(event.error);
  }
  return "tape image cut short at byte " + at;
}

// Applies only to an EOF1 label for which the walk has a count of records; without that count
// there is nothing to compare.
std::optional<std::string> blockCountWarning(const TapeEvent& event) {
  if (event.kind != TapeEvent::Kind::Label || !event.label.is("EOF1") || !event.recordsCounted) {
    return std::nullopt;
  }
  const std::optional<std::uint32_t> count = event.label.number(55, 60);
  // Two optionals are compared, and the right one is known to be set. A label that yields no
  // number therefore differs too, and is reported as counting "no blocks". A label with 12 after
  // 11 records gives "counts 12 blocks, the file before it holds 11".
  if (count == event.recordsCounted) {
    return std::nullopt;
  }
  return "EOF1 at byte " + std::to_string(event.offset) + " counts " +
         (count ? std::to_string(*count) : std::string("no")) + " blocks, the file before it holds " +
         std::to_string(*event.recordsCounted);
}

bool writeTapeEvent(output::Console& console, std::string_view operand, const TapeEvent& event, bool verbose) {
  Writer& out = console.out();
  switch (event.kind) {
    case TapeEvent::Kind::TapeMark:
      if (verbose) placeLine(out, "Tape mark", event.offset);
      return true;
    case TapeEvent::Kind::Gap:
      if (verbose) placeLine(out, "Erase gap", event.offset);
      return true;
    case TapeEvent::Kind::PrivateRecord:
      if (verbose) {
        Line line(out, kLineRoom);
        // The shift binds before the mask, so this takes bits 28 to 30 and drops the top bit: a
        // word starting with hex digit 5 is class 5, one starting with 9 is class 1.
        line.text("Private record of class ").unsignedNumber(event.word >> 28 & 7);
        atByte(line, event.offset);
        line.text(", ").unsignedNumber(event.length).text(" bytes: skipped\n");
      }
      return true;
    case TapeEvent::Kind::Label:
      if (verbose) labelLine(out, event);
      // Outside the verbose test, so a wrong block count is reported even when the label is not
      // shown. It does not count as a fault, and the result stays true.
      if (const std::optional<std::string> warning = blockCountWarning(event)) console.message(operand, *warning);
      return true;
    case TapeEvent::Kind::End:
      if (verbose) placeLine(out, "End of tape", event.offset);
      return true;
    case TapeEvent::Kind::Fault:
      console.message(operand, tapeFaultText(event));
      return false;
    // Data events write nothing here and are no fault; writeTapeFileHeader serves the start of a
    // data file.
    case TapeEvent::Kind::DataFile:
    case TapeEvent::Kind::DataRecord: return true;
  }
  return true;
}

}  // namespace bckinfo::report
