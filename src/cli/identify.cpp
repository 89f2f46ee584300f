/*
 * Tries a constant table of predicates in row order and returns the kind of the first that
 * accepts. The rows share one Look, through which a predicate can also leave its evidence in the
 * result.
 */
#include "cli/identify.h"

#include <iterator>

#include "tape/tape.h"
#include "transfer/diagnose.h"

namespace bckinfo::cli {
namespace {

// What a bidder looks at, and where it puts what it found.
struct Look {
  saveset::Input& input;
  const saveset::Saveset& decoded;
  bool putBackLost;
  Identified& found;
};

struct Bidder {
  Holds holds;
  bool (*bids)(Look& look);
};

constexpr Bidder kBidders[] = {
    {Holds::Tape,
     [](Look& look) {
       return !look.decoded.recognised() && look.decoded.readable() && tape::looksLikeTape(look.input);
     }},
    {Holds::Container,
     [](Look& look) {
       if (!look.decoded.readable() || !mayBeContainer(look.decoded)) return false;
       look.found.container = container::kindOf(look.input);
       return look.found.container.kind != container::Kind::None;
     }},
    {Holds::Transfer,
     [](Look& look) {
       if (!mayBeTransferred(look.decoded)) return false;
       look.found.transfer = transfer::diagnose(look.input, look.putBackLost);
       return look.found.transfer.has_value();
     }},
    {Holds::Saveset, [](Look& look) { return look.decoded.recognised(); }},
};

}  // namespace

Identified identify(saveset::Input& input, const saveset::Saveset& decoded, bool putBackLost,
                    std::optional<Holds> past) {
  Identified found;
  Look look{input, decoded, putBackLost, found};
  const Bidder* bidder = std::begin(kBidders);
  // With past = Container the search resumes at the Transfer row; a value that no row has, such as
  // Nothing, runs to the end and yields Nothing.
  if (past) {
    while (bidder != std::end(kBidders) && bidder->holds != *past) ++bidder;
    if (bidder != std::end(kBidders)) ++bidder;
  }
  for (; bidder != std::end(kBidders); ++bidder) {
    if (bidder->bids(look)) {
      found.holds = bidder->holds;
      return found;
    }
  }
  return found;
}

}  // namespace bckinfo::cli
