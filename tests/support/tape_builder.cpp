/*
 * Assembles tape images in memory by appending little-endian length words, data, marks and 80-byte
 * labels to one growing byte vector. The label functions lay out fixed-column text, which the
 * whole-tape functions place around each saveset's blocks. The random tape first plans each data
 * file as a list of pieces, damages at most one place in it, and then writes the pieces through
 * the same builder. All its choices come from one seeded generator, so a seed gives its tape again
 * only while the order of draws stays the same.
 */
#include "tape_builder.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace bckinfo::testing {

TapeBuilder& TapeBuilder::word(std::uint32_t value) {
  appendLittleEndian(bytes, value, 4);
  return *this;
}

// Only the trailing word is the caller's; the leading word and the pad follow the data's real
// length, so the data itself stays well placed.
TapeBuilder& TapeBuilder::recordEndingWith(const ByteVector& data, std::uint32_t trailing) {
  word(static_cast<std::uint32_t>(data.size()));
  bytes.insert(bytes.end(), data.begin(), data.end());
  if (form == TapeForm::Simh && data.size() % 2 == 1) bytes.push_back(0);
  return word(trailing);
}

// The flags go into both length words, so the two still agree. The pad is not counted in them:
// five bytes of data give 14 bytes in the SIMH form and 13 in the E11 form. Empty data without
// flags would come out as two zero words, the same bytes as two marks.
TapeBuilder& TapeBuilder::record(const ByteVector& data, std::uint32_t flags) {
  const std::uint32_t length = static_cast<std::uint32_t>(data.size()) | flags;
  word(length);
  bytes.insert(bytes.end(), data.begin(), data.end());
  if (form == TapeForm::Simh && data.size() % 2 == 1) bytes.push_back(0);
  return word(length);
}

TapeBuilder& TapeBuilder::mark() { return word(0); }

TapeBuilder& TapeBuilder::halfGap() {
  // The marker, and two bytes on from its start an erase gap, whose first
  // half is the marker's second.
  word(0xFFFEFFFF);
  // The six bytes are now FF FF FE FF FF FF. Read from the third byte on, the last four are the
  // word 0xFFFFFFFE, the gap that put writes for Piece::Gap.
  bytes.push_back(0xFF);
  bytes.push_back(0xFF);
  return *this;
}

// Text longer than 80 characters is cut, so a label record always takes 88 bytes with its two
// length words.
TapeBuilder& TapeBuilder::label(const std::string& text) {
  std::string padded = text;
  padded.resize(80, ' ');
  return record(ByteVector(padded.begin(), padded.end()));
}

// blockSize is the loop's step and must be above zero. With 2048, a saveset of 5000 bytes becomes
// three records, the last holding 904 bytes of data and 1144 zeros.
TapeBuilder& TapeBuilder::blocks(const ByteVector& saveset, std::size_t blockSize) {
  for (std::size_t at = 0; at < saveset.size(); at += blockSize) {
    ByteVector block(saveset.begin() + static_cast<long>(at),
                     saveset.begin() + static_cast<long>(std::min(saveset.size(), at + blockSize)));
    block.resize(blockSize, 0);
    record(block);
  }
  return *this;
}

namespace {

// Writes text into label at columns first to last, blank-padded or cut.
void put(std::string& label, std::size_t first, std::size_t last, const std::string& text) {
  std::string field = text;
  // Columns count from 1 and include both ends: 5 to 10 is a field of six characters at index 4.
  // Replacing as many characters as the field holds keeps the label at 80.
  field.resize(last - first + 1, ' ');
  label.replace(first - 1, field.size(), field);
}

// width is a minimum: 7 in width 4 gives 0007, but 12345 stays five characters long, and put then
// keeps only its first four.
std::string digits(long value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*ld", width, value);
  return text;
}

}  // namespace

std::string vol1Label(const std::string& volume, const std::string& owner) {
  std::string label(80, ' ');
  put(label, 1, 4, "VOL1");
  put(label, 5, 10, volume);
  put(label, 38, 51, owner);
  put(label, 80, 80, "3");
  return label;
}

// Serves for HDR1 and EOF1 alike, which differ here only in kind and in the block count. A file
// name beyond 17 characters is cut.
std::string hdr1Label(const std::string& file, int sequence, const char* kind, long blocks) {
  std::string label(80, ' ');
  put(label, 1, 4, kind);
  put(label, 5, 21, file);
  put(label, 22, 27, "SITE01");
  put(label, 28, 31, "0001");  // file section
  put(label, 32, 35, digits(sequence, 4));
  put(label, 36, 39, "0001");
  put(label, 40, 41, "00");
  put(label, 42, 47, " 11276");
  put(label, 48, 53, " 00000");
  put(label, 55, 60, digits(blocks, 6));
  put(label, 61, 73, "DECVMSBACKUP");
  return label;
}

std::string hdr2Label(std::size_t blockLength, const char* kind) {
  std::string label(80, ' ');
  put(label, 1, 4, kind);
  put(label, 5, 5, "F");
  put(label, 6, 10, digits(static_cast<long>(blockLength), 5));
  put(label, 11, 15, digits(static_cast<long>(blockLength), 5));
  return label;
}

ByteVector labelledTape(const std::string& volume, const std::vector<TapeSaveset>& savesets, TapeForm form) {
  TapeBuilder tape{.form = form};
  tape.label(vol1Label(volume, "D%C OPERATOR"));
  int sequence = 0;
  for (const TapeSaveset& s : savesets) {
    ++sequence;
    // Rounds up, to count the zero-padded last record that blocks appends: 5000 bytes at 2048 give
    // 3.
    const long blocks = static_cast<long>((s.bytes.size() + s.blockSize - 1) / s.blockSize);
    tape.label(hdr1Label(s.name, sequence)).label(hdr2Label(s.blockSize)).mark();
    tape.blocks(s.bytes, s.blockSize).mark();
    tape.label(hdr1Label(s.name, sequence, "EOF1", blocks)).label(hdr2Label(s.blockSize, "EOF2")).mark();
  }
  // Follows the mark after the last EOF2, so the tape ends in two marks in a row.
  tape.mark();
  return tape.bytes;
}

ByteVector unlabelledTape(const std::vector<TapeSaveset>& savesets, TapeForm form) {
  TapeBuilder tape{.form = form};
  for (const TapeSaveset& s : savesets) {
    tape.blocks(s.bytes, s.blockSize).mark();
  }
  tape.mark();
  return tape.bytes;
}

namespace {

// One data file's records and what goes between them, as the damage left it.
struct Piece {
  enum Kind { Record, Mark, Gap, HalfGap, WrongTrailer } kind = Record;
  ByteVector data{};
  std::uint32_t flags = 0;
};

// Reduces the engine's raw output by remainder instead of using the standard distributions, whose
// results may differ between libraries. Each call moves the engine on, so one more or one fewer
// changes everything drawn later.
class TapeDice {
 public:
  explicit TapeDice(std::uint64_t seed) : rng_(seed) {}
  bool chance(unsigned percent) { return rng_() % 100 < percent; }
  // Gives 0 to n - 1; for n of 0 it returns 0 without drawing.
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng_() % n); }
  std::uint8_t byte() { return static_cast<std::uint8_t>(rng_()); }
  ByteVector bytes(std::size_t n) {
    ByteVector b(n);
    // One draw supplies up to eight bytes, lowest first: ten bytes take two draws, the second
    // giving two.
    for (std::size_t i = 0; i < n; i += 8) {
      const std::uint64_t r = rng_();
      for (std::size_t j = i; j < std::min(n, i + 8); ++j) b[j] = static_cast<std::uint8_t>(r >> (8 * (j - i)));
    }
    return b;
  }

 private:
  std::mt19937_64 rng_;
};

// A saveset's first block: a block header and a backup summary that names it.
ByteVector firstBlock(const std::string& name, std::size_t blockSize) {
  ByteVector block = savesetWith({textItem(backup::SSNAME, name)});
  block.resize(blockSize, 0);
  return block;
}

// The data records of one saveset, damaged or not; what tells how.
std::vector<Piece> dataFile(TapeDice& dice, const std::string& name, std::size_t blockSize, std::size_t blocks,
                            std::string& what) {
  std::vector<Piece> pieces;
  pieces.push_back({.data = firstBlock(name, blockSize)});
  const unsigned fill = static_cast<unsigned>(dice.below(3));  // zeros, one byte over and over, random bytes
  const std::uint8_t constant = dice.byte();
  for (std::size_t i = 1; i < blocks; ++i) {
    pieces.push_back({.data = fill == 2 ? dice.bytes(blockSize) : ByteVector(blockSize, fill == 0 ? 0 : constant)});
  }
  // One damage at most: two can leave the file as long as its labels say
  // while changing how many records it holds (a record lost, another one
  // a block longer), which nothing but reading every record tells.
  if (dice.chance(50)) {
    // p refers into the vector, so the cases below that insert or erase must not use it
    // afterwards.
    const std::size_t at = dice.below(pieces.size());
    Piece& p = pieces[at];
    const std::string where = " at " + std::to_string(at);
    switch (dice.below(12)) {
      case 0: {
        // 364 is the length of what separates two labelled data files: four labels of 88 bytes and
        // three marks of 4.
        static constexpr std::size_t kShorter[] = {4, 364, 372, 1, 2, 8};
        const std::size_t by = dice.chance(60) ? kShorter[dice.below(6)] : 1 + dice.below(blockSize - 1);
        if (p.kind == Piece::Record && p.data.size() > by) p.data.resize(p.data.size() - by);
        what += " short by " + std::to_string(by) + where;
        break;
      }
      case 1: {
        const std::size_t by = dice.chance(50) ? 4 : 1 + dice.below(blockSize);
        if (p.kind == Piece::Record) p.data.resize(p.data.size() + by, 0);
        what += " long by " + std::to_string(by) + where;
        break;
      }
      case 2:
        // Block sizes are even, so this makes the length odd. In the SIMH form the pad takes the
        // place of the lost byte, and the image keeps its size.
        if (p.kind == Piece::Record && !p.data.empty()) p.data.pop_back();
        what += " odd" + where;
        break;
      case 3:
        // The first record is never erased, so the block that names the saveset stays.
        if (pieces.size() > 1 && at > 0) pieces.erase(pieces.begin() + static_cast<long>(at));
        what += " lost record" + where;
        break;
      case 4:
        pieces.insert(pieces.begin() + static_cast<long>(at), pieces[at]);
        what += " repeated record" + where;
        break;
      case 5:
        // The flag keeps the two length words from being zero, which would read as two tape marks.
        pieces.insert(pieces.begin() + static_cast<long>(at), Piece{.flags = 0x80000000u});
        what += " zero-length record" + where;
        break;
      case 6:
        p.flags |= 0x80000000u;
        what += " error flag" + where;
        break;
      case 7:
        pieces.insert(pieces.begin() + static_cast<long>(at), Piece{.kind = Piece::Mark});
        what += " extra mark" + where;
        break;
      case 8:
        pieces.insert(pieces.begin() + static_cast<long>(at),
                      Piece{.kind = dice.chance(50) ? Piece::Gap : Piece::HalfGap});
        what += " gap" + where;
        break;
      case 9:
        // One to 40 random bytes, with a value of 1 to 7 in the top four bits of the length words;
        // bit 31, the error flag above, stays clear.
        pieces.insert(pieces.begin() + static_cast<long>(at),
                      Piece{.data = dice.bytes(1 + dice.below(40)),
                            .flags = static_cast<std::uint32_t>(1 + dice.below(7)) << 28});
        what += " private record" + where;
        break;
      case 10:
        // Only on the first record: a length word damaged among records
        // that labels vouch for is not seen by a read that passes over them.
        if (pieces[0].kind == Piece::Record) pieces[0].kind = Piece::WrongTrailer;
        what += " wrong trailer at 0";
        break;
      default:
        if (p.kind == Piece::Record && !p.data.empty()) p.data.resize(p.data.size() + 1, 0);
        what += " one byte long" + where;
        break;
    }
  }
  return pieces;
}

void put(TapeBuilder& tape, const std::vector<Piece>& pieces) {
  for (const Piece& p : pieces) {
    switch (p.kind) {
      case Piece::Record: tape.record(p.data, p.flags); break;
      case Piece::Mark: tape.mark(); break;
      case Piece::Gap: tape.word(0xFFFFFFFE); break;
      case Piece::HalfGap: tape.halfGap(); break;
      case Piece::WrongTrailer:
        // Flipping one bit makes the two words differ whatever the length: 2048 becomes 2064.
        tape.recordEndingWith(p.data, static_cast<std::uint32_t>(p.data.size()) ^ 0x10u);
        break;
    }
  }
}

}  // namespace

RandomTape randomTape(std::uint64_t seed) {
  TapeDice dice(seed);
  RandomTape made;
  TapeBuilder tape{.form = dice.chance(50) ? TapeForm::Simh : TapeForm::E11};
  const bool labelled = dice.chance(65);
  made.what = std::string(tape.form == TapeForm::Simh ? "SIMH" : "E11") + (labelled ? ", labelled:" : ", unlabelled:");
  if (labelled) tape.label(vol1Label("VOL" + std::to_string(seed % 1000), "D%C OPERATOR"));
  static constexpr std::size_t kBlockSizes[] = {2048, 2048, 2048, 4096, 8192, 9216, 512};
  const std::size_t files = 1 + dice.below(3);
  std::size_t lastBlocks = 0;
  std::size_t lastSize = 0;
  for (std::size_t f = 1; f <= files; ++f) {
    // The first file has nothing to repeat. A later one takes over both block count and block
    // size, so two neighbouring data files can be equally long.
    const bool same = lastBlocks > 0 && dice.chance(35);
    const std::size_t blockSize = same ? lastSize : kBlockSizes[dice.below(7)];
    // Few blocks, or enough for more than 64 KiB of them.
    const std::size_t blocks = same ? lastBlocks
                               : dice.chance(40) ? 1 + dice.below(8)
                                                 : (65536 / blockSize) + 2 + dice.below(std::max<std::size_t>(8, 98304 / blockSize));
    // This is the count before any damage, and it is also what EOF1 is given below. A lost or
    // repeated record therefore leaves the label disagreeing with the tape.
    lastBlocks = blocks;
    lastSize = blockSize;
    const std::string name = "F" + std::to_string(f) + ".BCK";
    made.what += " [" + name + " " + std::to_string(blocks) + " x " + std::to_string(blockSize);
    const std::vector<Piece> pieces = dataFile(dice, name, blockSize, blocks, made.what);
    made.what += "]";
    const int sequence = static_cast<int>(f);
    if (labelled) {
      tape.label(hdr1Label(name, sequence)).label(hdr2Label(blockSize));
      if (dice.chance(97)) tape.mark(); else made.what += " no mark after HDR2";
    }
    put(tape, pieces);
    if (dice.chance(97)) tape.mark(); else made.what += " no mark after the data";
    if (labelled) {
      long count = static_cast<long>(blocks);
      if (dice.chance(5)) {
        // A file has at least one block, so the count never falls below zero.
        count += dice.chance(50) ? 1 : -1;
        made.what += " EOF1 miscounts";
      }
      // Without the labels, the mark that would follow them is left out too.
      if (dice.chance(97)) {
        tape.label(hdr1Label(name, sequence, "EOF1", count)).label(hdr2Label(blockSize, "EOF2")).mark();
      } else {
        made.what += " no EOF labels";
      }
    }
  }
  tape.mark();
  // Five of the twelve values change the end of the image; the other seven leave it as built.
  switch (dice.below(12)) {
    case 0: {
      // The cut is always below the full size, so at least one byte goes; 0 leaves an empty image.
      const std::size_t cut = dice.below(tape.bytes.size());
      tape.bytes.resize(cut);
      made.what += " cut at " + std::to_string(cut);
      break;
    }
    case 1:
      // These are 16384 zero words, each the same as a tape mark, before the stray record.
      tape.bytes.resize(tape.bytes.size() + 65536, 0);
      tape.record(ByteVector(40, 's'));
      made.what += " 64 KiB of zeros and a stray record after the end";
      break;
    case 2: {
      const ByteVector junk = dice.bytes(1 + dice.below(300));
      tape.bytes.insert(tape.bytes.end(), junk.begin(), junk.end());
      made.what += " padded with other bytes";
      break;
    }
    case 3:
      // The last four bytes are exactly the mark written just before the switch.
      tape.bytes.resize(tape.bytes.size() - 4);
      made.what += " no end mark";
      break;
    case 4:
      tape.word(0xFFFFFFFF);
      made.what += " end-of-medium word";
      break;
    default: break;
  }
  made.bytes = std::move(tape.bytes);
  return made;
}

}  // namespace bckinfo::testing
