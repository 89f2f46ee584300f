#include "cli/operand_report.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "cli/container_report.h"
#include "report/json_report.h"
#include "report/tape_report.h"
#include "report/text_report.h"
#include "report/transfer_report.h"
#include "tape/tape.h"
#include "transfer/diagnose.h"
#include "transfer/undo.h"

namespace bckinfo::cli {

namespace {

// With -j a saveset's object waits for the EOF1 label after its data file,
// which may warn of a block count that is not the one counted: the warning
// goes into the object. What the object needs is kept here meanwhile.
class HeldObject {
 public:
  explicit HeldObject(const report::InContainer* in) : in_(in) {}

  // The first record of the data file, kept for the decoding.
  saveset::Bytes hold(const tape::DataFile& file) {
    record_.assign(file.firstRecord.begin(), file.firstRecord.end());
    file_ = file;
    file_.firstRecord = saveset::Bytes(record_.data(), record_.size());
    keep(file.name, name_, file_.name);
    keep(file.volume, volume_, file_.volume);
    return file_.firstRecord;
  }
  void decoded(const saveset::Saveset& saveset) {
    saveset_ = saveset;
    held_ = true;
  }
  // Writes the object, if one waits; valid until the next decoding.
  void write(output::Writer& out, std::string_view operand, bool verbose, std::string_view warning = {}) {
    if (!held_) return;
    held_ = false;
    report::writeJsonReport(out, operand, saveset_, verbose, &file_, in_, warning);
  }

 private:
  static void keep(const std::optional<saveset::Bytes>& text, std::vector<std::uint8_t>& into,
                   std::optional<saveset::Bytes>& view) {
    if (!text) return;
    into.assign(text->begin(), text->end());
    view = saveset::Bytes(into.data(), into.size());
  }

  const report::InContainer* in_;
  bool held_ = false;
  std::vector<std::uint8_t> record_, name_, volume_;
  tape::DataFile file_{};
  saveset::Saveset saveset_{};
};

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

// A saveset that a transfer damaged is looked for only in what failed, so
// that a saveset that is read whole costs nothing more.
bool mayBeTransferred(const saveset::Saveset& saveset) {
  const bool readable = !saveset.fault || saveset.fault->cause != saveset::ReadFault::Cause::ReadError;
  return readable && (!saveset.recognised() || saveset.fault);
}

}  // namespace

std::optional<Reported> reportTransferred(output::Console& console, saveset::Input& input, saveset::Decoder& decoder,
                                          Modes modes, const saveset::Saveset& stored, std::string_view operand,
                                          std::string_view label, const report::InContainer* in, bool nameHeader) {
  if (!mayBeTransferred(stored)) return std::nullopt;
  const std::optional<transfer::Diagnosis> found = transfer::diagnose(input);
  if (!found) return std::nullopt;
  output::Writer& out = console.out();
  if (nameHeader && !modes.quiet && !modes.json) {
    out.fileName(label);
    out.text(":\n");
  }
  if (!modes.json) console.message(label, report::transferMessage(*found));
  // Read through the undone form, from the start again: the stored bytes
  // that diagnose() read are held by input, and the rest follows them.
  transfer::Original original(input);
  transfer::Undone undone(found->form, original, found->blockSize, found->crcs);
  saveset::Input undoneInput;
  saveset::Saveset saveset = stored;
  if (found->readThrough) {
    undoneInput.openPull(undone.pullSource());
    saveset = decoder.decode(undoneInput);
  }
  if (modes.json) {
    report::writeJsonReport(out, operand, saveset, modes.verbose, nullptr, in, {}, &*found);
  } else {
    report::writeTextReport(console, label, saveset, modes.verbose);
  }
  out.flushIfTerminal();
  undoneInput.close();
  return Reported{false, outOfMemory(saveset)};
}

// Every saveset on a tape image, and with -v the tape's labels and marks.
Reported reportTape(output::Console& console, saveset::Input& input, saveset::Decoder& decoder, Modes modes,
                    std::string_view operand, std::string_view label, const report::InContainer* in, bool mayWait) {
  output::Writer& out = console.out();
  tape::TapeWalk walk(input);
  saveset::Input firstBlock;
  HeldObject held(in);
  Reported reported{true, false};
  bool& whole = reported.whole;
  bool answered = false;  // a saveset or a fault was reported
  while (std::optional<tape::TapeEvent> event = walk.next()) {
    if (event->kind == tape::TapeEvent::Kind::DataFile) {
      answered = true;
      if (modes.json) held.write(out, operand, modes.verbose);
      firstBlock.openMemory(modes.json ? held.hold(event->file) : event->file.firstRecord);
      saveset::Saveset saveset = decoder.decode(firstBlock);
      if (saveset.fault && saveset.fault->stage == saveset::ReadStage::BlockHeader) {
        saveset.fault.reset();  // a record too short for a block header: a file, but no saveset
      }
      if (modes.json) {
        held.decoded(saveset);
      } else {
        if (!modes.quiet) report::writeTapeFileHeader(out, label, event->file);
        report::writeTextReport(console, label, saveset, modes.verbose);
        if (event->file.badRecord && saveset.recognised()) report::writeBadRecordNote(out);
      }
      whole = whole && !saveset.fault;
      reported.outOfMemory = reported.outOfMemory || outOfMemory(saveset);
    } else if (modes.json) {
      if (event->kind == tape::TapeEvent::Kind::Label && event->label.is("EOF1")) {
        held.write(out, operand, modes.verbose, report::blockCountWarning(*event).value_or(std::string()));
      } else if (event->kind == tape::TapeEvent::Kind::Fault) {
        held.write(out, operand, modes.verbose);
        report::writeJsonTapeFault(out, operand, *event, in);
        answered = true;
        whole = false;
      }
    } else if (!report::writeTapeEvent(console, label, *event, modes.verbose)) {
      answered = true;
      whole = false;
    }
    flushBeforeWaiting(out, mayWait);
    if (out.error() != 0) break;  // nobody reads any more
  }
  if (modes.json) held.write(out, operand, modes.verbose);
  if (!answered) {
    // Labels and marks only: the operand still gets its answer.
    if (modes.json) {
      report::writeJsonTapeWithoutSaveset(out, operand, walk.volume(), in);
    } else {
      console.message(label, report::kTapeWithoutSaveset);
    }
  }
  out.flushIfTerminal();
  input.close();
  return reported;
}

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
    return reportTape(console, input, decoder, modes, operand, operand, nullptr, mayWait);
  }
#ifdef BCKINFO_HAVE_ARCHIVE
  // A container is looked for only in what is neither a saveset nor a
  // tape image, so that those cost nothing more.
  if (!saveset.recognised() && readable && (!saveset.fault || saveset.fault->stage == saveset::ReadStage::BlockHeader)) {
    if (const std::optional<bool> whole = reportContainer(console, input, modes, operand, nameHeader && !mayWait)) {
      input.close();
      return {*whole, false};
    }
  }
#endif
  if (const std::optional<Reported> transferred = reportTransferred(console, input, decoder, modes, saveset, operand,
                                                                    operand, nullptr, nameHeader && !mayWait)) {
    input.close();
    return *transferred;
  }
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
  return {!saveset.fault, outOfMemory(saveset)};
}

}  // namespace bckinfo::cli
