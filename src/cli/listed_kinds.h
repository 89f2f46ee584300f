#pragma once

// What the operands of a long run are, learnt from their directories'
// listings rather than from a stat() of each: the pool that reads ahead
// must know whether an operand is a regular file before it may open it,
// and one listing of a directory of thousands of savesets costs a tenth
// of the stat() calls it spares, which also contend with the opens.
//
// A listing is taken only of a directory that many operands are in, and
// given up after a bounded number of entries, so that a few names in a
// huge directory cost no more than their stat() calls would. What no
// listing told (a link, a name spelt otherwise than listed, a file system
// whose listings leave kinds out) stays unknown, and is looked at alone.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/platform.h"

namespace bckinfo::cli {

class ListedKinds {
 public:
  enum Kind : std::uint8_t { kUnknown, kRegular, kDirectory, kOther };

  explicit ListedKinds(std::span<char* const> operands);

  // Lists the directories that enough operands are in, and notes what
  // each of those operands is; returns early once stop is set. Called on
  // one thread while others read kindOf().
  void learn(const std::atomic<bool>& stop);

  Kind kindOf(std::size_t operand) const { return kinds_[operand].load(std::memory_order_relaxed); }

  // A directory is listed for at least this many operands in it, and
  // given up after kEntriesPerOperand entries for each of them, and
  // kEntriesSpared more.
  static constexpr std::size_t kOperandsListed = 16;
  static constexpr std::size_t kEntriesPerOperand = 4;
  static constexpr std::size_t kEntriesSpared = 1024;

 private:
  std::span<char* const> operands_;
  std::unique_ptr<std::atomic<Kind>[]> kinds_;
};

}  // namespace bckinfo::cli
