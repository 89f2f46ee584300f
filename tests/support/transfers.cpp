/*
 * Prepares savesets for tests of line-end conversion, and does the conversions. The builders take
 * a whole saveset, walk the records inside its data blocks and overwrite file data in place with
 * CR LF pairs, leaving record headers alone. Changed data blocks are sealed first and redundancy
 * blocks remade last, because those are computed over the data blocks. The remaining functions are
 * plain byte transforms that return a new vector.
 */
#include "transfers.h"

#include <algorithm>
#include <string>

#include "saveset_builder.h"

namespace bckinfo::testing {
namespace {
constexpr std::uint8_t kCr = 0x0d, kLf = 0x0a;

// Starts from the highest byte, so 34 12 gives 0x1234. The caller keeps all the bytes inside b,
// and four is the most that fit.
std::uint32_t le(const ByteVector& b, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes; i-- > 0;) value = value << 8 | b[at + static_cast<std::size_t>(i)];
  return value;
}

}  // namespace

ByteVector movedSaveset(const MovedSpec& spec) {
  WholeSavesetSpec whole{.name = "MOVED.BCK", .blockSize = spec.blockSize, .groupSize = 10, .crcs = spec.crcs};
  // Blocks too small for a virtual block of data hold file records alone.
  const bool data = spec.blockSize >= 2048;
  for (std::uint32_t i = 0; i < (data ? 3u : 4u); ++i) {
    // The three files share about dataBlocks blocks' worth of data: with blocks of 8192 bytes and
    // dataBlocks 6, each gets 16 * 6 / 3 = 32 virtual blocks.
    FileSpec file{.name = "[MOVED]FILE" + std::to_string(i) + ".DAT;1",
                  .fid = {50 + i, 1, 0},
                  .did = {4, 4, 0},
                  .usedBlocks = data ? static_cast<std::uint32_t>(spec.blockSize / 512 * spec.dataBlocks / 3) : 0,
                  .firstFreeByte = data ? std::uint16_t{100} : std::uint16_t{0}};
    whole.files.push_back(file);
  }
  WholeSaveset built = wholeSaveset(whole);
  if (spec.crLfInData) {
    // In the second data block, lines of text ending in CR LF, as a stream
    // file holds them; in the third, binary bytes with two CR LFs among them.
    int dataBlock = 0;
    for (const BuiltBlock& block : built.blocks) {
      // The redundancy test comes first, so the counter moves for data blocks only.
      if (block.redundancy || ++dataBlock < 2 || dataBlock > 3) continue;
      std::size_t lines = 0;
      // Records start after the 256-byte block header. Each has a 16-byte header with its data
      // size in the first two bytes and its type in the next two.
      for (std::size_t at = block.offset + 256; at + 16 <= block.offset + spec.blockSize;) {
        const std::uint32_t size = le(built.bytes, at, 2), type = le(built.bytes, at + 2, 2);
        const std::size_t from = at + 16, to = std::min<std::size_t>(from + size, block.offset + spec.blockSize);
        if (type == 4 && dataBlock == 2) {
          const std::string line = "A LINE OF TEXT\r\n";
          for (std::size_t i = from; i < to; ++i) built.bytes[i] = static_cast<std::uint8_t>(line[(i - from) % line.size()]);
        } else if (type == 4 && lines < 2 && to - from > 400) {
          built.bytes[from + 100] = kCr;
          built.bytes[from + 101] = kLf;
          built.bytes[to - 50] = kCr;
          built.bytes[to - 49] = kLf;
          lines = 2;
        }
        // A zero size and type mean the unused rest of the block. An empty record of another type
        // still moves the walk on by its header.
        if (size == 0 && type == 0) break;
        at = from + size;
      }
      sealBlock(built.bytes, block.offset, spec.blockSize, spec.crcs);
    }
    sealRedundancyBlocks(built, spec.blockSize, spec.crcs);
  }
  return built.bytes;
}

WholeSaveset savesetWithOwnPairs(const OwnPairsSpec& spec) {
  WholeSavesetSpec whole{.name = "OWN.BCK", .blockSize = spec.blockSize, .groupSize = 10, .crcs = spec.crcs};
  // One virtual block in each block is left for headers: 8192 bytes give 15.
  const std::uint32_t perBlock = spec.blockSize / 512 - 1;
  for (std::uint32_t i = 0; i < 2; ++i) {
    whole.files.push_back({.name = "[OWN]TEXT" + std::to_string(i) + ".TXT;1",
                           .fid = {60 + i, 1, 0},
                           .usedBlocks = static_cast<std::uint32_t>(perBlock * spec.dataBlocks / 2),
                           .firstFreeByte = 200});
  }
  WholeSaveset built = wholeSaveset(whole);
  for (const BuiltBlock& block : built.blocks) {
    if (block.redundancy) continue;
    const bool crowded = std::find(spec.crowdedBlocks.begin(), spec.crowdedBlocks.end(), block.number) !=
                         spec.crowdedBlocks.end();
    const std::size_t pairs = crowded ? spec.crowdedPairs : spec.ownPairs;
    // The file data records of the block, and the pairs spread over them.
    std::vector<std::pair<std::size_t, std::size_t>> data;
    std::size_t room = 0;
    for (std::size_t at = block.offset + 256; at + 16 <= block.offset + spec.blockSize;) {
      const std::uint32_t size = le(built.bytes, at, 2), type = le(built.bytes, at + 2, 2);
      if (size == 0 && type == 0) break;
      const std::size_t from = at + 16, to = std::min<std::size_t>(from + size, block.offset + spec.blockSize);
      if (type == kFileDataRecord && to - from > 8) {
        // A lineLength of 80 gives 79 letters and a bare LF; 0 keeps the data as built.
        for (std::size_t i = from; spec.lineLength != 0 && i < to; ++i) {
          const std::size_t column = (i - from) % spec.lineLength;
          built.bytes[i] = column + 1 == spec.lineLength ? kLf : static_cast<std::uint8_t>('A' + column % 26);
        }
        // Leaving out two bytes at each end keeps a pair inside its record even when it is moved
        // on by one below, and makes the look at the byte before it valid.
        data.emplace_back(from + 2, to - 2);
        room += to - from - 4;
      }
      at = from + size;
    }
    if (pairs == 0 || room < 4 * pairs) continue;
    // The step is at least 4, so neighbouring pairs cannot overlap. A room of 1000 for 4 pairs
    // puts them at 125, 375, 625 and 875.
    const std::size_t step = room / pairs;
    std::size_t placed = 0;
    for (std::size_t offset = step / 2; placed < pairs; offset += step, ++placed) {
      std::size_t left = offset;
      // The offset counts through the usable ranges as if they were joined; left is what remains
      // of it on reaching the range that holds it.
      for (const auto& [from, to] : data) {
        if (left >= to - from) {
          left -= to - from;
          continue;
        }
        std::size_t at = from + left;
        if (built.bytes[at - 1] == kCr) ++at;  // a CR before it would make it no pair of its own
        built.bytes[at] = kCr;
        built.bytes[at + 1] = kLf;
        break;
      }
    }
    sealBlock(built.bytes, block.offset, spec.blockSize, spec.crcs);
  }
  sealRedundancyBlocks(built, spec.blockSize, spec.crcs);
  return built;
}

// An LF that already follows a CR gets another: CR LF becomes CR CR LF. crLfToLf undoes this
// exactly.
ByteVector lfToCrLf(const ByteVector& bytes) {
  ByteVector out;
  for (std::uint8_t b : bytes) {
    if (b == kLf) out.push_back(kCr);
    out.push_back(b);
  }
  return out;
}

ByteVector bareLfToCrLf(const ByteVector& bytes) {
  ByteVector out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Looks back in the input, not the output, so existing pairs pass unchanged.
    if (bytes[i] == kLf && (i == 0 || bytes[i - 1] != kCr)) out.push_back(kCr);
    out.push_back(bytes[i]);
  }
  return out;
}

ByteVector crLfToLf(const ByteVector& bytes) {
  ByteVector out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Drops only the CR directly before an LF; a lone CR stays, also at the very end.
    if (bytes[i] == kCr && i + 1 < bytes.size() && bytes[i + 1] == kLf) continue;
    out.push_back(bytes[i]);
  }
  return out;
}

// The length takes two bytes, low first, so recordSize must be 1 to 65535. The pad is not counted:
// five bytes give 05 00, the data and a zero.
ByteVector recordFramed(const ByteVector& bytes, std::size_t recordSize) {
  ByteVector out;
  for (std::size_t at = 0; at < bytes.size(); at += recordSize) {
    const std::size_t length = std::min(recordSize, bytes.size() - at);
    out.push_back(static_cast<std::uint8_t>(length));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
               bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    if (length % 2 != 0) out.push_back(0);
  }
  return out;
}

ByteVector padded(ByteVector bytes, std::size_t count, std::uint8_t value) {
  bytes.insert(bytes.end(), count, value);
  return bytes;
}

}  // namespace bckinfo::testing
