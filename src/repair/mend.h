#pragma once

// A saveset made whole again from its walked blocks, where its own
// checksums prove each mend:
//
//   SavesetMend mend(groupSize);
//   for each block walked whole: mend.take(block, crcs);
//                                 write each of mend.pieces() at its offset;
//   MendResult result = mend.finish();   // pieces() may hold the last ones
//
// The mended saveset is the walked blocks in the places their NUMBERs
// give, with:
//  - a data block that fails its checksums, or whose NUMBER is skipped,
//    rebuilt from its redundancy group when it is the only bad block of the
//    group and every other block of it verifies: the group's XOR gives the
//    bytes it covers; the rest (SIZE, OPSYS, SUBSYS, APPLIC, NUMBER, FLAGS)
//    come from the block's own header when its checksum holds, else from a
//    neighbouring block and the block's place; its CRC and header checksum
//    are computed. Where the bad block is there, the rebuilt one must match
//    its CRC field, or differ from it in that field alone; its records must
//    walk cleanly;
//  - a bad or missing redundancy block computed again from its good group;
//  - a block read twice in a row kept once, and the bytes after the
//    saveset's last block left out.
// Anything else (a saveset cut short, two bad blocks in a group, a saveset
// without CRCs to confirm a rebuilt block, a block out of its place) is not
// mended: finish() says what keeps the saveset from being whole.
//
// Blocks whose place is known are handed on as pieces at once, so that
// what is held is a few blocks (the group's XOR, the bad block, the
// rebuilt one), whatever group size the summary claims; a rebuilt block
// is handed on when its group closes, at its place before the blocks
// handed on already. A piece is a whole block with both checksums good.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "saveset/block_walk.h"
#include "saveset/bytes.h"
#include "saveset/parity.h"

namespace bckinfo::repair {

// What keeps a saveset from being made whole.
enum class Unmended : std::uint8_t {
  None,
  NoBlocks,         // no block of a saveset
  Cut,              // it ends inside block `block`, or before the redundancy block closing blocks first to last
  ReadError,        // a read failed inside block `block`
  TwoBad,           // blocks `block` and `other` are both bad in the group of blocks first to last
  NoRedundancy,     // block `block` is bad, and the saveset has no redundancy blocks
  NoCrcs,           // block `block` is bad, and without CRCs nothing confirms the rest of its group
  Parity,           // blocks first to last do not match their redundancy block `block`
  OutOfPlace,       // block `block` lies where block `other` belongs
  GroupSize,        // block `block` follows a group of another size than the summary's
  Malformed,        // block `block` is as written, yet no block of a saveset (its size, its records)
  RebuiltCrc,       // block `block` rebuilt does not match its own CRC field
  RebuiltRecords,   // block `block` rebuilt holds records that do not walk
  NotRead,          // block `block` was not read whole
};

struct MendResult {
  Unmended unmended = Unmended::None;
  std::uint64_t block = 0;
  std::uint64_t other = 0;
  std::uint64_t first = 0;
  std::uint64_t last = 0;

  std::vector<std::uint64_t> rebuilt;     // NUMBERs of the data blocks rebuilt from their groups
  std::vector<std::uint64_t> recomputed;  // NUMBERs of the redundancy blocks computed again
  std::vector<std::uint64_t> dropped;     // NUMBERs of the blocks read twice, kept once
  std::uint64_t trailingBytes = 0;        // after the saveset's last block, left out
  bool trailingMore = false;              // at least trailingBytes: the end was not looked for
  std::uint64_t size = 0;                 // of the mended saveset
  std::uint32_t blockSize = 0;
  std::uint64_t blocks = 0;

  bool whole() const { return unmended == Unmended::None; }
  // The mended saveset is not the blocks as walked, back to back.
  bool changed() const {
    return !rebuilt.empty() || !recomputed.empty() || !dropped.empty() || trailingBytes != 0 || trailingMore;
  }
};

// Bytes of the mended saveset to be written at offset. from: where the
// same bytes lie in what was walked, for a block handed on as it was walked
// (a copy may take them from there); nothing for a block made here.
struct Piece {
  std::uint64_t offset;
  saveset::Bytes bytes;
  std::optional<std::uint64_t> from = std::nullopt;
};

class SavesetMend {
 public:
  explicit SavesetMend(std::uint16_t groupSize) : groupSize_(groupSize) {}

  // The next block walked (read whole); crcs: the saveset carries block CRCs.
  void take(const saveset::WalkedBlock& block, bool crcs);
  MendResult finish();

  // The pieces the last take() or finish() made, valid until the next call.
  const std::vector<Piece>& pieces() const { return pieces_; }

 private:
  using Block = std::vector<std::uint8_t>;
  // The one bad or missing data block of the open group.
  struct Bad {
    std::uint64_t number;
    Block bytes;          // as walked; empty when missing
    bool headerGood;      // its header checksum holds: its own fields can be taken
  };

  void fail(Unmended why, std::uint64_t block, std::uint64_t other = 0);
  void placeData(const saveset::WalkedBlock* block, std::uint64_t number, bool good);
  void placeRedundancy(const saveset::WalkedBlock* block, std::uint64_t number, bool good);
  void emit(std::uint64_t number, saveset::Bytes bytes, std::optional<std::uint64_t> from = std::nullopt);
  // Builds into built_ the block numbered number of the covered bytes in
  // covered, its own fields from own (when its header held) or like, and
  // checks it against own's CRC field; false (and failed) when it does not hold.
  bool build(std::uint64_t number, const std::vector<std::uint8_t>& covered, const Block& own, bool ownGood,
             const Block& like, std::uint16_t applic, Block& built);
  void closeGroup();

  std::uint16_t groupSize_;
  std::uint32_t blockSize_ = 0;
  bool crcs_ = true;
  MendResult result_;
  std::vector<Piece> pieces_;

  std::uint64_t expected_ = 1;  // the NUMBER of the next block
  bool ended_ = false;          // trailing bytes were met: the saveset ended before them
  std::uint64_t dataInGroup_ = 0;
  std::uint64_t groupFirst_ = 1;
  std::optional<saveset::GroupParity> parity_;
  std::optional<Bad> bad_;
  bool shortGroup_ = false;  // a group closed short of the group size: it must be the last
  Block lastData_;           // the header of the last good data block (a neighbour's fields)
  Block lastRedundancy_;     // the header of the last good redundancy block
  Block built_;              // a block rebuilt, handed on as a piece
  Block rebuiltData_;        // the data block rebuilt at a group's close
};

}  // namespace bckinfo::repair
