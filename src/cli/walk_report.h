#pragma once

// What -l and --check write of one saveset, as its blocks are walked: each
// file as its records end, then the total and the verdict. The blocks come
// from a BlockWalk over a byte source: a file, a pipe, a layer, or the
// records of a tape image's data file.

#include <cstdint>
#include <optional>

#include "cli/operand_report.h"
#include "cli/repair_copy.h"
#include "output/json.h"
#include "output/writer.h"
#include "report/repair_report.h"
#include "saveset/block_walk.h"
#include "saveset/check.h"
#include "saveset/walk_findings.h"

namespace bckinfo::cli {

// What a walk of a saveset found, for the end of its report.
struct WalkEnd {
  saveset::CheckResult check;
  std::optional<std::string> lastWhole;  // the last file read whole
  std::optional<report::RepairOutcome> repaired;
  bool whole;  // the saveset is intact
  bool ok;     // whole; with --repair alone, its copy was made
};

// Writes the end of a walk's report: the verdict, the padding after the
// saveset (in JSON, a transfer member, unless the object has one for what
// transfer did), the copy written. Returns end.ok.
bool writeWalkEnd(output::Writer& out, output::Json* json, Modes modes, const WalkEnd& end,
                  const transfer::Diagnosis* transfer = nullptr);

class WalkReport {
 public:
  // json: the operand's object, open; null for the text report.
  // repairFor: where the blocks come from, for --repair.
  WalkReport(output::Writer& out, output::Json* json, Modes modes, const saveset::Saveset& saveset,
             const RepairFor& repairFor = {});

  void block(const saveset::WalkedBlock& block, bool crcs);
  // A copy ahead of its turn that would have to be written: the report
  // is made again at it.
  bool leftToTurn() const { return repair_ && repair_->leftToTurn(); }
  // Writes the last file and the total; returns what the walk found, for
  // writeWalkEnd.
  WalkEnd finish();

 private:
  void file(const saveset::FileEntry& entry);

  output::Writer& out_;
  output::Json* json_;
  Modes modes_;
  saveset::WalkFindings findings_;
  std::optional<RepairCopy> repair_;
};

// The walk of the saveset an Input holds (its summary read), reading as
// little as the modes need; begun before its report is written, so that
// block 1 can be looked at first (has a transfer damaged it?).
class SavesetWalk {
 public:
  SavesetWalk(Modes modes, bytes::Source& source);

  // Block 1 as walked; null when there is none.
  const saveset::WalkedBlock* first();
  // The block size and the bytes the walk holds at offset, read already.
  std::uint32_t blockSize() const { return walk_.blockSize(); }
  std::optional<saveset::Bytes> held(std::uint64_t offset, std::size_t count) const {
    return source_.held(offset, count);
  }
  // Writes what the walk finds, block 1 first, up to its end; returns what
  // it found, for writeWalkEnd.
  WalkEnd report(output::Writer& out, output::Json* json, Modes modes, const saveset::Saveset& saveset,
                 const RepairFor& repairFor = {});

 private:
  bytes::Source& source_;
  saveset::BlockWalk walk_;
  const saveset::WalkedBlock* first_ = nullptr;
  bool started_ = false;
};

// Walks the saveset source holds and writes what it finds, up to its end.
WalkEnd walkSaveset(output::Writer& out, output::Json* json, Modes modes, const saveset::Saveset& saveset,
                    bytes::Source& source, const RepairFor& repairFor = {});

}  // namespace bckinfo::cli
