#include "transfer/diagnose.h"

#include <algorithm>
#include <vector>

#include "saveset/decode.h"
#include "saveset/records.h"
#include "tape/tape.h"
#include "transfer/block_check.h"
#include "transfer/text_mode.h"
#include "transfer/undo.h"

namespace bckinfo::transfer {
namespace {

using saveset::Bytes;
using saveset::Input;
using saveset::kBlockHeaderSize;

constexpr std::size_t kRecordLength = 2;

// The operand's first count bytes, or fewer when it is shorter.
Bytes head(Input& input, std::size_t count) {
  (void)input.bytesAt(0, count);
  return input.bytes().fromStart();
}

std::size_t readFull(Undone& undone, std::uint8_t* to, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    const std::size_t n = undone.read(to + got, count - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

// Block 1's header with each CR LF taken as an LF, read as far as it needs
// (with a byte more, the one after a last CR).
std::optional<FirstBlock> crLfHeader(Input& input) {
  std::vector<std::uint8_t> header(kBlockHeaderSize);
  const Bytes held = input.bytes().fromStart();
  // A header begins with its SIZE, 256, whose bytes hold no CR or LF:
  // what begins otherwise is read no further.
  if (held.size() < 2 || saveset::le16(held.first<2>()) != kBlockHeaderSize) return std::nullopt;
  if (held.size() >= kBlockHeaderSize && std::find(held.begin(), held.begin() + kBlockHeaderSize, kCr) ==
                                             held.begin() + kBlockHeaderSize) {
    // No CR in it: the header as stored, read already.
    FirstBlock first{};
    if (!firstBlockHeader(held.first(kBlockHeaderSize), first)) return std::nullopt;
    return first;
  }
  for (std::size_t want = kBlockHeaderSize + 1; want <= 2 * kBlockHeaderSize + 1;) {
    Bytes stored = head(input, want);
    stored = stored.first(std::min(stored.size(), want));
    bytes::Memory source(stored);
    Undone undone(Form::LfToCrLf, source);
    const std::size_t got = readFull(undone, header.data(), header.size());
    FirstBlock first{};
    if (got == header.size()) {
      if (!firstBlockHeader(header, first)) return std::nullopt;
      return first;
    }
    if (stored.size() < want) return std::nullopt;  // the operand ends first
    want += header.size() - got;
  }
  return std::nullopt;
}

// Block 1's header behind a record length that is the block size.
std::optional<FirstBlock> framedHeader(Input& input) {
  constexpr std::size_t kStructureLevel = kRecordLength + 32;
  Bytes stored = input.bytes().fromStart();
  if (stored.size() < kStructureLevel + 2) return std::nullopt;
  const std::uint32_t length = saveset::le16(stored.first<2>());
  const std::uint16_t size = saveset::le16(stored.subspan<kRecordLength, 2>());
  const std::uint16_t level = saveset::le16(stored.subspan<kStructureLevel, 2>());
  if (size != kBlockHeaderSize || !saveset::knownStructureLevel(level)) return std::nullopt;
  stored = head(input, kRecordLength + kBlockHeaderSize);
  FirstBlock first{};
  if (stored.size() < kRecordLength + kBlockHeaderSize ||
      !firstBlockHeader(stored.subspan(kRecordLength, kBlockHeaderSize), first) || first.blockSize != length) {
    return std::nullopt;
  }
  return first;
}

// The copy from its start, for a proof over every block of it: a file is
// read again at offsets; what cannot be read again (a pipe, an archive's
// member) is held whole, up to kMostHeld bytes, and is not proven when
// longer.
constexpr std::size_t kMostHeld = std::size_t{32} << 20;

// Returns where to read it from (input's source, or held), or nothing.
bytes::Source* wholeCopy(Input& input, bytes::Memory& held) {
  if (input.bytes().seekable()) return &input.bytes();
  // Held as far as it goes, in steps that double: a short pipe costs no
  // more memory than it holds.
  for (std::size_t step = std::size_t{1} << 20;; step *= 2) {
    const std::size_t want = std::min(step, kMostHeld + 1);
    const Bytes start = head(input, want);
    if (start.size() < want) {
      if (input.readError() != 0) return nullptr;
      held = bytes::Memory(start);
      return &held;
    }
    if (want > kMostHeld) return nullptr;
  }
}

// Every block of the copy with its record framing undone verifies.
std::optional<Diagnosis> proveFramed(bytes::Source& copy, FirstBlock first) {
  Undone undone(Form::RecordFraming, copy);
  std::vector<std::uint8_t> block(first.blockSize);
  std::uint32_t verified = 0;
  for (std::uint32_t number = 1;; ++number) {
    const std::size_t got = readFull(undone, block.data(), block.size());
    if (got < block.size()) break;  // the end, or a cut inside a block
    if (!blockFits(block, number, first.blockSize, first.crcs)) return std::nullopt;
    ++verified;
  }
  if (verified < (first.crcs ? 1u : 2u) || undone.removed() == 0) return std::nullopt;
  return Diagnosis{Form::RecordFraming, true, first.blockSize, first.crcs, verified, undone.removed()};
}

// Block 1's header as stored, or with a CR put back before one or two of
// its LFs; the bytes it takes as stored.
std::optional<std::pair<FirstBlock, std::size_t>> headerLosingCrs(Bytes stored) {
  FirstBlock first{};
  if (stored.size() < kBlockHeaderSize) return std::nullopt;
  if (firstBlockHeader(stored.first(kBlockHeaderSize), first)) return std::pair{first, kBlockHeaderSize};
  // A CR put back before an LF past the SIZE leaves it as it is, and one
  // before an LF within it makes it no 256: what does not begin with 256
  // has no such header.
  if (saveset::le16(stored.first<2>()) != kBlockHeaderSize) return std::nullopt;
  std::vector<std::size_t> lfs;
  for (std::size_t i = 0; i < kBlockHeaderSize; ++i) {
    if (stored[i] == kLf) lfs.push_back(i);
  }
  std::vector<std::uint8_t> header;
  const auto withCrs = [&](std::initializer_list<std::size_t> at) {
    header.clear();
    std::size_t from = 0;
    for (std::size_t lf : at) {
      header.insert(header.end(), stored.begin() + static_cast<std::ptrdiff_t>(from),
                    stored.begin() + static_cast<std::ptrdiff_t>(lf));
      header.push_back(kCr);
      from = lf;
    }
    if (header.size() > kBlockHeaderSize) return false;  // an LF put out of the header
    const std::size_t rest = kBlockHeaderSize - header.size();
    header.insert(header.end(), stored.begin() + static_cast<std::ptrdiff_t>(from),
                  stored.begin() + static_cast<std::ptrdiff_t>(from + rest));
    return firstBlockHeader(header, first);
  };
  for (std::size_t a = 0; a < lfs.size(); ++a) {
    if (withCrs({lfs[a]})) return std::pair{first, kBlockHeaderSize - 1};
  }
  for (std::size_t a = 0; a < lfs.size(); ++a) {
    for (std::size_t b = a + 1; b < lfs.size(); ++b) {
      if (withCrs({lfs[a], lfs[b]})) return std::pair{first, kBlockHeaderSize - 2};
    }
  }
  return std::nullopt;
}

// Every CR LF became LF: block 1's header at the start, and each next
// header as many bytes early as the block before lost, no more than it
// has LFs.
std::optional<Diagnosis> crLfLost(Input& input) {
  const auto found = headerLosingCrs(input.bytes().fromStart());
  if (!found) return std::nullopt;
  const FirstBlock first = found->first;
  const std::size_t limit = std::size_t{kBlocksExamined} * first.blockSize + kBlockHeaderSize;
  Bytes stored = head(input, limit);
  stored = stored.first(std::min(stored.size(), limit));  // as many from a file as from a pipe
  std::uint64_t lost = kBlockHeaderSize - found->second;
  std::size_t at = 0;  // block n's header, as stored
  std::uint32_t headers = 1;
  for (std::uint32_t number = 2; number <= kBlocksExamined; ++number) {
    const std::size_t lostBefore = number == 2 ? kBlockHeaderSize - found->second : 0;
    const std::size_t end = std::min(stored.size(), at + first.blockSize);
    std::size_t lfs = 0;
    for (std::size_t i = at; i < end; ++i) if (stored[i] == kLf) ++lfs;
    std::optional<std::size_t> next;
    for (std::size_t j = lostBefore; j <= lfs + lostBefore && !next; ++j) {
      const std::size_t candidate = at + first.blockSize - j;
      if (saveset::fitsIn(stored, candidate, kBlockHeaderSize) &&
          headerFits(stored.subspan(candidate, kBlockHeaderSize), number, first.blockSize)) {
        next = candidate;
        lost += j - lostBefore;
      }
    }
    if (!next) break;
    at = *next;
    ++headers;
  }
  if (headers < 2 || lost == 0) return std::nullopt;
  return Diagnosis{Form::CrLfToLf, false, first.blockSize, first.crcs, headers, lost};
}

}  // namespace

std::size_t bytesExamined(std::uint32_t blockSize) {
  const std::size_t size = std::min<std::uint32_t>(std::max<std::uint32_t>(blockSize, 512), 65535);
  return std::size_t{kBlocksExamined} * 2 * size + 2;
}

std::optional<Diagnosis> diagnose(Input& input, bool putBackLost) {
  bytes::Memory held;
  if (const std::optional<FirstBlock> first = framedHeader(input)) {
    if (bytes::Source* copy = wholeCopy(input, held)) {
      if (std::optional<Diagnosis> found = proveFramed(*copy, *first)) return found;
    }
  }
  if (const std::optional<FirstBlock> first = crLfHeader(input)) {
    if (bytes::Source* copy = wholeCopy(input, held)) {
      if (std::optional<Diagnosis> found = proveTextMode(*copy, *first)) return found;
    }
  }
  std::optional<Diagnosis> lost = crLfLost(input);
  if (lost && putBackLost) {
    if (bytes::Source* copy = wholeCopy(input, held)) {
      if (std::optional<Diagnosis> found = proveCrLfLost(*copy, FirstBlock{lost->blockSize, lost->crcs})) return found;
    }
  }
  return lost;
}

}  // namespace bckinfo::transfer

namespace bckinfo::transfer {

std::optional<Diagnosis> diagnoseTape(bytes::Source& stored) {
  // Labels, marks and gaps before the first data file: a few at most.
  constexpr int kMostEvents = 16;
  Undone undone(Form::LfToCrLf, stored);
  saveset::Input undoneInput;
  undoneInput.openPull(undone);
  if (!tape::looksLikeTape(undoneInput)) return std::nullopt;
  tape::TapeWalk walk(undoneInput);
  for (int i = 0; i < kMostEvents; ++i) {
    const std::optional<tape::TapeEvent> event = walk.next();
    if (!event || event->kind == tape::TapeEvent::Kind::Fault || event->kind == tape::TapeEvent::Kind::End) {
      return std::nullopt;
    }
    if (event->kind != tape::TapeEvent::Kind::DataFile) continue;
    const saveset::Bytes record = event->file.firstRecord;
    FirstBlock first{};
    if (record.size() < saveset::kBlockHeaderSize || !firstBlockHeader(record.first(saveset::kBlockHeaderSize), first) ||
        !first.crcs || !blockFits(record, 1, first.blockSize, true) || undone.removed() == 0) {
      return std::nullopt;
    }
    return Diagnosis{Form::LfToCrLf, true, first.blockSize, true, 1, undone.removed()};
  }
  return std::nullopt;
}

}  // namespace bckinfo::transfer
