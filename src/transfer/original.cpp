#include "transfer/original.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/platform.h"

namespace bckinfo::transfer {

Original::Original(const saveset::Input& input) : source_(input.source()) {}

Original::Original(saveset::Bytes bytes) : source_{-1, true, 0, bytes} {}

Original::Original(saveset::Bytes held, const saveset::Input::Source& rest) : source_(rest) {
  source_.read = held;
}

std::size_t Original::read(std::uint8_t* to, std::size_t count) {
  if (count == 0 || error_ != 0) return 0;
  if (at_ < source_.read.size()) {
    const std::size_t n = std::min<std::size_t>(count, source_.read.size() - static_cast<std::size_t>(at_));
    std::memcpy(to, source_.read.data() + at_, n);
    at_ += n;
    return n;
  }
  std::ptrdiff_t got = 0;
  if (source_.pull != nullptr) {
    int error = 0;
    got = source_.pull->read(source_.pull->context, to, count, error);
    if (got < 0) error_ = error != 0 ? error : EIO;
  } else if (source_.fd >= 0) {
    do {
      got = source_.seekable ? platform::readAt(source_.fd, to, count, source_.start + at_)
                             : platform::readSome(source_.fd, to, count);
    } while (got < 0 && errno == EINTR);
    if (got < 0) error_ = errno;
  }
  if (got <= 0) return 0;
  if (kept_ != nullptr) kept_->insert(kept_->end(), to, to + got);
  at_ += static_cast<std::uint64_t>(got);
  return static_cast<std::size_t>(got);
}

}  // namespace bckinfo::transfer
