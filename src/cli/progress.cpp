#include "cli/progress.h"

#include "report/scan_report.h"

namespace bckinfo::cli {

void Progress::begin(const bytes::Source& source) {
  source_ = &source;
  start_ = std::chrono::steady_clock::now();
  next_ = always_ ? start_ : start_ + kDelay;
}

void Progress::end() {
  source_ = nullptr;
  console_.clearStatus();
}

void Progress::tick() {
  if (source_ == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_) return;
  next_ = now + kInterval;
  const std::uint64_t done = source_->taken();
  const std::optional<std::uint64_t> size = source_->size();
  if (!always_ && size && *size < kLeast) {
    source_ = nullptr;
    return;
  }
  // A pipe's size is learnt only at its end: its line comes once that
  // much has been read.
  if (!always_ && !size && done < kLeast) return;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  console_.status(report::bytesStatusText(done, size, seconds > 0 ? static_cast<double>(done) / seconds : 0));
}

}  // namespace bckinfo::cli
