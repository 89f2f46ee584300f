#include "cli/walk_report.h"

#include "cli/progress.h"
#include "report/listing_report.h"
#include "report/transfer_report.h"

namespace bckinfo::cli {

WalkReport::WalkReport(output::Writer& out, output::Json* json, Modes modes, const saveset::Saveset& saveset,
                       const RepairFor& repairFor)
    : out_(out), json_(json), modes_(modes), check_(saveset.summary.XORSIZE.value_or(0)) {
  if (modes_.repairDir != nullptr) repair_.emplace(modes_.repairDir, saveset, repairFor);
  if (!modes_.list) return;
  if (json_ != nullptr) {
    json_->key("files").beginArray();
  } else {
    report::writeListingStart(out_);
  }
}

void WalkReport::file(const saveset::FileEntry* entry) {
  if (entry == nullptr || !modes_.list) return;
  if (json_ != nullptr) {
    report::writeJsonFile(*json_, *entry);
  } else {
    report::writeFileLine(out_, *entry, modes_.verbose);
  }
}

void WalkReport::block(const saveset::WalkedBlock& block, bool crcs) {
  if (modes_.progress != nullptr) modes_.progress->tick();
  check_.take(block, crcs);
  if (repair_) repair_->take(block, crcs);
  files_.block(block);
  for (const saveset::WalkedRecord& record : block.records) {
    const saveset::FileEntry* done = files_.take(record);
    if (done != nullptr && !done->complete()) check_.fileIncomplete();
    file(done);
  }
}

bool WalkReport::finish(bool transferNamed) {
  const saveset::FileEntry* last = files_.finish();
  if (last != nullptr && !last->complete()) check_.lastFileIncomplete();
  file(last);
  const saveset::CheckResult result = check_.finish();
  bool whole = result.verdict == saveset::CheckResult::Verdict::Intact;
  std::optional<report::RepairOutcome> repaired;
  if (repair_) repaired = repair_->finish(result);
  // With --repair alone, what counts is whether the copy was made.
  const bool ok = repaired ? repaired->kept() && (whole || !(modes_.check || modes_.list)) : whole;
  if (modes_.found != nullptr && modes_.check) {
    modes_.found->damaged += result.verdict == saveset::CheckResult::Verdict::Damaged;
    modes_.found->cut += result.verdict == saveset::CheckResult::Verdict::Cut;
  }
  if (json_ != nullptr) {
    if (modes_.list) json_->endArray();
    if (modes_.check || !whole) report::writeJsonCheck(*json_, result, files_.lastWhole());
    if (result.padded() && !transferNamed) {
      report::writeJsonPadding(*json_, result.trailingBytes, *result.trailingPad);
    }
    if (repaired) report::writeJsonRepair(*json_, *repaired);
    return ok;
  }
  if (modes_.list) report::writeListingTotal(out_, files_.files(), files_.blocks());
  if (modes_.check || !whole) report::writeCheckLines(out_, result, files_.lastWhole());
  if (repaired) report::writeRepairLines(out_, *repaired);
  return ok;
}

SavesetWalk::SavesetWalk(Modes modes, saveset::Input& input)
    : source_(input.bytes()),
      walk_(source_, modes.readsEveryBlock() ? saveset::BlockWalk::Reading::Whole : saveset::BlockWalk::Reading::Headers) {}

const saveset::WalkedBlock* SavesetWalk::first() {
  if (!started_) {
    started_ = true;
    first_ = walk_.next();
  }
  return first_;
}

bool SavesetWalk::report(output::Writer& out, output::Json* json, Modes modes, const saveset::Saveset& saveset,
                         bool transferNamed, const RepairFor& repairFor) {
  WalkReport report(out, json, modes, saveset, repairFor);
  for (const saveset::WalkedBlock* block = first(); block != nullptr; block = walk_.next()) {
    report.block(*block, walk_.crcs());
    out.flushIfTerminal();
  }
  return report.finish(transferNamed);
}

bool walkSaveset(output::Writer& out, output::Json* json, Modes modes, const saveset::Saveset& saveset,
                 saveset::Input& input, bool transferNamed, const RepairFor& repairFor) {
  SavesetWalk walk(modes, input);
  return walk.report(out, json, modes, saveset, transferNamed, repairFor);
}

}  // namespace bckinfo::cli
