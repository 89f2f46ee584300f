#include "cli/operand_report.h"

#include "cli/walk_report.h"

#include "report/json_report.h"
#include "report/tape_report.h"
#include "report/text_report.h"
#include "tape/tape.h"

namespace bckinfo::cli {

// Every saveset on a tape image, and with -v the tape's labels and marks.
// Returns whether the image and each saveset were read whole.
namespace {

bool reportTape(output::Console& console, saveset::Input& input, saveset::Decoder& decoder, Modes modes,
                const char* operand) {
  output::Writer& out = console.out();
  tape::TapeWalk walk(input);
  saveset::Input firstBlock;
  bool whole = true;
  while (std::optional<tape::TapeEvent> event = walk.next()) {
    if (event->kind == tape::TapeEvent::Kind::DataFile) {
      firstBlock.openMemory(event->file.firstRecord);
      saveset::Saveset saveset = decoder.decode(firstBlock);
      if (saveset.fault && saveset.fault->stage == saveset::ReadStage::BlockHeader) {
        saveset.fault.reset();  // a record too short for a block header: a file, but no saveset
      }
      if (modes.json) {
        report::writeJsonReport(out, operand, saveset, modes.verbose, &event->file);
      } else {
        if (!modes.quiet) report::writeTapeFileHeader(out, operand, event->file);
        report::writeTextReport(console, saveset, modes.verbose);
        if (event->file.badRecord && saveset.recognised()) report::writeBadRecordNote(out);
      }
      whole = whole && !saveset.fault;
    } else if (modes.json) {
      if (event->kind == tape::TapeEvent::Kind::Fault) {
        report::writeJsonTapeFault(out, operand, *event);
        whole = false;
      }
    } else if (!report::writeTapeEvent(console, operand, *event, modes.verbose)) {
      whole = false;
    }
    out.flushIfTerminal();
  }
  input.close();
  return whole;
}

}  // namespace

// What the report of an opened operand says. Also called by the workers
// that read ahead, each with its own console, input and decoder. Returns
// whether the operand was read whole.
bool reportOpened(output::Console& console, saveset::Input& input, saveset::Decoder& decoder, Modes modes,
                  const char* operand, bool nameHeader) {
  output::Writer& out = console.out();
  // What may keep the run waiting (a pipe, a terminal) gets its name first;
  // a file is read first, as it may be a tape image, which names each of
  // its savesets instead.
  const saveset::Input::Source source = input.source();
  const bool mayWait = source.fd >= 0 && !source.seekable;
  if (nameHeader && mayWait) {
    out.fileName(operand);
    out.text(":\n");
  }
  out.flushIfTerminal();
  const saveset::Saveset saveset = decoder.decode(input);
  const bool readable = !saveset.fault || saveset.fault->cause != saveset::ReadFault::Cause::ReadError;
  if (!saveset.recognised() && readable && tape::looksLikeTape(input)) {
    return reportTape(console, input, decoder, modes, operand);
  }
  if (nameHeader && !mayWait) {
    out.fileName(operand);
    out.text(":\n");
  }
  // The files and the check need a saveset whose summary was read.
  const bool walks = (modes.list || modes.check) && saveset.recognised() && !saveset.fault;
  bool whole = !saveset.fault;
  if (modes.json) {
    report::JsonTail tail;
    if (walks) tail = [&](output::Json& json) { whole = walkSaveset(out, &json, modes, saveset, input); };
    report::writeJsonReport(out, operand, saveset, modes.verbose, nullptr, tail);
  } else {
    report::writeTextReport(console, saveset, modes.verbose);
    if (walks) whole = walkSaveset(out, nullptr, modes, saveset, input);
  }
  out.flushIfTerminal();
  input.close();
  return whole;
}

}  // namespace bckinfo::cli
