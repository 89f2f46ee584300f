#pragma once

// Builds tape images for tests, word by word: records in the SIMH form
// (an odd length padded with one byte) or the E11 form (no pad), tape
// marks, gaps and markers, and the ANSI labels BACKUP writes around each
// saveset.

#include <cstdint>
#include <string>
#include <vector>

#include "saveset_builder.h"

namespace bckinfo::testing {

enum class TapeForm { Simh, E11 };

struct TapeBuilder {
  TapeForm form = TapeForm::Simh;
  ByteVector bytes{};

  // A record: its length word (with flags ORed in), data, pad, length word.
  TapeBuilder& record(const ByteVector& data, std::uint32_t flags = 0);
  // A record whose trailing length word is trailing instead.
  TapeBuilder& recordEndingWith(const ByteVector& data, std::uint32_t trailing);
  TapeBuilder& mark();
  TapeBuilder& word(std::uint32_t value);  // a raw word: the end of the medium, a gap, a marker
  // 0xFFFEFFFF, of which the walk takes two bytes, and the erase gap that
  // overlaps it: six bytes.
  TapeBuilder& halfGap();
  TapeBuilder& label(const std::string& text);  // 80 bytes, blank-padded
  // A saveset's bytes as records of blockSize bytes each, the last zero-padded.
  TapeBuilder& blocks(const ByteVector& saveset, std::size_t blockSize);
};

// ANSI labels with the fields the program reads (columns counted from 1).
std::string vol1Label(const std::string& volume, const std::string& owner);
std::string hdr1Label(const std::string& file, int sequence, const char* kind = "HDR1", long blocks = 0);
std::string hdr2Label(std::size_t blockLength, const char* kind = "HDR2");

struct TapeSaveset {
  std::string name;  // HDR1's file identifier
  ByteVector bytes;
  std::size_t blockSize = 2048;
};

// VOL1, then for each saveset HDR1 HDR2 mark blocks mark EOF1 EOF2 mark,
// and a last mark.
ByteVector labelledTape(const std::string& volume, const std::vector<TapeSaveset>& savesets,
                        TapeForm form = TapeForm::Simh);
// Each saveset's blocks and a mark, and a last mark.
ByteVector unlabelledTape(const std::vector<TapeSaveset>& savesets, TapeForm form = TapeForm::Simh);

// A tape image as BACKUP writes one, chosen by seed: SIMH or E11,
// labelled or not, one to three savesets of a few or of many blocks (often
// as many as the one before), and often damaged as tapes are by accident,
// in one place a data file at most: a record short (by 4 bytes, by the labels' length between two data files,
// or by any amount), long, of odd length, lost or repeated; a zero-length
// record; error flags; a lost or an extra tape mark; gaps; a private
// record; a wrong trailing length after the first record of a file (one
// among records that labels vouch for is not seen by a read that passes
// over them); an EOF1 that miscounts; the image cut
// short, padded with zeros or other bytes, or without its end mark.
struct RandomTape {
  ByteVector bytes;
  std::string what;  // how it was made, for a failing test's message
};
RandomTape randomTape(std::uint64_t seed);

}  // namespace bckinfo::testing
