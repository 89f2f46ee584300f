#pragma once

// What a source holds, told from its first bytes and from what the
// decoder found there: the operand, an archive's member, and the bytes a
// layer gives are each identified so, and each then reported as what it
// holds (a container or a layer identifying what it wraps again).
//
// The bidders are asked in turn, the first to bid naming it; each asks
// only of bytes the ones before it left unexplained, so that a saveset and
// a tape image cost nothing more, and reads no further than its answer
// needs (a pipe's start stays held in its source for the next).

#include <cstdint>
#include <optional>

#include "container/magic.h"
#include "saveset/decode.h"
#include "saveset/input.h"
#include "transfer/forms.h"

namespace bckinfo::cli {

enum class Holds : std::uint8_t {
  Tape,       // a tape image, by its first record
  Container,  // an archive or compressed file, by its first bytes (container)
  Transfer,   // a saveset damaged by a known transfer, proved (transfer)
  Saveset,    // a saveset, its summary read whole or not
  Nothing,    // none of these: what the decoder found says what it is
};

struct Identified {
  Holds holds = Holds::Nothing;
  container::Recognised container{container::Kind::None, false};
  std::optional<transfer::Diagnosis> transfer{};
};

// What input holds, which the decoder found to be decoded; past: the bids
// of the bidders up to and including this one are ruled out (an archive
// that only began like one, its first header unreadable); putBackLost: a
// transfer that lost bytes is proved block by block, as --repair needs
// (see transfer::diagnose).
Identified identify(saveset::Input& input, const saveset::Saveset& decoded, bool putBackLost,
                    std::optional<Holds> past = std::nullopt);

// What was read is no saveset, and none cut short past its block header:
// it may be an archive of savesets.
inline bool mayBeContainer(const saveset::Saveset& saveset) {
  return !saveset.recognised() && (!saveset.fault || saveset.fault->stage == saveset::ReadStage::BlockHeader);
}

// A saveset that a transfer damaged is looked for only in what failed (a
// summary record whose items run past its end, as a CR put before an LF
// makes them), so that a saveset that is read whole costs nothing more.
inline bool mayBeTransferred(const saveset::Saveset& saveset) {
  const bool overrun = (saveset.backupRecord && saveset.backupRecord->overrun) ||
                       (saveset.volumeRecord && saveset.volumeRecord->overrun);
  return saveset.readable() && (!saveset.recognised() || saveset.fault || overrun);
}

}  // namespace bckinfo::cli
