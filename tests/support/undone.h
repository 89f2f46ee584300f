#pragma once

// The bytes a transfer's damage undone gives back, read through the
// program's own layer in pieces of no block's size, so that the undoing
// carries over from one read to the next: for the unit tests, which link
// the program's code (the builders beside this do not).

#include <cstddef>
#include <cstdint>
#include <span>

#include "bytes/source.h"
#include "saveset/bytes.h"
#include "transfer/forms.h"
#include "transfer/undo.h"
#include "transfers.h"

namespace bckinfo::testing {

inline ByteVector undone(const ByteVector& stored, transfer::Form form, std::span<const std::uint64_t> keptCrs = {}) {
  bytes::Memory source{saveset::Bytes(stored)};
  transfer::Undone undo(form, source, keptCrs);
  ByteVector out;
  std::uint8_t piece[1000];
  while (const std::size_t n = undo.read(piece, sizeof piece)) out.insert(out.end(), piece, piece + n);
  return out;
}

inline ByteVector undone(const ByteVector& stored, const transfer::Diagnosis& found) {
  return undone(stored, found.form, found.keptCrs);
}

}  // namespace bckinfo::testing
