#pragma once

// Telling what a transfer did to an operand that is no saveset as stored,
// or fails its checks, by evidence: a form is named only when undoing it
// gives blocks that verify (their CRCs, or for a saveset written without
// them, their header checksums and NUMBERs over two blocks or more), and
// the undo took something out. CR LF -> LF loses bytes; it is named when
// the block headers lie where the bytes lost put them.
//
// Bounded: the bytes of a few blocks are read, and only when the bytes
// already read hold block 1's header in some form; a few thousand choices
// at most are tried for a block.

#include <optional>
#include <vector>

#include "saveset/input.h"
#include "transfer/forms.h"

namespace bckinfo::transfer {

// The blocks examined, at most.
constexpr std::uint32_t kBlocksExamined = 4;

// The most bytes of an operand diagnose() reads, for a saveset of blocks
// of blockSize bytes as stored: a pipe's start is held that far for it.
std::size_t bytesExamined(std::uint32_t blockSize);

// Reads on in input (its start stays held there, for a reading through
// the undone form after), and returns the form found, if any.
std::optional<Diagnosis> diagnose(saveset::Input& input);

// The same for a tape image whose walk found a fault before its first
// data file: every LF became CR LF when, undone, it is a tape image whose
// first data file begins with a block 1 that verifies. Reads the image
// from its start again: start, the bytes of it held (all those a pipe has
// given), then on from rest; the bytes read from rest are kept in read, so
// that a reading through can take them again.
std::optional<Diagnosis> diagnoseTape(saveset::Bytes start, const saveset::Input::Source& rest,
                                      std::vector<std::uint8_t>& read);

}  // namespace bckinfo::transfer
