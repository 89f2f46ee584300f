#include "saveset/parity.h"

#include <algorithm>

#include "bytes/xor.h"
#include "saveset/records.h"

namespace bckinfo::saveset {

void GroupParity::add(Bytes block) {
  // Every byte is XORed, the block's own fields too: they are masked out
  // when the sum is compared, which keeps the loop one the compiler
  // vectorises.
  bytes::xorInto(sum_, block);
}

void GroupParity::clear() { std::fill(sum_.begin(), sum_.end(), std::uint8_t{0}); }

bool GroupParity::sumMatches(Bytes sum, Bytes redundancy) {
  if (redundancy.size() != sum.size()) return false;
  for (std::size_t i = 0; i < kBlockHeaderSize && i < sum.size(); ++i) {
    if (parityCovers(i) && sum[i] != redundancy[i]) return false;
  }
  return kBlockHeaderSize >= sum.size() ||
         std::equal(sum.begin() + kBlockHeaderSize, sum.end(), redundancy.begin() + kBlockHeaderSize);
}

}  // namespace bckinfo::saveset
