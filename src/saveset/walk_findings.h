#pragma once

// What the walk of one saveset's blocks finds: its files, each handed on
// as its records end, and the check of the blocks, told of the files that
// are incomplete. -l and --check write from it as the blocks come.
//
//   WalkFindings findings(groupSize);
//   for each block: findings.block(block, crcs, [](const FileEntry& file) { ... });
//   CheckResult result = findings.finish([](const FileEntry& last) { ... });

#include <cstdint>

#include "saveset/block_walk.h"
#include "saveset/check.h"
#include "saveset/file_list.h"

namespace bckinfo::saveset {

class WalkFindings {
 public:
  explicit WalkFindings(std::uint16_t groupSize) : check_(groupSize) {}

  // A block as walked; ended(file) for each file whose records end in it.
  template <typename Ended>
  void block(const WalkedBlock& block, bool crcs, Ended&& ended) {
    check_.take(block, crcs);
    files_.block(block);
    for (const WalkedRecord& record : block.records) {
      const FileEntry* done = files_.take(record);
      if (done == nullptr) continue;
      if (!done->complete()) check_.fileIncomplete();
      ended(*done);
    }
  }

  // ended(file) for the last file, when there is one; then the verdict.
  template <typename Ended>
  CheckResult finish(Ended&& ended) {
    if (const FileEntry* last = files_.finish()) {
      if (!last->complete()) check_.lastFileIncomplete();
      ended(*last);
    }
    return check_.finish();
  }

  const FileList& files() const { return files_; }

 private:
  FileList files_;
  SavesetCheck check_;
};

}  // namespace bckinfo::saveset
