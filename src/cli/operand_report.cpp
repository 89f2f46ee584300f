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

// A data file as the walk met it, kept while the walk reads on through its
// records and the labels after them: its saveset is decoded from the first
// record, and its JSON object ends with its tape member, after the EOF1
// label that may warn of a block count that is not the one counted.
class KeptFile {
 public:
  // Keeps file; returns its first record, as kept.
  saveset::Bytes keep(const tape::DataFile& file) {
    record_.assign(file.firstRecord.begin(), file.firstRecord.end());
    file_ = file;
    file_.firstRecord = saveset::Bytes(record_.data(), record_.size());
    keep(file.name, name_, file_.name);
    keep(file.volume, volume_, file_.volume);
    return file_.firstRecord;
  }
  const tape::DataFile& file() const { return file_; }

 private:
  static void keep(const std::optional<saveset::Bytes>& text, std::vector<std::uint8_t>& into,
                   std::optional<saveset::Bytes>& view) {
    if (!text) return;
    into.assign(text->begin(), text->end());
    view = saveset::Bytes(into.data(), into.size());
  }

  std::vector<std::uint8_t> record_, name_, volume_;
  tape::DataFile file_{};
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

bool writeSavesetReport(const ReportContext& context, const saveset::Saveset& saveset, const WriteWalk& walk,
                        const transfer::Diagnosis* transferred) {
  output::Writer& out = context.out();
  const Modes modes = context.modes;
  bool whole = !saveset.fault;
  countSaveset(modes, saveset, transferred != nullptr);
  if (modes.json) {
    report::JsonTail tail;
    if (walk) tail = [&](output::Json& json) { whole = walk(&json) && whole; };
    report::writeJsonReport(out, context.operand, saveset, modes.verbose, context.in, tail, transferred);
  } else {
    report::writeTextReport(context.console, context.label, saveset, modes.verbose);
    if (walk) whole = walk(nullptr) && whole;
  }
  out.flushIfTerminal();
  return whole;
}

namespace {

// The label and a colon before the report, where it is headed.
void writeNameHeader(const ReportContext& context) {
  if (!context.nameHeader || !context.modes.headed()) return;
  context.out().fileName(context.label);
  context.out().text(":\n");
}

}  // namespace

Reported reportTransferred(const ReportContext& context, const saveset::Saveset& stored,
                           const transfer::Diagnosis& found) {
  output::Writer& out = context.out();
  const Modes modes = context.modes;
  writeNameHeader(context);
  if (!modes.json) {
    context.console.message(context.label, report::transferMessage(found));
    for (const transfer::UndecidedBlock& block : found.undecided) {
      context.console.message(context.label, report::undecidedMessage(block, found.form));
    }
  }
  // Read through the undone form, from the start again: the stored bytes
  // that diagnose() read are held by input, and the rest follows them.
  transfer::Undone undone(found, context.input.bytes(), true);
  saveset::Input undoneInput;
  saveset::Saveset saveset = stored;
  if (found.readThrough) {
    undoneInput.openPull(undone);
    saveset = context.decoder.decode(undoneInput);
  }
  // The damage undone is walked; what cannot be undone, as stored.
  saveset::Input& walked = found.readThrough ? undoneInput : context.input;
  WriteWalk walk;
  if (walksSaveset(modes, saveset)) {
    walk = [&](output::Json* json) {
      return writeWalkEnd(out, json, modes,
                          walkSaveset(out, json, modes, saveset, walked.bytes(), RepairFor{context.label, &found}), &found);
    };
  }
  const bool copied = writeSavesetReport(context, saveset, walk, &found);
  undoneInput.close();
  // The operand is damaged; with --repair, what counts is its copy.
  return Reported{.whole = modes.repairs() && walk && copied, .outOfMemory = outOfMemory(saveset),
                  .heldSaveset = true};
}

namespace {

// Begins the walk of a saveset read whole (into walk) for -l or --check;
// should --check find its block 1 bad and a transfer explain it, writes
// that report instead (see reportTransferred) and returns what became of it.
std::optional<Reported> beginWalk(std::optional<SavesetWalk>& walk, const ReportContext& context,
                                  const saveset::Saveset& saveset) {
  saveset::Input& input = context.input;
  const Modes modes = context.modes;
  // A start that cannot be read again (a pipe, an archive's member) is
  // held for a look at what a transfer did, should block 1 fail its checks.
  if (modes.readsEveryBlock() && !input.bytes().seekable() && saveset.block) {
    (void)input.bytesAt(0, transfer::bytesExamined(saveset.block->BLOCKSIZE));
  }
  walk.emplace(modes, input.bytes());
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
  if (const std::optional<transfer::Diagnosis> found = transfer::diagnose(input, modes.repairs())) {
    return reportTransferred(context, saveset, *found);
  }
  walk.emplace(modes, input.bytes());
  return std::nullopt;
}

}  // namespace

Reported reportDecoded(const ReportContext& context, const saveset::Saveset& saveset) {
  saveset::Input& input = context.input;
  const Modes modes = context.modes;
  // The files and the check need a saveset whose summary was read.
  const bool walks = walksSaveset(modes, saveset);
  std::optional<SavesetWalk> walk;
  if (walks) {
    if (const std::optional<Reported> transferred = beginWalk(walk, context, saveset)) return *transferred;
  }
  output::Writer& out = context.out();
  writeNameHeader(context);
  WriteWalk writeWalk;
  if (walks) {
    // The operand's own bytes, from their start: a copy of them would be the same.
    const bool itself = context.in == nullptr && input.wholeFile();
    const RepairFor repairFor{context.label, nullptr, itself, itself ? input.wholeFileDescriptor() : -1};
    writeWalk = [&, repairFor](output::Json* json) {
      return writeWalkEnd(out, json, modes, walk->report(out, json, modes, saveset, repairFor));
    };
  } else if (modes.check && context.in == nullptr && holdsNoSaveset(saveset)) {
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
  const bool whole = writeSavesetReport(context, saveset, writeWalk);
  return {.whole = whole, .outOfMemory = outOfMemory(saveset), .heldSaveset = saveset.recognised()};
}

// Every saveset on a tape image, and with -v the tape's labels and marks.
Reported reportTape(const ReportContext& context, const transfer::Diagnosis* transfer, std::size_t shown) {
  saveset::Input& input = context.input;
  saveset::Decoder& decoder = context.decoder;
  output::Console& console = context.console;
  const Modes modes = context.modes;
  const std::string_view operand = context.operand;
  const std::string_view label = context.label;
  const report::InContainer* in = context.in;
  const bool mayWait = input.mayWait();
  std::size_t events = 0;  // labels and marks given to the text report
  output::Writer& out = console.out();
  tape::TapeWalk walk(input);
  if (modes.list || modes.readsEveryBlock()) walk.readEveryRecord();
  // A pipe's start is kept until the first data file, should a fault
  // before it need a second reading.
  constexpr std::size_t kMostKept = 256 * 1024;
  if (transfer == nullptr) walk.keepStart(kMostKept);
  saveset::Input firstBlock;
  KeptFile kept;
  Reported reported{true, false};
  bool& whole = reported.whole;
  bool answered = false;  // a saveset or a fault was reported
  std::optional<tape::TapeEvent> pending;  // the event after a data file's records, or after its EOF1 in JSON
  const auto nextEvent = [&]() -> std::optional<tape::TapeEvent> {
    if (pending) return std::exchange(pending, std::nullopt);
    return walk.next();
  };
  while (std::optional<tape::TapeEvent> event = nextEvent()) {
    // The records of a data file whose saveset is not walked.
    if (event->kind == tape::TapeEvent::Kind::DataRecord) continue;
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
        const Reported undoneTape = reportTape(context.over(undoneInput), &*found, events);
        input.close();
        return {.whole = modes.repairs() && undoneTape.whole, .outOfMemory = false,
                .heldSaveset = undoneTape.heldSaveset};
      }
    }
    if (event->kind == tape::TapeEvent::Kind::DataFile) {
      answered = true;
      const saveset::Bytes first = kept.keep(event->file);
      const tape::DataFile& file = kept.file();
      firstBlock.openMemory(first);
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
      // With -l or --check, the saveset's blocks are the data file's
      // records, read as they come; what is written goes out before each.
      const auto walkBlocks = [&](output::Json* json) {
        if (!walksSaveset(modes, saveset)) return;
        tape::DataFileRecords records(walk, first, [&] { flushBeforeWaiting(out, mayWait); });
        const WalkEnd end = walkSaveset(out, json, modes, saveset, records, RepairFor{label, transfer});
        whole = writeWalkEnd(out, json, modes, end, transfer) && whole;
        pending = records.after();
      };
      if (modes.json) {
        // The tape member, with the warning of the EOF1 after the records,
        // comes last.
        report::writeJsonReport(out, operand, saveset, modes.verbose, in, [&](output::Json& json) {
          if (failsCheck) report::writeJsonNoSavesetCheck(json);
          walkBlocks(&json);
          std::string warning;
          while (pending || (pending = walk.next())) {
            if (pending->kind == tape::TapeEvent::Kind::Label && pending->label.is("EOF1")) {
              warning = report::blockCountWarning(*pending).value_or(std::string());
              pending.reset();
              break;
            }
            if (pending->kind != tape::TapeEvent::Kind::TapeMark && pending->kind != tape::TapeEvent::Kind::Label &&
                pending->kind != tape::TapeEvent::Kind::DataRecord) {
              break;  // the next data file, the end or a fault: the outer loop's
            }
            pending.reset();
          }
          report::writeJsonTapeMember(json, file, warning);
        }, transfer);
      } else {
        if (modes.headed()) report::writeTapeFileHeader(out, label, file);
        report::writeTextReport(console, label, saveset, modes.verbose);
        if (failsCheck) report::writeNoSavesetCheck(out);
        if (file.badRecord && saveset.recognised()) report::writeBadRecordNote(out);
        walkBlocks(nullptr);
      }
    } else if (modes.json) {
      if (event->kind == tape::TapeEvent::Kind::Fault) {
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

Reported reportIdentified(const ReportContext& context, const Identified& what, const saveset::Saveset& saveset) {
  switch (what.holds) {
    case Holds::Tape: return reportTape(context);
    case Holds::Transfer: return reportTransferred(context, saveset, *what.transfer);
    case Holds::Container:
    case Holds::Saveset:
    case Holds::Nothing: break;
  }
  return reportDecoded(context, saveset);
}

#ifndef BCKINFO_HAVE_ARCHIVE
// An archive or compressed file, known for certain by its first bytes,
// that this build has no libarchive to open: said so, and the run fails,
// rather than the operand be taken for something that is not a saveset.
std::optional<Reported> reportContainer(const ReportContext& context, container::Recognised kind) {
  if (!kind.certain) return std::nullopt;
  constexpr std::string_view kCannotReadArchives = "this build cannot read archives";
  if (context.modes.json) {
    report::writeJsonUnreadable(context.out(), context.operand, kCannotReadArchives, context.modes.verbose);
  } else {
    context.console.message(context.operand, kCannotReadArchives);
  }
  return Reported{false, false};
}
#endif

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
  const ReportContext context{console, input, decoder, modes, operand, operand, nullptr, nameHeader && !mayWait};
  const std::uint64_t savesetsBefore = modes.found != nullptr ? modes.found->savesets : 0;
  // A tape image or an archive that held savesets, counted as one.
  const auto held = [&](std::uint64_t Found::*kind) {
    if (modes.found != nullptr && modes.found->savesets > savesetsBefore) ++(modes.found->*kind);
  };
  Identified what = identify(input, saveset, modes.repairs());
  if (what.holds == Holds::Container) {
    if (const std::optional<Reported> reported = reportContainer(context, what.container)) {
      input.close();
      held(&Found::archives);
      return *reported;
    }
    what = identify(input, saveset, modes.repairs(), Holds::Container);  // it only began like one
  }
  const Reported reported = reportIdentified(context, what, saveset);
  if (what.holds == Holds::Tape) held(&Found::tapes);
  input.close();
  return reported;
}

}  // namespace bckinfo::cli
