#include "cli/operand_report.h"

#include "cli/container_report.h"
#include "report/json_report.h"
#include "report/tape_report.h"
#include "report/text_report.h"
#include "tape/tape.h"

namespace bckinfo::cli {

// Every saveset on a tape image, and with -v the tape's labels and marks.
// Returns whether the image and each saveset were read whole.
bool reportTape(output::Console& console, saveset::Input& input, saveset::Decoder& decoder, Modes modes,
                std::string_view operand, std::string_view label, const report::InContainer* in) {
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
        report::writeJsonReport(out, operand, saveset, modes.verbose, &event->file, in);
      } else {
        if (!modes.quiet) report::writeTapeFileHeader(out, label, event->file);
        report::writeTextReport(console, label, saveset, modes.verbose);
        if (event->file.badRecord && saveset.recognised()) report::writeBadRecordNote(out);
      }
      whole = whole && !saveset.fault;
    } else if (modes.json) {
      if (event->kind == tape::TapeEvent::Kind::Fault) {
        report::writeJsonTapeFault(out, operand, *event, in);
        whole = false;
      }
    } else if (!report::writeTapeEvent(console, label, *event, modes.verbose)) {
      whole = false;
    }
    out.flushIfTerminal();
  }
  input.close();
  return whole;
}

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
    return reportTape(console, input, decoder, modes, operand, operand, nullptr);
  }
#ifdef BCKINFO_HAVE_ARCHIVE
  // A container is looked for only in what is neither a saveset nor a
  // tape image, so that those cost nothing more.
  if (!saveset.recognised() && readable && (!saveset.fault || saveset.fault->stage == saveset::ReadStage::BlockHeader)) {
    if (const std::optional<bool> whole = reportContainer(console, input, modes, operand, nameHeader && !mayWait)) {
      input.close();
      return *whole;
    }
  }
#endif
  if (nameHeader && !mayWait) {
    out.fileName(operand);
    out.text(":\n");
  }
  if (modes.json) {
    report::writeJsonReport(out, operand, saveset, modes.verbose);
  } else {
    report::writeTextReport(console, operand, saveset, modes.verbose);
  }
  out.flushIfTerminal();
  input.close();
  return !saveset.fault;
}

}  // namespace bckinfo::cli
