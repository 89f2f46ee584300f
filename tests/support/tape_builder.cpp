#include "tape_builder.h"

#include <algorithm>
#include <cstdio>

namespace bckinfo::testing {

TapeBuilder& TapeBuilder::word(std::uint32_t value) {
  appendLittleEndian(bytes, value, 4);
  return *this;
}

TapeBuilder& TapeBuilder::recordEndingWith(const ByteVector& data, std::uint32_t trailing) {
  word(static_cast<std::uint32_t>(data.size()));
  bytes.insert(bytes.end(), data.begin(), data.end());
  if (form == TapeForm::Simh && data.size() % 2 == 1) bytes.push_back(0);
  return word(trailing);
}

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
  bytes.push_back(0xFF);
  bytes.push_back(0xFF);
  return *this;
}

TapeBuilder& TapeBuilder::label(const std::string& text) {
  std::string padded = text;
  padded.resize(80, ' ');
  return record(ByteVector(padded.begin(), padded.end()));
}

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
  field.resize(last - first + 1, ' ');
  label.replace(first - 1, field.size(), field);
}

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
    const long blocks = static_cast<long>((s.bytes.size() + s.blockSize - 1) / s.blockSize);
    tape.label(hdr1Label(s.name, sequence)).label(hdr2Label(s.blockSize)).mark();
    tape.blocks(s.bytes, s.blockSize).mark();
    tape.label(hdr1Label(s.name, sequence, "EOF1", blocks)).label(hdr2Label(s.blockSize, "EOF2")).mark();
  }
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

}  // namespace bckinfo::testing
