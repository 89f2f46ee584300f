#pragma once

// A saveset's bytes with a transfer's damage undone, read forward as they
// are pulled: what the operand held before the transfer.
//
//  - LfToCrLf: each CR LF becomes LF again.
//  - BareLfToCrLf: each CR LF not after a CR becomes LF again, but for the
//    pairs that were the saveset's own (their CRs' offsets in the copy, as
//    the diagnosis proved them).
//  - RecordFraming: the record lengths and pad bytes go.
//  - CrLfToLf: a CR goes back before each LF the diagnosis placed one
//    before (keptCrs: those LFs' offsets in the copy).
//
// Read forward from offset 0 of a byte source: a file at offsets, a stream
// from the start it still holds, or bytes in memory. Held: one read's bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bytes/source.h"
#include "transfer/forms.h"

namespace bckinfo::transfer {

class Undone final : public bytes::Pull {
 public:
  // stored, from its offset 0 on, must outlive this. keptCrs: BareLfToCrLf's
  // pairs of the saveset's own (they too). releasing: what is read is let
  // go, for the last reading of a stream; a file lets go in any case, as
  // it can read again. CrLfToLf without its places reads as stored.
  Undone(Form form, bytes::Source& stored, std::span<const std::uint64_t> keptCrs = {}, bool releasing = false);
  Undone(const Diagnosis& found, bytes::Source& stored, bool releasing = false)
      : Undone(found.form, stored, found.keptCrs, releasing) {}

  // Up to count undone bytes; 0 at the end.
  std::size_t read(std::uint8_t* to, std::size_t count);

  // The bytes taken out so far: CRs, record lengths, pad bytes (CrLfToLf:
  // the CRs put back).
  std::uint64_t removed() const { return removed_; }
  int error() const { return stored_.error(); }

  // As a layer: the undone bytes, for Input::openPull.
  std::ptrdiff_t pull(std::uint8_t* to, std::size_t count, int& error) override;

 private:
  int next();  // the next stored byte, -1 at the end
  std::size_t readLf(std::uint8_t* to, std::size_t count);
  std::size_t readFramed(std::uint8_t* to, std::size_t count);
  std::size_t readLost(std::uint8_t* to, std::size_t count);
  bool keptAt(std::uint64_t at);

  Form form_;
  bytes::Source& stored_;
  bool releasing_;
  std::uint64_t readAt_ = 0;  // the offset of the next stored byte to read
  std::span<const std::uint64_t> keptCrs_;
  std::size_t keptNext_ = 0;
  std::uint64_t removed_ = 0;
  std::uint64_t storedAt_ = 0;  // the offset in the copy of the next stored byte

  std::vector<std::uint8_t> in_;  // stored bytes read and not yet used
  std::size_t inAt_ = 0, inEnd_ = 0;
  bool ended_ = false;

  bool pendingCr_ = false;         // text modes: a CR read that may go, its next byte not yet
  std::uint8_t before_ = 0;        //   BareLfToCrLf: the stored byte before the next one
  std::size_t recordLeft_ = 0;     // RecordFraming: bytes of the current record left
  bool padNext_ = false;           //   a pad byte follows the record
  bool crPutBack_ = false;         // CrLfToLf: the CR before the next stored byte is put back already
};

}  // namespace bckinfo::transfer
