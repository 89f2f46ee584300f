#pragma once

// The events of a tape image's walk as lines of text, everything each one
// carries: two ways of reading one image compare as two lists of lines.
// Header-only, for the unit tests and the fuzz target alike.

#include <optional>
#include <string>
#include <vector>

#include "saveset/input.h"
#include "tape/tape.h"

namespace bckinfo::testing {

inline std::string hexOf(saveset::Bytes bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

inline std::string describe(const tape::TapeEvent& e) {
  using tape::TapeEvent;
  std::string text = std::to_string(static_cast<int>(e.kind)) + " at " + std::to_string(e.offset);
  switch (e.kind) {
    case TapeEvent::Kind::Label:
      text += " label " + hexOf(e.label.text);
      if (e.recordsCounted) text += " counted " + std::to_string(*e.recordsCounted);
      break;
    case TapeEvent::Kind::DataFile:
      text += " file " + std::to_string(e.file.number) + (e.file.name ? " name " + hexOf(*e.file.name) : "") +
              (e.file.volume ? " volume " + hexOf(*e.file.volume) : "") + " first " + hexOf(e.file.firstRecord) +
              (e.file.badRecord ? " bad" : "");
      break;
    case TapeEvent::Kind::DataRecord:
      text += " record " + hexOf(e.record) + (e.file.badRecord ? " bad" : "");
      break;
    case TapeEvent::Kind::PrivateRecord:
      text += " word " + std::to_string(e.word) + " length " + std::to_string(e.length);
      break;
    case TapeEvent::Kind::Fault:
      text += " fault " + std::to_string(static_cast<int>(e.fault)) + " word " + std::to_string(e.word) + " error " +
              std::to_string(e.error);
      break;
    default: break;
  }
  return text;
}

struct WalkedTape {
  std::vector<std::string> events;
  std::vector<std::string> dataFiles;  // the events of the data files alone
  std::uint64_t skipped = 0;           // records passed over unread
};

// Walks the image opened in input, and closes it.
inline WalkedTape walkTape(saveset::Input& input) {
  WalkedTape walked;
  tape::TapeWalk walk(input);
  while (std::optional<tape::TapeEvent> event = walk.next()) {
    walked.events.push_back(describe(*event));
    if (event->kind == tape::TapeEvent::Kind::DataFile) walked.dataFiles.push_back(walked.events.back());
  }
  walked.skipped = walk.recordsSkipped();
  input.close();
  return walked;
}

}  // namespace bckinfo::testing
