#pragma once

// The status line of long work on one operand (a check, a listing or a
// copy of a big saveset or tape image) while standard error is a
// terminal: the bytes read of the operand's size, the rate and the time
// left, at most ten times a second, through the console's status line.

#include <chrono>
#include <cstdint>

#include "bytes/source.h"
#include "output/console.h"

namespace bckinfo::cli {

class Progress {
 public:
  // always: from the first block, whatever the operand's size (for the
  // tests).
  Progress(output::Console& console, bool always) : console_(console), always_(always) {}

  // The operand read from source is begun, and ended: its line erased.
  void begin(const bytes::Source& source);
  void end();
  // A block has been walked: the line is drawn again when it is time.
  void tick();

  // No line for work that ends within this time, nor for an operand of
  // fewer bytes than this; then at most ten updates a second.
  static constexpr std::chrono::milliseconds kDelay{500};
  static constexpr std::uint64_t kLeast = 256ull << 20;
  static constexpr std::chrono::milliseconds kInterval{100};

 private:
  output::Console& console_;
  bool always_;
  const bytes::Source* source_ = nullptr;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point next_;
};

}  // namespace bckinfo::cli
