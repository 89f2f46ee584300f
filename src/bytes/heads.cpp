#include "bytes/heads.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <system_error>

#include "platform/platform.h"

namespace bckinfo::bytes {

HeadReader::ReadAt HeadReader::readsOf(int fd) {
  // Whether the system tells what is in memory; asked once, by the first
  // read, then known to every thread.
  auto tells = std::make_shared<std::atomic<bool>>(true);
  return [fd, tells](void* to, std::size_t count, std::uint64_t offset, bool onlyCached) -> std::ptrdiff_t {
    if (onlyCached && tells->load(std::memory_order_relaxed)) {
      const std::ptrdiff_t n = platform::readAtIfCached(fd, to, count, offset);
      if (n >= 0 || errno != EOPNOTSUPP) return n;
      tells->store(false, std::memory_order_relaxed);
    }
    return platform::readAt(fd, to, count, offset);
  };
}

HeadReader::HeadReader(Layout layout, std::uint64_t firstBlock, ReadAt read, BlockSum sum, std::size_t threads)
    : layout_(layout),
      headSize_(layout.before + layout.after),
      firstBlock_(firstBlock),
      read_(std::move(read)),
      sum_(sum) {
  const std::uint64_t blocks =
      layout_.stride == 0 ? 0 : layout_.size / layout_.stride + (layout_.size % layout_.stride != 0);
  slotsInFile_ = blocks <= firstBlock_ ? 0 : (blocks - firstBlock_ + kBlocksASlot - 1) / kBlocksASlot;
  if (slotsInFile_ == 0 || headSize_ == 0 || headSize_ > layout_.stride) return;
  for (Slot& slot : slots_) {
    slot.bytes.resize(kBlocksASlot * headSize_);
    slot.got.resize(kBlocksASlot);
    slot.sums.resize(kBlocksASlot);
  }
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // the threads started read on alone
    }
  }
  std::lock_guard<std::mutex> hold(lock_);
  started_ = threads_.size();
}

HeadReader::~HeadReader() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void HeadReader::work() {
  for (;;) {
    std::uint64_t number;
    Slot* slot;
    {
      // The next slot, once the walk is past the one whose place it takes
      // and that one's reading is done.
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [&] {
        return closing_ || stop_ || claimed_ >= slotsInFile_ ||
               (claimed_ < released_ + kSlots && slots_[claimed_ % kSlots].state == State::Free);
      });
      if (closing_ || stop_ || claimed_ >= slotsInFile_) return;
      number = claimed_++;
      slot = &slots_[number % kSlots];
      slot->number = number;
      slot->state = State::Reading;
    }
    bool stop = false;
    fill(*slot, number, stop);  // this thread's until it is marked filled
    std::uint64_t read = 0;
    for (const std::size_t got : slot->got) read += got;
    {
      std::lock_guard<std::mutex> hold(lock_);
      slot->state = number < released_ ? State::Free : State::Filled;
      if (stop) stop_ = true;
      bytesRead_ += read;
    }
    changed_.notify_all();
  }
}

// Reads the heads of the slot's blocks, each up to the end of the file;
// a read that fails leaves the rest unread and stops the reading ahead,
// and so does a head not in memory once as many were read from the disk
// as were found in memory plus one, or kMostWaits: a file not in memory
// costs one read from the disk on each thread.
void HeadReader::fill(Slot& slot, std::uint64_t number, bool& stop) {
  std::size_t waits = 0;
  std::size_t inMemory = 0;
  for (std::size_t b = 0; b < kBlocksASlot; ++b) {
    slot.got[b] = 0;
    const std::uint64_t block = firstBlock_ + number * kBlocksASlot + b;
    const std::uint64_t blockStart = block * layout_.stride;
    if (stop || blockStart >= layout_.size) continue;
    const std::uint64_t from = headStart(block);
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(headSize_, layout_.size - from));
    std::uint8_t* to = slot.bytes.data() + b * headSize_;
    std::size_t got = 0;
    bool onlyCached = true;
    while (got < want) {
      const std::ptrdiff_t n = read_(to + got, want - got, layout_.start + from + got, onlyCached);
      if (n > 0) {
        got += static_cast<std::size_t>(n);
      } else if (n == 0) {
        break;
      } else if (errno == EAGAIN && onlyCached && waits < kMostWaits && waits <= inMemory) {
        onlyCached = false;  // this one from the disk
        ++waits;
      } else if (errno != EINTR) {
        stop = true;
        break;
      }
    }
    if (onlyCached && got > 0) ++inMemory;
    slot.got[b] = got;
    if (summed(slot, block)) {
      const std::size_t into = static_cast<std::size_t>(blockStart - from);
      slot.sums[b] = sum_(Bytes(to + into, layout_.after), false);
    }
  }
}

std::uint64_t HeadReader::headStart(std::uint64_t block) const {
  const std::uint64_t blockStart = block * layout_.stride;
  return blockStart > layout_.before ? blockStart - layout_.before : 0;
}

bool HeadReader::summed(const Slot& slot, std::uint64_t block) const {
  const std::size_t into = static_cast<std::size_t>(block * layout_.stride - headStart(block));
  const std::size_t got = slot.got[static_cast<std::size_t>((block - firstBlock_) % kBlocksASlot)];
  return sum_ != nullptr && got >= into && got - into >= layout_.after;
}

std::optional<Bytes> HeadReader::at(std::uint64_t offset, std::size_t count) {
  if (slotsInFile_ == 0 || offset > UINT64_MAX - layout_.before) return std::nullopt;
  const std::uint64_t block = (offset + layout_.before) / layout_.stride;
  if (block < firstBlock_) return std::nullopt;
  const std::uint64_t number = (block - firstBlock_) / kBlocksASlot;
  if (number >= slotsInFile_) return std::nullopt;
  if (holding_ == nullptr || holding_->number != number) {
    std::unique_lock<std::mutex> hold(lock_);
    if (number < released_) return std::nullopt;  // given back
    if (number > released_) {
      // The slots before go back to the threads, read or still being read.
      for (std::uint64_t r = released_; r < number && r < released_ + kSlots; ++r) {
        Slot& slot = slots_[r % kSlots];
        if (slot.number == r && slot.state == State::Filled) slot.state = State::Free;
      }
      released_ = number;
      if (claimed_ < released_) claimed_ = released_;
      holding_ = nullptr;
      changed_.notify_all();
    }
    Slot& slot = slots_[number % kSlots];
    const auto ready = [&] { return slot.number == number && slot.state == State::Filled; };
    changed_.wait(hold, [&] { return ready() || (number >= claimed_ && (stop_ || started_ == 0)); });
    if (!ready()) return std::nullopt;
    holding_ = &slot;
  }
  const std::size_t b = static_cast<std::size_t>((block - firstBlock_) % kBlocksASlot);
  const std::uint64_t from = headStart(block);
  if (offset < from) return std::nullopt;
  const std::uint64_t into = offset - from;
  const std::size_t got = holding_->got[b];
  if (into > got || count > got - into) return std::nullopt;
  return Bytes(holding_->bytes.data() + b * headSize_ + into, count);
}

std::optional<BlockSums> HeadReader::sumsAt(std::uint64_t offset) const {
  if (holding_ == nullptr || offset % layout_.stride != 0) return std::nullopt;
  const std::uint64_t block = offset / layout_.stride;
  if (block < firstBlock_ || (block - firstBlock_) / kBlocksASlot != holding_->number) return std::nullopt;
  if (!summed(*holding_, block)) return std::nullopt;
  return holding_->sums[static_cast<std::size_t>((block - firstBlock_) % kBlocksASlot)];
}

bool HeadReader::stopped() const {
  std::lock_guard<std::mutex> hold(lock_);
  return started_ == 0 || (stop_ && claimed_ <= released_);
}

std::uint64_t HeadReader::bytesRead() const {
  std::lock_guard<std::mutex> hold(lock_);
  return bytesRead_;
}

}  // namespace bckinfo::bytes
