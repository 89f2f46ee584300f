#include "cli/operand_report.h"

#include <cerrno>

#include "report/json_report.h"
#include "report/tape_report.h"
#include "report/text_report.h"
#include "tape/tape.h"

namespace bckinfo::cli {

namespace {

bool outOfMemory(const saveset::Saveset& saveset) {
  return saveset.fault && saveset.fault->cause == saveset::ReadFault::Cause::ReadError &&
         saveset.fault->error == ENOMEM;
}

// What is written so far goes out before a read that may wait (a pipe, a
// FIFO, a terminal); on a terminal, all the time.
void flushBeforeWaiting(output::Writer& out, bool mayWait) {
  if (mayWait) {
    out.flush();
  } else {
    out.flushIfTerminal();
  }
}

// Every saveset on a tape image, and with -v the tape's labels and marks.
Reported reportTape(output::Console& console, saveset::Input& input, saveset::Decoder& decoder, Modes modes,
                    const char* operand, bool mayWait) {
  output::Writer& out = console.out();
  tape::TapeWalk walk(input);
  saveset::Input firstBlock;
  Reported reported{true, false};
  bool& whole = reported.whole;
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
      reported.outOfMemory = reported.outOfMemory || outOfMemory(saveset);
    } else if (modes.json) {
      if (event->kind == tape::TapeEvent::Kind::Fault) {
        report::writeJsonTapeFault(out, operand, *event);
        whole = false;
      }
    } else if (!report::writeTapeEvent(console, operand, *event, modes.verbose)) {
      whole = false;
    }
    flushBeforeWaiting(out, mayWait);
    if (out.error() != 0) break;  // nobody reads any more
  }
  input.close();
  return reported;
}

}  // namespace

// What the report of an opened operand says. Also called by the workers
// that read ahead, each with its own console, input and decoder. Returns
// what became of it.
Reported reportOpened(output::Console& console, saveset::Input& input, saveset::Decoder& decoder, Modes modes,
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
  flushBeforeWaiting(out, mayWait);
  const saveset::Saveset saveset = decoder.decode(input);
  const bool readable = !saveset.fault || saveset.fault->cause != saveset::ReadFault::Cause::ReadError;
  if (!saveset.recognised() && readable && tape::looksLikeTape(input)) {
    return reportTape(console, input, decoder, modes, operand, mayWait);
  }
  if (nameHeader && !mayWait) {
    out.fileName(operand);
    out.text(":\n");
  }
  if (modes.json) {
    report::writeJsonReport(out, operand, saveset, modes.verbose);
  } else {
    report::writeTextReport(console, saveset, modes.verbose);
  }
  out.flushIfTerminal();
  input.close();
  return {!saveset.fault, outOfMemory(saveset)};
}

}  // namespace bckinfo::cli
