#pragma once

// Whether a copy is a saveset that a text-mode transfer changed, proven
// over every block of it: either every LF became CR LF, or (as a text
// tool's unix2dos does) every LF not after a CR did.
//
// Block by block: each next block's header is found where the block's
// length and its CR LF pairs put it (its SIZE, OPSYS, SUBSYS, APPLIC and
// NUMBER in sequence, as the transfer left them), which tells how many of
// the pairs are the block's own; which ones is decided by the block's CRC
// (see CrLfSearch). A block is taken only when exactly one choice
// verifies, and, when there was more than one choice, when its group's
// parity then holds. A block whose choice cannot be made is said, not
// guessed; a block no choice makes whole means the copy is not of this
// form.
//
// Held: a few blocks of the copy; the time, about that of one reading of
// it and of its CRCs.

#include <optional>

#include "transfer/block_check.h"
#include "transfer/forms.h"
#include "bytes/source.h"

namespace bckinfo::transfer {

// copy read from its start; first: block 1's header with each CR LF taken
// as an LF. The form, with every block verified (readThrough) or with
// those undecided named; nothing when some block is whole in no choice.
std::optional<Diagnosis> proveTextMode(bytes::Source& copy, FirstBlock first);
// A copy that made every CR LF an LF, block by block: the LFs before which
// a CR goes back (keptCrs), where each block's CRC, and its group's parity
// where there was a choice, say so; read through when every block is
// decided, else the blocks left undecided. Nothing when no block is.
std::optional<Diagnosis> proveCrLfLost(bytes::Source& copy, FirstBlock first);

}  // namespace bckinfo::transfer
