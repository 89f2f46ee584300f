#pragma once

// The report of one opened operand, a saveset file or a tape image of
// savesets, in text or JSON: what the run writes for it, and what the
// threads that read ahead write for it into a recording.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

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

  // Every block of each saveset is read whole and verified.
  bool readsEveryBlock() const { return check || repairDir != nullptr; }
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

// Writes the report of operand, opened in input, to console; nameHeader:
// the operand's name goes before it. Stops early once a write to console
// has failed.
Reported reportOpened(output::Console& console, saveset::Input& input, saveset::Decoder& decoder, Modes modes,
                      const char* operand, bool nameHeader);

// Writes the report of the tape image input holds: label names it in the
// text report, operand and in in JSON. Returns whether the image and each
// saveset on it were read whole. mayWait: the image is read from a pipe,
// and what is written goes out before each read. transfer: the image is
// read through a transfer's damage undone (each saveset's JSON object
// says so), whose first shown labels and marks were written already (by
// the walk of the image as stored); else a file whose walk finds a fault
// before its first data file is looked at for such damage.
Reported reportTape(output::Console& console, saveset::Input& input, saveset::Decoder& decoder, Modes modes,
                    std::string_view operand, std::string_view label, const report::InContainer* in,
                    bool mayWait = false, const transfer::Diagnosis* transfer = nullptr, std::size_t shown = 0);

// When, as stored, the saveset input holds (decoded as stored) was not
// recognised or could not be read whole: writes its report if a transfer's
// damage is found, read through the damage undone where it can be, with
// the message that names it; label names it in text, operand and in in
// JSON; nameHeader: the label goes before it; failedCheck: it was read
// whole, but its block 1 failed --check. Returns nothing (and writes
// nothing) when no transfer explains it.
std::optional<Reported> reportTransferred(output::Console& console, saveset::Input& input, saveset::Decoder& decoder,
                                          Modes modes, const saveset::Saveset& stored, std::string_view operand,
                                          std::string_view label, const report::InContainer* in, bool nameHeader,
                                          bool failedCheck = false);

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
bool writeSavesetReport(output::Console& console, Modes modes, std::string_view operand, std::string_view label,
                        const saveset::Saveset& saveset, const report::InContainer* in, const WriteWalk& walk,
                        const transfer::Diagnosis* transferred = nullptr);

// What was read whole is no saveset: with --check it fails the check.
inline bool holdsNoSaveset(const saveset::Saveset& saveset) { return !saveset.recognised() && !saveset.fault; }

// What was read is no saveset, and none cut short past its block header:
// it may be an archive of savesets.
inline bool mayBeContainer(const saveset::Saveset& saveset) {
  return !saveset.recognised() && (!saveset.fault || saveset.fault->stage == saveset::ReadStage::BlockHeader);
}

// Reports a decoded saveset that no tape, archive or transfer explains:
// label and a colon first when nameHeader (and neither -j nor -q), then
// its report, and with -l or --check its blocks walked. Should --check
// find block 1 bad and a transfer explain it, that report is written
// instead (see reportTransferred).
Reported reportDecoded(output::Console& console, saveset::Input& input, saveset::Decoder& decoder, Modes modes,
                       const saveset::Saveset& saveset, std::string_view operand, std::string_view label,
                       const report::InContainer* in, bool nameHeader);

}  // namespace bckinfo::cli
