#include "cli/operand_report.h"

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/container_report.h"
#include "cli/walk_report.h"
#include "container/magic.h"
#include "report/json_report.h"
#include "report/tape_report.h"
#include "report/text_report.h"
#include "report/transfer_report.h"
#include "tape/tape.h"
#include "transfer/block_check.h"
#include "transfer/diagnose.h"
#include "transfer/undo.h"

namespace bckinfo::cli {

namespace {

// With -j a saveset's object waits for the EOF1 label after its data file,
// which may warn of a block count that is not the one counted: the warning
// goes into the object. What the object needs is kept here meanwhile.
class HeldObject {
 public:
  HeldObject(const report::InContainer* in, const transfer::Diagnosis* transfer) : in_(in), transfer_(transfer) {}

  // The first record of the data file, kept for the decoding.
  saveset::Bytes hold(const tape::DataFile& file) {
    record_.assign(file.firstRecord.begin(), file.firstRecord.end());
    file_ = file;
    file_.firstRecord = saveset::Bytes(record_.data(), record_.size());
    keep(file.name, name_, file_.name);
    keep(file.volume, volume_, file_.volume);
    return file_.firstRecord;
  }
  // What hold() kept.
  saveset::Bytes held() const { return file_.firstRecord; }
  const tape::DataFile& file() const { return file_; }
  // failsCheck: no saveset, under --check; the object says so.
  void decoded(const saveset::Saveset& saveset, bool failsCheck) {
    saveset_ = saveset;
    held_ = true;
    failsCheck_ = failsCheck;
  }
  // Writes the object, if one waits; valid until the next decoding.
  void write(output::Writer& out, std::string_view operand, bool verbose, std::string_view warning = {}) {
    if (!held_) return;
    held_ = false;
    report::JsonTail tail;
    if (failsCheck_) tail = report::writeJsonNoSavesetCheck;
    report::writeJsonReport(out, operand, saveset_, verbose, &file_, in_, warning, tail, transfer_);
  }

 private:
  static void keep(const std::optional<saveset::Bytes>& text, std::vector<std::uint8_t>& into,
                   std::optional<saveset::Bytes>& view) {
    if (!text) return;
    into.assign(text->begin(), text->end());
    view = saveset::Bytes(into.data(), into.size());
  }

  const report::InContainer* in_;
  const transfer::Diagnosis* transfer_;
  bool held_ = false;
  bool failsCheck_ = false;
  std::vector<std::uint8_t> record_, name_, volume_;
  tape::DataFile file_{};
  saveset::Saveset saveset_{};
};

#ifndef BCKINFO_HAVE_ARCHIVE
constexpr std::string_view kCannotReadArchives = "this build cannot read archives";
#endif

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

// A saveset that a transfer damaged is looked for only in what failed (a
// summary record whose items run past its end, as a CR put before an LF
// makes them), so that a saveset that is read whole costs nothing more.
bool mayBeTransferred(const saveset::Saveset& saveset) {
  const bool readable = saveset.readable();
  const bool overrun = (saveset.backupRecord && saveset.backupRecord->overrun) ||
                       (saveset.volumeRecord && saveset.volumeRecord->overrun);
  return readable && (!saveset.recognised() || saveset.fault || overrun);
}

// The blocks of a saveset on a tape, one record each: the first from the
// DataFile event, the rest from the DataRecord events after it.
class TapeSavesetWalk {
 public:
  TapeSavesetWalk(output::Writer& out, output::Json* json, Modes modes, const saveset::Saveset& saveset,
                  saveset::Bytes firstRecord, const RepairFor& repairFor)
      : out_(out), json_(json), modes_(modes), transfer_(repairFor.undone), report_(out, json, modes, saveset, repairFor) {
    take(firstRecord);
  }
  void take(saveset::Bytes record) {
    report_.block(blocks_.take(record, offset_), blocks_.crcs());
    offset_ += record.size();
  }
  bool finish() { return writeWalkEnd(out_, json_, modes_, report_.finish(), transfer_); }

 private:
  output::Writer& out_;
  output::Json* json_;
  Modes modes_;
  const transfer::Diagnosis* transfer_;
  saveset::BlockWalk blocks_;
  WalkReport report_;
  std::uint64_t offset_ = 0;  // in the saveset, as its file would hold it
};

// Counts what a report of saveset tells, where modes asks: a saveset, or
// a read that failed.
void countSaveset(Modes modes, const saveset::Saveset& saveset, bool transferred) {
  if (modes.found == nullptr) return;
  if (!saveset.readable()) {
    ++modes.found->errors;
  } else if (transferred || !mayBeContainer(saveset)) {
    ++modes.found->savesets;
  }
}

}  // namespace

bool writeSavesetReport(output::Console& console, Modes modes, std::string_view operand, std::string_view label,
                        const saveset::Saveset& saveset, const report::InContainer* in, const WriteWalk& walk,
                        const transfer::Diagnosis* transferred) {
  output::Writer& out = console.out();
  bool whole = !saveset.fault;
  countSaveset(modes, saveset, transferred != nullptr);
  if (modes.json) {
    report::JsonTail tail;
    if (walk) tail = [&](output::Json& json) { whole = walk(&json) && whole; };
    report::writeJsonReport(out, operand, saveset, modes.verbose, nullptr, in, {}, tail, transferred);
  } else {
    report::writeTextReport(console, label, saveset, modes.verbose);
    if (walk) whole = walk(nullptr) && whole;
  }
  out.flushIfTerminal();
  return whole;
}

std::optional<Reported> reportTransferred(output::Console& console, saveset::Input& input, saveset::Decoder& decoder,
                                          Modes modes, const saveset::Saveset& stored, std::string_view operand,
                                          std::string_view label, const report::InContainer* in, bool nameHeader,
                                          bool failedCheck) {
  if (!failedCheck && !mayBeTransferred(stored)) return std::nullopt;
  const std::optional<transfer::Diagnosis> found = transfer::diagnose(input, modes.repairDir != nullptr);
  if (!found) return std::nullopt;
  output::Writer& out = console.out();
  if (nameHeader && modes.headed()) {
    out.fileName(label);
    out.text(":\n");
  }
  if (!modes.json) {
    console.message(label, report::transferMessage(*found));
    for (const transfer::UndecidedBlock& block : found->undecided) console.message(label, report::undecidedMessage(block, found->form));
  }
  // Read through the undone form, from the start again: the stored bytes
  // that diagnose() read are held by input, and the rest follows them.
  transfer::Undone undone(*found, input.bytes(), true);
  saveset::Input undoneInput;
  saveset::Saveset saveset = stored;
  if (found->readThrough) {
    undoneInput.openPull(undone);
    saveset = decoder.decode(undoneInput);
  }
  // The damage undone is walked; what cannot be undone, as stored.
  saveset::Input& walked = found->readThrough ? undoneInput : input;
  WriteWalk walk;
  if (walksSaveset(modes, saveset)) {
    walk = [&](output::Json* json) {
      return writeWalkEnd(out, json, modes, walkSaveset(out, json, modes, saveset, walked, RepairFor{label, &*found}),
                          &*found);
    };
  }
  const bool copied = writeSavesetReport(console, modes, operand, label, saveset, in, walk, &*found);
  undoneInput.close();
  // The operand is damaged; with --repair, what counts is its copy.
  return Reported{.whole = modes.repairDir != nullptr && walk && copied, .outOfMemory = outOfMemory(saveset),
                  .heldSaveset = true};
}

namespace {

// Begins the walk of a saveset read whole (into walk) for -l or --check;
// should --check find its block 1 bad and a transfer explain it, writes
// that report instead (see reportTransferred) and returns what became of it.
std::optional<Reported> beginWalk(std::optional<SavesetWalk>& walk, output::Console& console, saveset::Input& input,
                                  saveset::Decoder& decoder, Modes modes, const saveset::Saveset& saveset,
                                  std::string_view operand, std::string_view label, const report::InContainer* in,
                                  bool nameHeader) {
  // A start that cannot be read again (a pipe, an archive's member) is
  // held for a look at what a transfer did, should block 1 fail its checks.
  if (modes.readsEveryBlock() && !input.bytes().seekable() && saveset.block) {
    (void)input.bytesAt(0, transfer::bytesExamined(saveset.block->BLOCKSIZE));
  }
  walk.emplace(modes, input);
  const saveset::WalkedBlock* first = modes.readsEveryBlock() ? walk->first() : nullptr;
  if (first == nullptr) return std::nullopt;
  if (first->problem == saveset::BlockProblem::None) {
    // The next blocks' headers, where the walk has read them already: a
    // transfer's damage to the data of block 1 or those after it shows
    // there first.
    bool fits = true;
    const std::uint32_t size = walk->blockSize();
    for (std::uint32_t number = 2; fits && number <= transfer::kBlocksExamined; ++number) {
      const std::optional<saveset::Bytes> header = walk->held(std::uint64_t{number - 1} * size, saveset::kBlockHeaderSize);
      if (!header) break;
      fits = transfer::headerInPlace(*header, number, size);
    }
    if (fits) return std::nullopt;
  }
  walk.reset();
  std::optional<Reported> transferred =
      reportTransferred(console, input, decoder, modes, saveset, operand, label, in, nameHeader, true);
  if (!transferred) walk.emplace(modes, input);
  return transferred;
}

}  // namespace

Reported reportDecoded(output::Console& console, saveset::Input& input, saveset::Decoder& decoder, Modes modes,
                       const saveset::Saveset& saveset, std::string_view operand, std::string_view label,
                       const report::InContainer* in, bool nameHeader) {
  // The files and the check need a saveset whose summary was read.
  const bool walks = walksSaveset(modes, saveset);
  std::optional<SavesetWalk> walk;
  if (walks) {
    if (const std::optional<Reported> transferred =
            beginWalk(walk, console, input, decoder, modes, saveset, operand, label, in, nameHeader)) {
      return *transferred;
    }
  }
  output::Writer& out = console.out();
  if (nameHeader && modes.headed()) {
    out.fileName(label);
    out.text(":\n");
  }
  WriteWalk writeWalk;
  if (walks) {
    // The operand's own bytes, from their start: a copy of them would be the same.
    const bool itself = in == nullptr && input.wholeFile();
    const RepairFor repairFor{label, nullptr, itself, itself ? input.wholeFileDescriptor() : -1};
    writeWalk = [&, repairFor](output::Json* json) {
      return writeWalkEnd(out, json, modes, walk->report(out, json, modes, saveset, repairFor));
    };
  } else if (modes.check && in == nullptr && holdsNoSaveset(saveset)) {
    // A member of an archive that is no saveset is one of its other files:
    // the archive fails only when it holds none.
    writeWalk = [&](output::Json* json) {
      if (json != nullptr) {
        report::writeJsonNoSavesetCheck(*json);
      } else {
        report::writeNoSavesetCheck(out);
      }
      return false;
    };
  }
  const bool whole = writeSavesetReport(console, modes, operand, label, saveset, in, writeWalk);
  return {.whole = whole, .outOfMemory = outOfMemory(saveset), .heldSaveset = saveset.recognised()};
}

// Every saveset on a tape image, and with -v the tape's labels and marks.
Reported reportTape(output::Console& console, saveset::Input& input, saveset::Decoder& decoder, Modes modes,
                    std::string_view operand, std::string_view label, const report::InContainer* in, bool mayWait,
                    const transfer::Diagnosis* transfer, std::size_t shown) {
  std::size_t events = 0;  // labels and marks given to the text report
  output::Writer& out = console.out();
  tape::TapeWalk walk(input);
  if (modes.list || modes.readsEveryBlock()) walk.readEveryRecord();
  // A pipe's start is kept until the first data file, should a fault
  // before it need a second reading.
  constexpr std::size_t kMostKept = 256 * 1024;
  if (transfer == nullptr) walk.keepStart(kMostKept);
  saveset::Input firstBlock;
  HeldObject held(in, transfer);
  Reported reported{true, false};
  bool& whole = reported.whole;
  bool answered = false;  // a saveset or a fault was reported
  std::optional<TapeSavesetWalk> walking;  // text: the saveset whose blocks come next
  std::optional<tape::TapeEvent> pending;  // an event taken ahead by a JSON object's walk
  const auto nextEvent = [&]() -> std::optional<tape::TapeEvent> {
    if (pending) return std::exchange(pending, std::nullopt);
    return walk.next();
  };
  while (std::optional<tape::TapeEvent> event = nextEvent()) {
    if (event->kind == tape::TapeEvent::Kind::DataRecord) {
      if (walking) walking->take(event->record);
      continue;
    }
    if (event->kind == tape::TapeEvent::Kind::DataFile) walk.stopKeeping();
    // A fault before the first data file: a transfer's damage, perhaps.
    // The stream still holds the image's start, while the walk keeps it.
    const bool again = input.bytes().seekable() || walk.keptStart();
    if (event->kind == tape::TapeEvent::Kind::Fault && !answered && transfer == nullptr && again) {
      if (const std::optional<transfer::Diagnosis> found = transfer::diagnoseTape(input.bytes())) {
        if (!modes.json) console.message(label, report::transferMessage(*found));
        // Read through from the start again, letting go as it goes.
        transfer::Undone undone(*found, input.bytes(), true);
        saveset::Input undoneInput;
        undoneInput.openPull(undone);
        const Reported undoneTape =
            reportTape(console, undoneInput, decoder, modes, operand, label, in, false, &*found, events);
        input.close();
        return {.whole = modes.repairDir != nullptr && undoneTape.whole, .outOfMemory = false,
                .heldSaveset = undoneTape.heldSaveset};
      }
    }
    if (walking) {
      whole = walking->finish() && whole;
      walking.reset();
    }
    if (event->kind == tape::TapeEvent::Kind::DataFile) {
      answered = true;
      if (modes.json) held.write(out, operand, modes.verbose);
      firstBlock.openMemory(modes.json ? held.hold(event->file) : event->file.firstRecord);
      saveset::Saveset saveset = decoder.decode(firstBlock);
      if (saveset.fault && saveset.fault->stage == saveset::ReadStage::BlockHeader) {
        saveset.fault.reset();  // a record too short for a block header: a file, but no saveset
      }
      whole = whole && !saveset.fault;
      countSaveset(modes, saveset, transfer != nullptr);
      reported.outOfMemory = reported.outOfMemory || outOfMemory(saveset);
      reported.heldSaveset = reported.heldSaveset || saveset.recognised();
      // A data file that is no saveset fails --check, as its file would.
      const bool failsCheck = modes.check && holdsNoSaveset(saveset);
      if (failsCheck) whole = false;
      if (modes.json && walksSaveset(modes, saveset)) {
        // The object is written as the records come; its tape member, with
        // the warning of the EOF1 after the records, last.
        const saveset::Bytes first = held.held();
        report::writeJsonReport(out, operand, saveset, modes.verbose, nullptr, in, {}, [&](output::Json& json) {
          TapeSavesetWalk blocks(out, &json, modes, saveset, first, RepairFor{label, transfer});
          std::string warning;
          while ((pending = walk.next())) {
            if (pending->kind == tape::TapeEvent::Kind::DataRecord) {
              blocks.take(pending->record);
            } else if (pending->kind == tape::TapeEvent::Kind::Label && pending->label.is("EOF1")) {
              warning = report::blockCountWarning(*pending).value_or(std::string());
            } else if (pending->kind != tape::TapeEvent::Kind::TapeMark &&
                       pending->kind != tape::TapeEvent::Kind::Label) {
              break;  // the next data file, the end or a fault: the outer loop's
            }
          }
          whole = blocks.finish() && whole;
          report::writeJsonTapeMember(json, held.file(), warning);
        }, transfer);
      } else if (modes.json) {
        held.decoded(saveset, failsCheck);
      } else {
        if (modes.headed()) report::writeTapeFileHeader(out, label, event->file);
        report::writeTextReport(console, label, saveset, modes.verbose);
        if (failsCheck) report::writeNoSavesetCheck(out);
        if (event->file.badRecord && saveset.recognised()) report::writeBadRecordNote(out);
        if (walksSaveset(modes, saveset)) {
          walking.emplace(out, nullptr, modes, saveset, event->file.firstRecord, RepairFor{label, transfer});
        }
      }
    } else if (modes.json) {
      if (event->kind == tape::TapeEvent::Kind::Label && event->label.is("EOF1")) {
        held.write(out, operand, modes.verbose, report::blockCountWarning(*event).value_or(std::string()));
      } else if (event->kind == tape::TapeEvent::Kind::Fault) {
        held.write(out, operand, modes.verbose);
        report::writeJsonTapeFault(out, operand, *event, in);
        answered = true;
        whole = false;
      }
    } else if (events++ < shown) {
      // Written by the walk of the image as stored.
    } else if (!report::writeTapeEvent(console, label, *event, modes.verbose)) {
      answered = true;
      whole = false;
    }
    flushBeforeWaiting(out, mayWait);
    if (out.error() != 0) break;  // nobody reads any more
  }
  if (walking) whole = walking->finish() && whole;
  if (modes.json) held.write(out, operand, modes.verbose);
  if (!answered) {
    // Labels and marks only: the operand still gets its answer, and
    // with --check fails it.
    if (modes.json) {
      report::writeJsonTapeWithoutSaveset(out, operand, walk.volume(), in, modes.check);
    } else {
      console.message(label, report::kTapeWithoutSaveset);
      if (modes.check) report::writeNoSavesetCheck(out);
    }
    if (modes.check) whole = false;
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
  const bool mayWait = input.mayWait();
  if (nameHeader && mayWait) {
    out.fileName(operand);
    out.text(":\n");
  }
  flushBeforeWaiting(out, mayWait);
  const saveset::Saveset saveset = decoder.decode(input);
  const bool readable = saveset.readable();
  const std::uint64_t savesetsBefore = modes.found != nullptr ? modes.found->savesets : 0;
  // A tape image or an archive that held savesets, counted as one.
  const auto held = [&](std::uint64_t Found::*kind) {
    if (modes.found != nullptr && modes.found->savesets > savesetsBefore) ++(modes.found->*kind);
  };
  if (!saveset.recognised() && readable && tape::looksLikeTape(input)) {
    const Reported reported = reportTape(console, input, decoder, modes, operand, operand, nullptr, mayWait);
    held(&Found::tapes);
    return reported;
  }
#ifdef BCKINFO_HAVE_ARCHIVE
  // A container is looked for only in what is neither a saveset nor a
  // tape image, so that those cost nothing more.
  if (readable && mayBeContainer(saveset)) {
    if (const std::optional<Reported> reported =
            reportContainer(console, input, modes, operand, nameHeader && !mayWait)) {
      input.close();
      held(&Found::archives);
      return *reported;
    }
  }
#else
  // An archive or compressed file, known by its first bytes, that this
  // build has no libarchive to open: said so, and the run fails, rather
  // than the operand be taken for something that is not a saveset.
  if (readable && mayBeContainer(saveset) && container::kindOf(input).certain) {
    if (modes.json) {
      report::writeJsonUnreadable(console.out(), operand, kCannotReadArchives, modes.verbose);
    } else {
      console.message(operand, kCannotReadArchives);
    }
    input.close();
    return {false, false};
  }
#endif
  if (const std::optional<Reported> transferred = reportTransferred(console, input, decoder, modes, saveset, operand,
                                                                    operand, nullptr, nameHeader && !mayWait)) {
    input.close();
    return *transferred;
  }
  const Reported reported =
      reportDecoded(console, input, decoder, modes, saveset, operand, operand, nullptr, nameHeader && !mayWait);
  input.close();
  return reported;
}

}  // namespace bckinfo::cli
