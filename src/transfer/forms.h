#pragma once

// What a transfer can have done to a saveset's bytes, and what the
// evidence for it showed.

#include <cstdint>
#include <string_view>
#include <vector>

namespace bckinfo::transfer {

// The two bytes a text-mode transfer changes.
constexpr std::uint8_t kCr = 0x0d;
constexpr std::uint8_t kLf = 0x0a;

enum class Form : std::uint8_t {
  LfToCrLf,       // every LF (0x0a) became CR LF
  BareLfToCrLf,   // every LF not after a CR became CR LF
  CrLfToLf,       // every CR LF became LF: bytes lost, put back only where each block's CRC places them
  RecordFraming,  // each block behind a 2-byte little-endian record length, a pad byte after an odd one
};

// Why a block of a text-mode copy was left undecided: which CR LF pairs
// in it were its own is not known for certain.
enum class Undecided : std::uint8_t {
  OverBound,    // more pairs of its own than are searched for
  OverBudget,   // more choices than the search may try
  Several,      // two choices or more verify
  WithoutCrcs,  // a choice to make, and no CRC to make it by
  Unconfirmed,  // one choice verifies, and its group's parity does not hold or cannot be checked
};

struct UndecidedBlock {
  std::uint32_t number;
  Undecided why;
};

struct Diagnosis {
  Form form;
  bool readThrough;              // the undone form can be read: every block of it verified
  std::uint32_t blockSize;       // of the undone form's block 1 (offset 40)
  bool crcs;                     // its blocks carry CRCs, and they verified
  std::uint32_t blocksVerified;  // blocks of the undone form found whole (CrLfToLf not proven: headers found)
  std::uint64_t bytesChanged;    // bytes the undo took out of them (CrLfToLf: bytes lost, before them when not proven)
  // BareLfToCrLf: the offsets in the copy of the CRs of the CR LF pairs
  // that were the saveset's own, ascending; every other CR of a CR LF not
  // after a CR goes. CrLfToLf read through: the offsets in the copy of the
  // LFs a CR goes back before, ascending.
  std::vector<std::uint64_t> keptCrs{};
  // The blocks left undecided, in order; with any, the form is not read through.
  std::vector<UndecidedBlock> undecided{};
};

// The form's name in JSON.
constexpr std::string_view formName(Form form) {
  switch (form) {
    case Form::LfToCrLf:
    case Form::BareLfToCrLf: return "lf_to_crlf";
    case Form::CrLfToLf: return "crlf_to_lf";
    case Form::RecordFraming: return "record_framing";
  }
  return "lf_to_crlf";
}

}  // namespace bckinfo::transfer
