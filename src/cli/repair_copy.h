#pragma once

// --repair: the copy of one saveset written into the directory as its
// blocks are walked, mended where its checksums prove the mend, and named
// only once it is whole (see repair/mend.h, repair/safe_name.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "repair/mend.h"
#include "report/repair_report.h"
#include "saveset/block_walk.h"
#include "saveset/check.h"
#include "saveset/decode.h"
#include "transfer/forms.h"

namespace bckinfo::cli {

// Where the blocks walked come from, for the copy.
struct RepairFor {
  std::string_view label;                        // the operand, or the member: its base name is the fallback name
  const transfer::Diagnosis* undone = nullptr;   // read through a transfer's damage undone
  bool operandItself = false;                    // the operand's own bytes, from their start
  int fd = -1;  // operandItself: the file they are read from, for the system to copy them
};

class RepairCopy {
 public:
  RepairCopy(const char* directory, const saveset::Saveset& saveset, const RepairFor& subject);
  ~RepairCopy();
  RepairCopy(const RepairCopy&) = delete;
  RepairCopy& operator=(const RepairCopy&) = delete;

  void take(const saveset::WalkedBlock& block, bool crcs);
  // check: the verdict on the blocks as walked.
  report::RepairOutcome finish(const saveset::CheckResult& check);

 private:
  void write();
  bool open();
  // The unchanged bytes waiting to be copied by the system, at their
  // place in the copy, and in the operand.
  void copyPending();
  // The copy may turn out to be the operand's own bytes: held back first.
  bool mayHoldBack() const { return subject_.operandItself && subject_.undone == nullptr; }
  std::string pathOf(const std::string& name) const;
  // Whether the file at path holds the bytes the new file holds.
  bool sameBytes(const std::string& path) const;

  std::string directory_;
  std::string name_;
  RepairFor subject_;
  repair::SavesetMend mend_;
  bool crcs_ = true;
  platform::NewFile file_;
  bool opened_ = false;
  std::vector<std::uint8_t> heldBack_;  // the copy's first bytes, before its file is made
  bool copiesRanges_ = false;           // the system may copy the operand's unchanged bytes
  std::uint64_t pendingTo_ = 0;
  std::uint64_t pendingFrom_ = 0;
  std::uint64_t pendingCount_ = 0;
  int error_ = 0;
  bool verified_ = true;
};

}  // namespace bckinfo::cli
