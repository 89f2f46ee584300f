#pragma once

// The report of one opened operand, a saveset file or a tape image of
// savesets, in text or JSON: what the run writes for it, and what the
// threads that read ahead write for it into a recording.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "cli/identify.h"
#include "output/console.h"
#include "report/json_report.h"
#include "saveset/decode.h"
#include "saveset/input.h"
#include "transfer/forms.h"

namespace bckinfo::cli {

class Progress;

// What a report found, counted for a scan's totals.
struct Found {
  std::uint64_t savesets = 0;  // reported: read whole or not, a transfer's damage undone or not
  std::uint64_t damaged = 0;   // by --check
  std::uint64_t cut = 0;       // by --check
  std::uint64_t tapes = 0;     // tape images that held savesets
  std::uint64_t archives = 0;  // archives that held savesets
  std::uint64_t errors = 0;    // reads that failed

  // Whether a scan shows the report: it holds a saveset, or says what
  // could not be read.
  bool shown() const { return savesets > 0 || errors > 0; }
  Found& operator+=(const Found& more) {
    savesets += more.savesets;
    damaged += more.damaged;
    cut += more.cut;
    tapes += more.tapes;
    archives += more.archives;
    errors += more.errors;
    return *this;
  }
};

struct Modes {
  bool quiet = false;    // no banner, no name headers
  bool verbose = false;  // the field-by-field dumps
  bool json = false;     // one JSON object a line for each operand, nothing else
  bool list = false;     // every file of each saveset
  bool check = false;    // every block of each saveset read and verified
  bool paths = false;    // a scan: each report under its path, with -q too
  const char* repairDir = nullptr;  // --repair: each saveset's whole copy is written here
  // A report made ahead of its turn: a copy that would have to be written
  // or named is not, and this is set (the run reports the operand again).
  bool* repairLeft = nullptr;
  Found* found = nullptr;  // where a report counts what it finds; null: nowhere
  Progress* progress = nullptr;  // told of each block walked; null: nobody

  // --repair: each saveset's copy is written, and what a transfer lost is
  // put back where it can be.
  bool repairs() const { return repairDir != nullptr; }
  // Every block of each saveset is read whole and verified.
  bool readsEveryBlock() const { return check || repairs(); }
  // Whether the text report names what it reports before it.
  bool headed() const { return !json && (!quiet || paths); }
};

struct Reported {
  bool whole;        // every saveset in it was read whole
  bool outOfMemory;  // a buffer for a record could not be had
  // A fault that a second try may not meet (a library that could not be
  // loaded, or libarchive stopping short, which the memory that other
  // threads hold for the moment can cause): a report made ahead of its
  // turn is made again at the operand's turn.
  bool momentary = false;
  bool heldSaveset = false;  // a saveset was found in it
  Found found{};             // what the report found, where its caller counted it
};

// What every step of one report works with: where it writes, what it
// reads and decodes with, how, and under which names.
struct ReportContext {
  output::Console& console;
  saveset::Input& input;
  saveset::Decoder& decoder;
  Modes modes;
  std::string_view operand;                 // the operand's name, in JSON
  std::string_view label;                   // its name in text: the operand, or it and the members that hold it
  const report::InContainer* in = nullptr;  // a member: where it lies in the operand's archive
  bool nameHeader = false;                  // the label goes before the text report

  output::Writer& out() const { return console.out(); }
  // The same report, of what another input holds (a layer over this one).
  ReportContext over(saveset::Input& other) const {
    return {console, other, decoder, modes, operand, label, in, nameHeader};
  }
};

// Writes the report of operand, opened in input, to console; nameHeader:
// the operand's name goes before it. Stops early once a write to console
// has failed.
Reported reportOpened(output::Console& console, saveset::Input& input, saveset::Decoder& decoder, Modes modes,
                      const char* operand, bool nameHeader);

// Writes the report of the tape image context.input holds. Returns whether
// the image and each saveset on it were read whole. A pipe's output goes
// out before each read. transfer: the image is read through a transfer's
// damage undone (each saveset's JSON object says so), whose first shown
// labels and marks were written already (by the walk of the image as
// stored); else a file whose walk finds a fault before its first data file
// is looked at for such damage.
Reported reportTape(const ReportContext& context, const transfer::Diagnosis* transfer = nullptr, std::size_t shown = 0);

// Writes the report of the saveset that context.input holds, damaged by
// the transfer found (decoded as stored: stored), read through the damage
// undone where it can be, with the message that names it.
Reported reportTransferred(const ReportContext& context, const saveset::Saveset& stored,
                           const transfer::Diagnosis& found);

class SavesetWalk;

// Whether -l or --check walk the saveset's blocks: only one whose summary
// was read whole.
inline bool walksSaveset(Modes modes, const saveset::Saveset& saveset) {
  return (modes.list || modes.readsEveryBlock()) && saveset.recognised() && !saveset.fault;
}

// Writes a saveset's report, in text or as its JSON object, and with -l or
// --check what walk writes of its blocks (into the object, or after the
// text); walk returns whether they are whole. Returns whether the saveset
// is: read whole, and walked whole where it is walked.
using WriteWalk = std::function<bool(output::Json* json)>;
bool writeSavesetReport(const ReportContext& context, const saveset::Saveset& saveset, const WriteWalk& walk,
                        const transfer::Diagnosis* transferred = nullptr);

// What was read whole is no saveset: with --check it fails the check.
inline bool holdsNoSaveset(const saveset::Saveset& saveset) { return !saveset.recognised() && !saveset.fault; }

// Reports a decoded saveset that no tape, archive or transfer explains:
// the label and a colon first when nameHeader (and neither -j nor -q),
// then its report, and with -l or --check its blocks walked. Should
// --check find block 1 bad and a transfer explain it, that report is
// written instead (see reportTransferred).
Reported reportDecoded(const ReportContext& context, const saveset::Saveset& saveset);

// Reports what context.input holds as identified (but a container, which
// has a report of its own), decoded as saveset.
Reported reportIdentified(const ReportContext& context, const Identified& what, const saveset::Saveset& saveset);

}  // namespace bckinfo::cli
