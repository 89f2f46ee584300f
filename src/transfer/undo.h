#pragma once

// A saveset's bytes with a transfer's damage undone, read forward as they
// are pulled: what the operand held before the transfer.
//
//  - LfToCrLf: each CR LF becomes LF again.
//  - BareLfToCrLf: each CR LF not after a CR was an LF or a CR LF; block by
//    block, the choice whose block verifies is taken (the CR dropped at all
//    of them first, then kept at one, then at two), which needs the block
//    CRCs; a block no choice verifies is given with the CR dropped at all.
//  - RecordFraming: the record lengths and pad bytes go.
//
// Held: a few blocks' bytes at most.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "saveset/input.h"
#include "transfer/forms.h"
#include "transfer/original.h"

namespace bckinfo::transfer {

class Undone {
 public:
  // blockSize and crcs: those of the undone form's block 1 (BareLfToCrLf
  // needs them). CrLfToLf cannot be undone: it reads as stored.
  Undone(Form form, Original& original, std::uint32_t blockSize, bool crcs);

  // Up to count undone bytes; 0 at the end.
  std::size_t read(std::uint8_t* to, std::size_t count);

  // The bytes taken out so far: CRs, record lengths, pad bytes.
  std::uint64_t removed() const { return removed_; }
  // BareLfToCrLf: blocks no choice verified.
  std::uint64_t unresolved() const { return unresolved_; }
  int error() const { return original_.error(); }

  // A source for Input::openPull; this must outlive its reading.
  saveset::PullSource pullSource();

 private:
  int next();  // the next stored byte, -1 at the end
  std::size_t readLf(std::uint8_t* to, std::size_t count);
  std::size_t readFramed(std::uint8_t* to, std::size_t count);
  std::size_t readBareLf(std::uint8_t* to, std::size_t count);
  bool fillStored(std::size_t need);
  void undoBlock();

  Form form_;
  Original& original_;
  std::uint32_t blockSize_;
  bool crcs_;
  std::uint64_t removed_ = 0;
  std::uint64_t unresolved_ = 0;

  std::vector<std::uint8_t> in_;  // stored bytes read and not yet used
  std::size_t inAt_ = 0, inEnd_ = 0;
  bool ended_ = false;

  bool pendingCr_ = false;         // LfToCrLf: a CR read, its next byte not yet
  std::size_t recordLeft_ = 0;     // RecordFraming: bytes of the current record left
  bool padNext_ = false;           //   a pad byte follows the record

  std::vector<std::uint8_t> block_;  // BareLfToCrLf: the block undone, served from
  std::size_t blockAt_ = 0;
  std::uint32_t number_ = 0;         //   its NUMBER
  std::uint8_t before_ = 0;          //   the stored byte before the next one
};

}  // namespace bckinfo::transfer
