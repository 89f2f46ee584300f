#pragma once

// Telling what a transfer did to an operand that is no saveset as stored,
// or fails its checks, by evidence: a form is named, and read through,
// only when undoing it gives blocks that every one verify, to the end of
// the copy (their CRCs, or for a saveset written without them, their
// header checksums and NUMBERs over two blocks or more), and the undo took
// something out; a form that fails further on is not that form. A text
// tool's conversion of the LFs not after a CR is named with the blocks
// whose own CR LF pairs could not be told left undecided, and then not read
// through (see text_mode.h). CR LF -> LF loses bytes; it is named when the
// block headers of the first blocks lie where the bytes lost put them, and
// (when asked, for a copy to be mended) read through where every block's
// CRC places the CRs lost, as the proof of the unix2dos form does.
//
// Bounded: the copy is read through once for the proof, only when the
// bytes already read hold block 1's header in some form; a file is read
// again at offsets, and what cannot be read again (a pipe, an archive's
// member) is held, up to 32 MiB: longer, it is named by no form.

#include <optional>
#include <vector>

#include "saveset/input.h"
#include "transfer/forms.h"

namespace bckinfo::transfer {

// The blocks examined for CR LF -> LF, and looked at before a proof.
constexpr std::uint32_t kBlocksExamined = 4;

// The most bytes of an operand diagnose() reads, for a saveset of blocks
// of blockSize bytes as stored: a pipe's start is held that far for it.
std::size_t bytesExamined(std::uint32_t blockSize);

// Reads on in input (its start stays held there, for a reading through
// the undone form after), and returns the form found, if any.
// putBackLost: a CR LF -> LF copy is proven block by block, the CRs lost
// placed where the blocks' CRCs say (the copy read through once more).
std::optional<Diagnosis> diagnose(saveset::Input& input, bool putBackLost = false);

// The same for a tape image whose walk found a fault before its first
// data file: every LF became CR LF when, undone, it is a tape image whose
// first data file begins with a block 1 that verifies. Reads the image
// from its start again: start, the bytes of it held (all those a pipe has
// given), then on from rest; the bytes read from rest are kept in read, so
// that a reading through can take them again.
std::optional<Diagnosis> diagnoseTape(bytes::Source& stored);

}  // namespace bckinfo::transfer
