#include "transfer/text_mode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "bytes/xor.h"
#include "saveset/parity.h"
#include "saveset/records.h"
#include "transfer/crlf_search.h"

namespace bckinfo::transfer {
namespace {

using saveset::Bytes;

// The copy's bytes from an offset on, read forward; what is before the
// offset asked for last is let go.
class Window {
 public:
  explicit Window(bytes::Source& copy) : copy_(copy) {}

  // At least count bytes from offset at (fewer at the end of the copy).
  Bytes from(std::uint64_t at, std::size_t count) {
    const std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(at - base_, bytes_.size()));
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(drop));
    base_ += drop;
    while (!ended_ && bytes_.size() < count) {
      const std::size_t had = bytes_.size();
      bytes_.resize(std::max(count, had + kReadUnit));
      const Bytes got = copy_.at(readAt_, bytes_.size() - had);
      std::copy(got.begin(), got.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(had));
      bytes_.resize(had + got.size());
      readAt_ += got.size();
      copy_.release(readAt_);
      ended_ = got.empty();
    }
    return Bytes(bytes_).first(std::min(count, bytes_.size()));
  }
  // Whether the copy ends at offset at.
  bool endsAt(std::uint64_t at) const { return ended_ && at == base_ + bytes_.size(); }

 private:
  static constexpr std::size_t kReadUnit = 65536;
  bytes::Source& copy_;
  std::uint64_t readAt_ = 0;  // of the copy's next byte to read
  std::vector<std::uint8_t> bytes_;
  std::uint64_t base_ = 0;
  bool ended_ = false;
};

// The first bytes of a block's header that locate it: SIZE, OPSYS, SUBSYS
// (as block 1 has them), APPLIC and NUMBER.
constexpr std::size_t kLocating = 12;

// Whether view holds at e the start of block number's header (a data or a
// redundancy block) as the transfer left it: every LF, or every LF not
// after a CR, made CR LF.
bool headerStartsAt(Bytes view, std::size_t e, const std::array<std::uint8_t, 6>& lead, std::uint32_t number,
                    bool everyLf) {
  if (e >= view.size() || view[e] != lead[0]) return false;
  for (std::uint16_t applic : {saveset::kDataBlock, saveset::kRedundancyBlock}) {
    std::array<std::uint8_t, kLocating> header{};
    std::copy(lead.begin(), lead.end(), header.begin());
    header[6] = static_cast<std::uint8_t>(applic);
    header[7] = static_cast<std::uint8_t>(applic >> 8);
    for (int i = 0; i < 4; ++i) header[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(number >> (8 * i));
    std::size_t at = e;
    bool fits = true;
    for (std::size_t i = 0; i < kLocating && fits; ++i) {
      if (header[i] == kLf && (everyLf || i == 0 || header[i - 1] != kCr)) {
        fits = at < view.size() && view[at++] == kCr;
      }
      fits = fits && at < view.size() && view[at++] == header[i];
    }
    if (fits) return true;
  }
  return false;
}

// A place a block's copy may end: where its length, with keep of its CR
// LF pairs its own, puts the end; whether the next block's header lies
// there, or the copy ends there.
struct End {
  std::size_t keep;
  std::size_t at;  // in the view of the block
  bool next;
  bool last;
};

// A choice whose block verifies.
struct Verified {
  End end;
  std::vector<std::size_t> kept;  // sites of dropped whose CR stays
  bool everyLf;                   // the choice that every LF became CR LF
};

// A data block left undecided, held until its group's redundancy block:
// with every other block of the group decided, the parity gives its bytes.
struct HeldBlock {
  std::uint32_t number;
  std::uint64_t start;  // in the copy
  std::vector<std::uint8_t> copy;
};

// The block copy was, with each CR LF not after a CR taken as the parity's
// bytes (restored, the group's sum with its redundancy block) have it;
// into holds it, kept the offsets in copy of the CRs that stay.
void restoreFromParity(Bytes copy, const std::vector<std::uint8_t>& restored, std::vector<std::uint8_t>& into,
                       std::vector<std::size_t>& kept) {
  into.clear();
  kept.clear();
  std::uint8_t before = 0;
  for (std::size_t i = 0; i < copy.size() && into.size() < restored.size();) {
    const std::size_t p = into.size();
    if (copy[i] == kCr && i + 1 < copy.size() && copy[i + 1] == kLf && before != kCr) {
      const bool keep = saveset::parityCovers(p)
                            ? restored[p] == kCr
                            : p + 1 < restored.size() && saveset::parityCovers(p + 1) && restored[p + 1] == kLf;
      if (keep) {
        kept.push_back(i);
        into.push_back(kCr);
      }
      into.push_back(kLf);
      before = kLf;
      i += 2;
      continue;
    }
    before = copy[i];
    into.push_back(copy[i++]);
  }
}

// Why a search that made no choice left its block undecided.
Undecided undecidedFor(Choice choice) {
  return choice == Choice::OverBudget ? Undecided::OverBudget
         : choice == Choice::Several  ? Undecided::Several
                                      : Undecided::WithoutCrcs;
}

// What the search made of the ends of a block's copy that tries takes:
// the choices that verify (a search that found several stands for two),
// why one end was not searched, the choices tried, and how many ends were
// located, the last of them.
struct EndsSearched {
  std::vector<Verified> verified;
  std::optional<Undecided> unsearched;
  std::size_t tried = 0;
  std::size_t located = 0;
  const End* located1 = nullptr;
};

template <class Tries>
EndsSearched searchEnds(CrLfSearch& search, Bytes copy, std::span<const std::size_t> sites,
                        const std::vector<End>& ends, const Tries& tries, std::uint32_t number, bool crcs) {
  EndsSearched searched;
  for (const End& end : ends) {
    if (!tries(end)) continue;
    ++searched.located;
    searched.located1 = &end;
    if (end.keep > kMostOwnPairs) {
      searched.unsearched = Undecided::OverBound;
      continue;
    }
    const BlockChoice made = search.search(copy, sites, end.keep, number, crcs);
    searched.tried += made.tried;
    if (made.choice == Choice::One) {
      searched.verified.push_back({end, made.kept, false});
    } else if (made.choice == Choice::Several) {
      searched.verified.push_back({end, made.kept, false});
      searched.verified.push_back({end, made.kept, false});
    } else if (made.choice != Choice::None) {
      searched.unsearched = undecidedFor(made.choice);
    }
  }
  return searched;
}

}  // namespace

std::optional<Diagnosis> proveTextMode(bytes::Source& copy, FirstBlock first) {
  const std::uint32_t size = first.blockSize;
  Window window(copy);
  CrLfSearch search(size);
  Diagnosis found{Form::LfToCrLf, true, size, first.crcs, 0, 0};

  // SIZE, OPSYS and SUBSYS as block 1 holds them, its CRs taken out.
  std::array<std::uint8_t, 6> lead{};
  {
    const Bytes start = window.from(0, 2 * lead.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < start.size() && n < lead.size(); ++i) {
      if (start[i] == kCr && i + 1 < start.size() && start[i + 1] == kLf) continue;
      lead[n++] = start[i];
    }
    if (n < lead.size()) return std::nullopt;
  }

  std::vector<std::uint8_t> dropped, everyDropped, block;
  std::vector<std::size_t> sites;
  std::vector<End> ends;
  saveset::GroupParity parity(size);
  bool groupKnown = true;                  // every data block of the group so far decided
  std::vector<std::uint32_t> unconfirmed;  // of the group, decided among several choices
  std::optional<HeldBlock> held;           // of the group, the one data block undecided
  std::size_t undecidedInGroup = 0;
  std::vector<std::uint8_t> restored;
  std::vector<std::size_t> restoredKept;
  bool ownPairs = false, everyLf = false;  // evidence of each form
  const auto leaveUndecided = [&](std::uint32_t number, Undecided why) { found.undecided.push_back({number, why}); };

  std::uint64_t start = 0;
  for (std::uint32_t number = 1;; ++number) {
    const Bytes view = window.from(start, 2 * std::size_t{size} + 2 * kLocating);
    if (view.empty()) break;
    // The block with the CR of every CR LF not after a CR taken out, and
    // with every CR of a CR LF taken out.
    dropped.clear();
    sites.clear();
    everyDropped.clear();
    bool crLfAfterCr = false;
    for (std::size_t i = 0; i < view.size() && dropped.size() < size;) {
      const auto* cr = static_cast<const std::uint8_t*>(std::memchr(view.data() + i, kCr, view.size() - i));
      const std::size_t run = std::min<std::size_t>(
          (cr != nullptr ? static_cast<std::size_t>(cr - view.data()) : view.size()) - i, size - dropped.size());
      dropped.insert(dropped.end(), view.begin() + static_cast<std::ptrdiff_t>(i),
                     view.begin() + static_cast<std::ptrdiff_t>(i + run));
      i += run;
      if (i == view.size() || dropped.size() == size) break;
      // A CR: a pair's, not after a CR (the byte before it is never a CR
      // taken out, which is always followed by its LF), is taken out.
      const bool pair = i + 1 < view.size() && view[i + 1] == kLf;
      if (pair && (i == 0 || view[i - 1] != kCr)) {
        sites.push_back(dropped.size());
        dropped.push_back(kLf);
        i += 2;
      } else {
        crLfAfterCr = crLfAfterCr || pair;
        dropped.push_back(kCr);
        ++i;
      }
    }
    // Where in view byte k of dropped lies: after as many CRs taken out as
    // sites up to it.
    const auto from = [&](std::size_t k) {
      return k + static_cast<std::size_t>(std::upper_bound(sites.begin(), sites.end(), k) - sites.begin());
    };
    // Where the block may end.
    ends.clear();
    for (std::size_t keep = 0; keep <= sites.size() && keep < size; ++keep) {
      const std::size_t length = size - keep;
      if (length > dropped.size()) continue;  // the copy ends first
      const std::size_t inside =
          static_cast<std::size_t>(std::lower_bound(sites.begin(), sites.end(), length) - sites.begin());
      if (inside < keep) break;
      const std::size_t e = from(length - 1) + 1;
      ends.push_back({keep, e, headerStartsAt(view, e, lead, number + 1, false), window.endsAt(start + e)});
    }
    std::optional<End> everyEnd;  // every CR of a CR LF out, where that differs
    if (crLfAfterCr) {
      std::size_t i = 0;
      for (; i < view.size() && everyDropped.size() < size; ++i) {
        if (view[i] == kCr && i + 1 < view.size() && view[i + 1] == kLf) continue;
        everyDropped.push_back(view[i]);
      }
      if (everyDropped.size() == size) {
        everyEnd = End{0, i, headerStartsAt(view, i, lead, number + 1, true), window.endsAt(start + i)};
      }
    }
    const bool anyNext =
        std::any_of(ends.begin(), ends.end(), [](const End& e) { return e.next; }) || (everyEnd && everyEnd->next);
    const bool anyLast =
        std::any_of(ends.begin(), ends.end(), [](const End& e) { return e.last; }) || (everyEnd && everyEnd->last);
    // The ends tried: those the next header confirms; without one, this is
    // the last block, and the copy ends there, or bytes follow it.
    const auto tries = [&](const End& end) {
      return anyNext ? end.next : anyLast ? end.last : end.keep <= kMostOwnPairs;
    };
    EndsSearched searched = searchEnds(search, dropped, sites, ends, tries, number, first.crcs);
    std::vector<Verified>& verified = searched.verified;
    std::optional<Undecided>& unsearched = searched.unsearched;
    std::size_t &tried = searched.tried, &located = searched.located;
    const End*& located1 = searched.located1;
    if (everyEnd && tries(*everyEnd)) {
      ++located;
      ++tried;
      located1 = &*everyEnd;
      if (blockFits(everyDropped, number, size, first.crcs)) verified.push_back({*everyEnd, {}, true});
    }
    // The copy cut inside this block: what is left, every CR of a CR LF
    // out, is shorter than a block, and no block to verify.
    const bool cut = dropped.size() < size;
    if (located == 0 || (verified.empty() && !unsearched && cut)) {
      if (cut) break;
      return std::nullopt;
    }
    if (verified.size() != 1 || unsearched) {
      if (verified.empty() && !unsearched) return std::nullopt;  // whole in no choice: not this form
      leaveUndecided(number, verified.size() > 1 ? Undecided::Several : *unsearched);
      groupKnown = false;
      if (!located1->next) break;            // the last block
      if (located > 1) return std::nullopt;  // where the next block lies is not known
      if (++undecidedInGroup == 1)
        held = HeldBlock{number, start, {view.begin(), view.begin() + static_cast<std::ptrdiff_t>(located1->at)}};
      found.bytesChanged += located1->at - size;
      ownPairs = ownPairs || located1->keep > 0;
      start += located1->at;
      continue;
    }
    const Verified& chosen = verified.front();
    const End& end = chosen.end;
    if (chosen.everyLf) {
      block = everyDropped;
      everyLf = true;
    } else {
      search.build(dropped, chosen.kept, block);
      ownPairs = ownPairs || !chosen.kept.empty();
      for (std::size_t q : chosen.kept) found.keptCrs.push_back(start + from(q) - 1);
    }
    if (!end.next && !end.last) {
      // Bytes follow a last block: only the closing redundancy block may be one.
      if (saveset::le16(std::span<const std::uint8_t>(block).subspan<6, 2>()) != saveset::kRedundancyBlock) {
        return std::nullopt;
      }
    }
    ++found.blocksVerified;
    found.bytesChanged += end.at - size;
    const bool several = tried > 1 || located > 1;
    if (saveset::le16(std::span<const std::uint8_t>(block).subspan<6, 2>()) == saveset::kRedundancyBlock) {
      if (several) unconfirmed.push_back(number);
      if (undecidedInGroup == 1 && held) {
        // The one block undecided, as the parity has it: taken when its CRC
        // then verifies, which confirms the group's other choices too.
        restored = parity.sum();
        bytes::xorInto(restored, block);
        std::vector<std::uint8_t> candidate;
        restoreFromParity(held->copy, restored, candidate, restoredKept);
        if (blockFits(candidate, held->number, size, first.crcs) && (parity.add(candidate), parity.matches(block))) {
          std::erase_if(found.undecided, [&](const UndecidedBlock& u) { return u.number == held->number; });
          for (std::size_t i : restoredKept) found.keptCrs.push_back(held->start + i);
          ownPairs = ownPairs || !restoredKept.empty();
          ++found.blocksVerified;
          groupKnown = true;
          unconfirmed.clear();
        }
      }
      if (!groupKnown || !parity.matches(block)) {
        if (!unconfirmed.empty()) {
          for (std::uint32_t n : unconfirmed) leaveUndecided(n, Undecided::Unconfirmed);
          found.blocksVerified -= static_cast<std::uint32_t>(unconfirmed.size());
        } else if (groupKnown && !first.crcs) {
          return std::nullopt;  // without CRCs, the parity is all that checks the data
        }
      }
      parity.clear();
      unconfirmed.clear();
      groupKnown = true;
      held.reset();
      undecidedInGroup = 0;
    } else {
      parity.add(block);
      if (several) unconfirmed.push_back(number);
    }
    start += end.at;
    if (!end.next) break;
  }
  for (std::uint32_t n : unconfirmed) leaveUndecided(n, Undecided::Unconfirmed);
  found.blocksVerified -= static_cast<std::uint32_t>(unconfirmed.size());
  std::sort(found.keptCrs.begin(), found.keptCrs.end());
  std::sort(found.undecided.begin(), found.undecided.end(),
            [](const UndecidedBlock& a, const UndecidedBlock& b) { return a.number < b.number; });

  if (ownPairs && everyLf) return std::nullopt;  // the blocks disagree on the form
  found.form = ownPairs ? Form::BareLfToCrLf : Form::LfToCrLf;
  if (!ownPairs) found.keptCrs.clear();
  found.readThrough = found.undecided.empty();
  if (found.blocksVerified < (first.crcs ? 1u : 2u) || found.bytesChanged == 0) return std::nullopt;
  return found;
}

// Every CR LF became LF: each block is its copy with a CR put back before
// some of its LFs, as many as the place of the next block's header (or
// the copy's end) says it lost; which ones, its CRC says, searched as
// for the unix2dos form (every LF of the block a place one may go back,
// at most kMostOwnPairs of them). A block taken among several choices
// counts only once its group's parity holds.
std::optional<Diagnosis> proveCrLfLost(bytes::Source& copy, FirstBlock first) {
  const std::uint32_t size = first.blockSize;
  Window window(copy);
  CrLfSearch search(size);
  Diagnosis found{Form::CrLfToLf, true, size, first.crcs, 0, 0};
  std::vector<std::size_t> sites;
  std::vector<End> ends;
  std::vector<std::uint8_t> block;
  saveset::GroupParity parity(size);
  bool groupKnown = true;                  // every data block of the group so far decided
  std::vector<std::uint32_t> unconfirmed;  // of the group, decided among several choices
  const auto leaveUndecided = [&](std::uint32_t number, Undecided why) { found.undecided.push_back({number, why}); };

  std::uint64_t start = 0;
  for (std::uint32_t number = 1;; ++number) {
    const Bytes view = window.from(start, std::size_t{size} + saveset::kBlockHeaderSize);
    if (view.empty()) break;
    sites.clear();
    for (std::size_t i = 0; i < view.size() && i < size; ++i) {
      if (view[i] == kLf) sites.push_back(i);
    }
    // Where the block may end: short by as many CRs as it lost, no more
    // than it has LFs before that end.
    ends.clear();
    for (std::size_t lost = 0; lost < size; ++lost) {
      const std::size_t length = size - lost;
      const std::size_t inside =
          static_cast<std::size_t>(std::lower_bound(sites.begin(), sites.end(), length) - sites.begin());
      if (inside < lost) break;
      if (length > view.size()) continue;  // the copy ends first
      const bool next = saveset::fitsIn(view, length, saveset::kBlockHeaderSize) &&
                        headerInPlace(view.subspan(length, saveset::kBlockHeaderSize), number + 1, size) &&
                        headerFits(view.subspan(length, saveset::kBlockHeaderSize), number + 1, size);
      ends.push_back({lost, length, next, window.endsAt(start + length)});
    }
    const bool anyNext = std::any_of(ends.begin(), ends.end(), [](const End& e) { return e.next; });
    const bool anyLast = std::any_of(ends.begin(), ends.end(), [](const End& e) { return e.last; });
    const auto tries = [&](const End& end) {
      return anyNext ? end.next : anyLast ? end.last : end.keep <= kMostOwnPairs;
    };
    EndsSearched searched = searchEnds(search, view, sites, ends, tries, number, first.crcs);
    const std::vector<Verified>& verified = searched.verified;
    const std::optional<Undecided>& unsearched = searched.unsearched;
    const std::size_t tried = searched.tried, located = searched.located;
    const End* located1 = searched.located1;
    const bool cut = view.size() < size && window.endsAt(start + view.size());
    if (located == 0 || (verified.empty() && !unsearched && cut)) {
      if (cut || found.blocksVerified != 0) break;
      return std::nullopt;
    }
    if (verified.size() != 1 || unsearched) {
      if (verified.empty() && !unsearched) {
        if (found.blocksVerified == 0) return std::nullopt;  // whole in no choice: not this form
        leaveUndecided(number, Undecided::Several);          // not one choice, as far as the search can tell
        break;
      }
      leaveUndecided(number, verified.size() > 1 ? Undecided::Several : *unsearched);
      groupKnown = false;
      // Where the next block lies must be known to go on.
      if (!located1->next || located > 1) break;
      found.bytesChanged += located1->keep;
      start += located1->at;
      continue;
    }
    const Verified& chosen = verified.front();
    const End& end = chosen.end;
    search.build(view, chosen.kept, block);
    for (std::size_t q : chosen.kept) found.keptCrs.push_back(start + q);
    const bool redundancy = saveset::le16(std::span<const std::uint8_t>(block).subspan<6, 2>()) == saveset::kRedundancyBlock;
    // Bytes after a last block: only the closing redundancy block may be one.
    if (!end.next && !end.last && !redundancy) break;
    ++found.blocksVerified;
    found.bytesChanged += end.keep;
    const bool several = tried > 1 || located > 1;
    if (several) unconfirmed.push_back(number);
    if (redundancy) {
      if (!groupKnown || !parity.matches(block)) {
        for (std::uint32_t n : unconfirmed) leaveUndecided(n, Undecided::Unconfirmed);
        found.blocksVerified -= static_cast<std::uint32_t>(unconfirmed.size());
        if (unconfirmed.empty() && groupKnown && !first.crcs) return std::nullopt;
      }
      parity.clear();
      unconfirmed.clear();
      groupKnown = true;
    } else {
      parity.add(block);
    }
    start += end.at;
    if (!end.next) break;
  }
  // Taken among several and no redundancy block after them to confirm it.
  for (std::uint32_t n : unconfirmed) leaveUndecided(n, Undecided::Unconfirmed);
  found.blocksVerified -= static_cast<std::uint32_t>(unconfirmed.size());
  std::sort(found.undecided.begin(), found.undecided.end(),
            [](const UndecidedBlock& a, const UndecidedBlock& b) { return a.number < b.number; });
  found.readThrough = found.undecided.empty() && found.bytesChanged != 0;
  if (!found.readThrough) found.keptCrs.clear();
  if (found.blocksVerified == 0) return std::nullopt;  // named as its first headers say, no more
  return found;
}

}  // namespace bckinfo::transfer
