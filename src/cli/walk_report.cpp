/*
 * Passes the blocks of a saveset walk to the findings and, for --repair, to the copy, writing file
 * entries on the way. SavesetWalk::report() drives a WalkReport block by block; the findings call
 * back file() for entries to list, and finish() settles the outcome in a WalkEnd. writeWalkEnd()
 * then writes the verdict and the copy's outcome from that value alone.
 */
#include "cli/walk_report.h"

#include "cli/progress.h"
#include "report/listing_report.h"
#include "report/transfer_report.h"

namespace bckinfo::cli {

WalkReport::WalkReport(output::Writer& out, output::Json* json, Modes modes, const saveset::Saveset& saveset,
                       const RepairFor& repairFor)
    : out_(out), json_(json), modes_(modes), findings_(saveset.summary.XORSIZE.value_or(0)) {
  if (modes_.repairs()) repair_.emplace(modes_.repairDir, saveset, repairFor, modes_.repairLeft);
  if (!modes_.list) return;
  if (json_ != nullptr) {
    // The array stays open until finish() closes it, so nothing else may be written to the object
    // in between.
    json_->key("files").beginArray();
  } else {
    report::writeListingStart(out_);
  }
}

void WalkReport::file(const saveset::FileEntry& entry) {
  if (!modes_.list) return;
  if (json_ != nullptr) {
    report::writeJsonFile(*json_, entry);
  } else {
    report::writeFileLine(out_, entry, modes_.verbose);
  }
}

void WalkReport::block(const saveset::WalkedBlock& block, bool crcs) {
  if (modes_.progress != nullptr) modes_.progress->tick();
  if (repair_) repair_->take(block, crcs);
  findings_.block(block, crcs, [this](const saveset::FileEntry& entry) { file(entry); });
}

WalkEnd WalkReport::finish() {
  // Has to come first: it may still list a file, which needs the array open, and the repair below
  // needs its result.
  const saveset::CheckResult check = findings_.finish([this](const saveset::FileEntry& entry) { file(entry); });
  WalkEnd end{check, findings_.files().lastWhole(), std::nullopt, false, false};
  end.whole = end.check.verdict == saveset::CheckResult::Verdict::Intact;
  if (repair_) end.repaired = repair_->finish(end.check);
  // With --repair alone, what counts is whether the copy was made.
  end.ok = end.repaired ? end.repaired->kept() && (end.whole || !(modes_.check || modes_.list)) : end.whole;
  if (modes_.found != nullptr && modes_.check) {
    // The comparison adds 0 or 1; without --check the counts stay untouched.
    modes_.found->damaged += end.check.verdict == saveset::CheckResult::Verdict::Damaged;
    modes_.found->cut += end.check.verdict == saveset::CheckResult::Verdict::Cut;
  }
  if (json_ != nullptr) {
    if (modes_.list) json_->endArray();
  } else if (modes_.list) {
    report::writeListingTotal(out_, findings_.files().files(), findings_.files().blocks());
  }
  return end;
}

bool writeWalkEnd(output::Writer& out, output::Json* json, Modes modes, const WalkEnd& end,
                  const transfer::Diagnosis* transfer) {
  // An intact saveset gets a verdict only with --check; one that is not intact gets it in any
  // mode.
  const bool verdict = modes.check || !end.whole;
  if (json != nullptr) {
    if (verdict) report::writeJsonCheck(*json, end.check, end.lastWhole);
    // trailingPad is dereferenced unchecked, so padded() must imply that it is set.
    if (end.check.padded() && transfer == nullptr) {
      report::writeJsonPadding(*json, end.check.trailingBytes, *end.check.trailingPad);
    }
    if (end.repaired) report::writeJsonRepair(*json, *end.repaired);
  } else {
    if (verdict) report::writeCheckLines(out, end.check, end.lastWhole);
    if (end.repaired) report::writeRepairLines(out, *end.repaired);
  }
  return end.ok;
}

// How much is read is fixed here; the modes given to report() later cannot widen it, so both
// should agree.
SavesetWalk::SavesetWalk(Modes modes, bytes::Source& source)
    : source_(source),
      walk_(source_, modes.readsEveryBlock() ? saveset::BlockWalk::Reading::Whole : saveset::BlockWalk::Reading::Headers) {}

const saveset::WalkedBlock* SavesetWalk::first() {
  // A flag of its own, because a null first_ is also an answer: a source without blocks is not
  // asked twice.
  if (!started_) {
    started_ = true;
    first_ = walk_.next();
  }
  return first_;
}

WalkEnd SavesetWalk::report(output::Writer& out, output::Json* json, Modes modes, const saveset::Saveset& saveset,
                            const RepairFor& repairFor) {
  WalkReport report(out, json, modes, saveset, repairFor);
  // Starts from first(), so that a block 1 already looked at is not lost. A second report() would
  // begin with that block again and go on where the walk had stopped, so call it once.
  for (const saveset::WalkedBlock* block = first(); block != nullptr; block = walk_.next()) {
    report.block(*block, walk_.crcs());
    out.flushIfTerminal();
    if (report.leftToTurn()) break;  // reported again at its turn
  }
  // Runs after an early break too, which closes a JSON array left open.
  return report.finish();
}

WalkEnd walkSaveset(output::Writer& out, output::Json* json, Modes modes, const saveset::Saveset& saveset,
                    bytes::Source& source, const RepairFor& repairFor) {
  SavesetWalk walk(modes, source);
  return walk.report(out, json, modes, saveset, repairFor);
}

}  // namespace bckinfo::cli
