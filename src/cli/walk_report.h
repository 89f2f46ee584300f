#pragma once

// What -l and --check write of one saveset, as its blocks are walked: each
// file as its records end, then the total and the verdict. The blocks come
// from a BlockWalk over a file or a pipe, or one at a time from the records
// of a tape image's data file.

#include <cstdint>

#include "cli/operand_report.h"
#include "output/json.h"
#include "output/writer.h"
#include "saveset/block_walk.h"
#include "saveset/check.h"
#include "saveset/file_list.h"

namespace bckinfo::cli {

class WalkReport {
 public:
  // json: the operand's object, open; null for the text report.
  WalkReport(output::Writer& out, output::Json* json, Modes modes, std::uint16_t groupSize);

  void block(const saveset::WalkedBlock& block, bool crcs);
  // Writes the total and the verdict; returns whether the saveset is whole.
  bool finish();

 private:
  void file(const saveset::FileEntry* entry);

  output::Writer& out_;
  output::Json* json_;
  Modes modes_;
  saveset::FileList files_;
  saveset::SavesetCheck check_;
};

// Walks the saveset input holds (its summary read), reading as little as
// the modes need. Returns whether it is whole.
bool walkSaveset(output::Writer& out, output::Json* json, Modes modes, const saveset::Saveset& saveset,
                 saveset::Input& input);

}  // namespace bckinfo::cli
