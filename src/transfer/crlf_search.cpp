#include "transfer/crlf_search.h"

#include <algorithm>
#include <cstring>

#include "saveset/checksums.h"
#include "saveset/decode.h"
#include "transfer/block_check.h"
#include "transfer/forms.h"

namespace bckinfo::transfer {
namespace {

constexpr std::uint32_t kPolynomial = 0xedb88320;  // CRC-32, reflected
// The header's choices tried, at most (every choice of up to 3 of 6 LFs):
// a header whose LFs are more is no header BACKUP wrote.
constexpr std::size_t kMostHeaderChoices = 64;

// The first column's terms met so far, for the meeting in the middle: a
// filter of their top bits, which the terms of a CRC fill evenly; a term
// that passes it is looked for among them.
class TermFilter {
 public:
  void reset() { std::fill(bits_.begin(), bits_.end(), std::uint64_t{0}); }
  void insert(std::uint32_t term) {
    bits_[term >> (32 - kBits + 6)] |= std::uint64_t{1} << (term >> (32 - kBits) & 63);
  }
  bool mayHold(std::uint32_t term) const {
    return (bits_[term >> (32 - kBits + 6)] >> (term >> (32 - kBits) & 63) & 1) != 0;
  }

 private:
  static constexpr int kBits = 18;
  std::vector<std::uint64_t> bits_ = std::vector<std::uint64_t>(std::size_t{1} << (kBits - 6));
};

}  // namespace

CrLfSearch::CrLfSearch(std::uint32_t blockSize) : size_(blockSize), power_(std::size_t{blockSize} + 1) {
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t r = b;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) != 0 ? (r >> 1) ^ kPolynomial : r >> 1;
    table_[b] = r;
  }
  power_[0] = 0x80000000u;  // x^0, reflected
  for (std::size_t n = 1; n < power_.size(); ++n) power_[n] = advance(power_[n - 1]);
  crAt_.resize(power_.size());
  crAt_[0] = table_[kCr];
  for (std::size_t n = 1; n < crAt_.size(); ++n) crAt_[n] = advance(crAt_[n - 1]);
  zeros_ = times(power_[blockSize], 0xffffffffu) ^ 0xffffffffu;
}

std::uint32_t CrLfSearch::times(std::uint32_t a, std::uint32_t b) const {
  std::uint32_t product = 0;
  for (std::uint32_t bit = 0x80000000u; bit != 0; bit >>= 1) {
    product ^= b & (0u - static_cast<std::uint32_t>((a & bit) != 0));
    b = (b >> 1) ^ (kPolynomial & (0u - (b & 1)));
  }
  return product;
}

std::uint32_t CrLfSearch::at(std::size_t p, std::uint8_t b) const { return times(power_[size_ - 1 - p], table_[b]); }

void CrLfSearch::build(saveset::Bytes dropped, std::span<const std::size_t> kept, std::vector<std::uint8_t>& into,
                       std::size_t count) const {
  count = std::min<std::size_t>(count, size_);
  into.resize(count);
  std::size_t out = 0, from = 0;
  for (std::size_t q : kept) {
    const std::size_t run = std::min(q - from, count - out);
    std::memcpy(into.data() + out, dropped.data() + from, run);
    out += run;
    if (out == count) return;
    into[out++] = kCr;
    from = q;
  }
  std::memcpy(into.data() + out, dropped.data() + from, count - out);
}

BlockChoice CrLfSearch::search(saveset::Bytes dropped, std::span<const std::size_t> allSites, std::size_t keep,
                               std::uint32_t number, bool crcs) {
  BlockChoice result{Choice::None, {}, 0};
  const std::size_t length = size_ - keep;  // of dropped that the block takes
  if (keep > kMostOwnPairs || keep > size_ || dropped.size() < length) return result;
  const std::span<const std::size_t> sites = allSites.first(
      static_cast<std::size_t>(std::lower_bound(allSites.begin(), allSites.end(), length) - allSites.begin()));
  if (sites.size() < keep) return result;
  std::vector<std::vector<std::size_t>> verified;
  const auto check = [&](std::span<const std::size_t> kept) {
    ++result.tried;
    build(dropped, kept, candidate_);
    if (blockFits(candidate_, number, size_, crcs)) verified.emplace_back(kept.begin(), kept.end());
  };
  if (keep == 0 || keep == sites.size()) {
    check(keep == 0 ? std::span<const std::size_t>() : sites);  // one choice only
  } else if (!crcs) {
    result.choice = Choice::WithoutCrcs;
    return result;
  } else {
    // Each site's terms: D[j][i] is what keeping the CR at site i, as the
    // j-th kept, adds to the block's CRC (its prefix's shift from j - 1 to
    // j and the CR's own place).
    // The standard CRC of each prefix up to a site, computed on from the
    // one before: its register holds the prefix's contribution and that of
    // the start value, which at any one shift is the same for every prefix
    // (taken out by start below).
    const std::size_t n = sites.size();
    std::vector<std::uint32_t> prefix(n);
    std::uint32_t crc = 0;
    for (std::size_t i = 0, from = 0; i < n; from = sites[i++]) {
      crc = saveset::crc32(crc, dropped.subspan(from, sites[i] - from));
      prefix[i] = ~crc;
    }
    crc = saveset::crc32(crc, dropped.subspan(n == 0 ? 0 : sites[n - 1], length - (n == 0 ? 0 : sites[n - 1])));
    const std::uint32_t start = times(power_[length], 0xffffffffu);
    const std::uint32_t whole = ~crc ^ start;  // all of dropped's bytes at shift keep
    std::vector<std::uint32_t> term[kMostOwnPairs + 1];
    for (std::size_t j = 1; j <= keep; ++j) term[j].resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t q = sites[i];
      std::uint32_t shifted = times(power_[size_ - q - keep], prefix[i]) ^ start;
      std::uint32_t cr = crAt_[size_ - q - keep];
      for (std::size_t j = keep; j >= 1; --j) {
        const std::uint32_t less = advance(shifted);  // the prefix at shift j - 1
        term[j][i] = less ^ shifted ^ cr;
        shifted = less;
        cr = advance(cr);
      }
    }
    // The header's sites are chosen one by one: the header's checksum, its
    // stored CRC and the zeroed fields follow from them.
    const std::size_t inHeader = static_cast<std::size_t>(
        std::lower_bound(sites.begin(), sites.end(), saveset::kBlockHeaderSize) - sites.begin());
    const std::size_t budget = 8 * std::size_t{size_} + 4096;
    std::size_t looked = 0;
    TermFilter seen;
    std::vector<std::size_t> header, headerAt, kept;  // the header's sites chosen: their indices, their places
    std::vector<std::uint8_t> headerBytes;
    const std::size_t body = n - inHeader;
    std::size_t headerChoices = 0;
    bool overBudget = false;
    // Every subset of the header's sites of at most keep, in order.
    const auto eachHeaderChoice = [&](auto&& self, std::size_t from) -> void {
      if (verified.size() > 1 || overBudget) return;
      if (++headerChoices > kMostHeaderChoices) {
        overBudget = true;
        return;
      }
      const std::size_t j0 = header.size();
      const std::size_t rest = keep - j0;
      if (rest <= body) {
        build(dropped, headerAt, headerBytes, saveset::kBlockHeaderSize);
        if (headerFits(headerBytes, number, size_)) {
          const std::span<const std::uint8_t, saveset::kBlockHeaderSize> h =
              std::span<const std::uint8_t>(headerBytes).first<saveset::kBlockHeaderSize>();
          std::uint32_t target = saveset::le32(h.subspan<saveset::kBlockCrcOffset, 4>()) ^ zeros_ ^ whole;
          for (std::size_t p : {std::size_t{36}, std::size_t{37}, std::size_t{38}, std::size_t{39}, std::size_t{254},
                                std::size_t{255}}) {
            target ^= at(p, h[p]);
          }
          for (std::size_t j = 1; j <= j0; ++j) target ^= term[j][header[j - 1]];
          const auto found = [&](std::initializer_list<std::size_t> more) {
            kept = headerAt;
            for (std::size_t i : more) kept.push_back(sites[inHeader + i]);
            check(kept);
          };
          if (rest == 0) {
            ++looked;
            if (target == 0) found({});
          } else if (rest == 1) {
            for (std::size_t i = 0; i < body && verified.size() < 2; ++i, ++looked) {
              if (term[j0 + 1][inHeader + i] == target) found({i});
            }
          } else {
            // Two or three of the body's sites: for each second (b) and
            // third (c), the first's term that would meet the target.
            const std::uint32_t* first = term[j0 + 1].data() + inHeader;
            const std::uint32_t* second = term[j0 + 2].data() + inHeader;
            const std::uint32_t* third = rest == 3 ? term[j0 + 3].data() + inHeader : nullptr;
            seen.reset();
            for (std::size_t b = 1; b + rest - 2 < body && verified.size() < 2 && !overBudget; ++b) {
              seen.insert(first[b - 1]);
              const std::uint32_t want2 = target ^ second[b];
              const std::size_t lastFrom = rest == 2 ? b : b + 1, lastTo = rest == 2 ? b + 1 : body;
              looked += lastTo - lastFrom;
              if (looked > budget) {
                overBudget = true;
                break;
              }
              for (std::size_t c = lastFrom; c < lastTo && verified.size() < 2; ++c) {
                const std::uint32_t want = want2 ^ (third != nullptr ? third[c] : 0);
                if (!seen.mayHold(want)) continue;
                for (std::size_t a = 0; a < b; ++a) {
                  if (first[a] != want) continue;
                  if (rest == 2) {
                    found({a, b});
                  } else {
                    found({a, b, c});
                  }
                }
              }
            }
          }
        }
      }
      for (std::size_t i = from; i < inHeader && header.size() < keep; ++i) {
        header.push_back(i);
        headerAt.push_back(sites[i]);
        self(self, i + 1);
        header.pop_back();
        headerAt.pop_back();
      }
    };
    eachHeaderChoice(eachHeaderChoice, 0);
    result.tried += looked;
    if (overBudget && verified.size() < 2) {
      result.choice = Choice::OverBudget;
      return result;
    }
  }
  if (verified.size() == 1) {
    result.choice = Choice::One;
    result.kept = std::move(verified.front());
  } else if (verified.size() > 1) {
    result.choice = Choice::Several;
  }
  return result;
}

}  // namespace bckinfo::transfer
