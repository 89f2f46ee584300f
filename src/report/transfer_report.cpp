/*
 * Words what a transfer did to a saveset, as console messages and as the "transfer" object of the
 * JSON report. A diagnosis selects its sentence by form, and writeJsonTransfer embeds that same
 * sentence as "message", so both reports agree. Blocks left undecided are explained through two
 * tables indexed by the reason's enum value: one holds JSON codes and texts, the other the wording
 * for lost CRs. Padding has a writer of its own, since it needs no diagnosis.
 */
#include "report/transfer_report.h"

namespace bckinfo::report {
namespace {

constexpr std::string_view kTextMode = "-w-ascii, damaged by a text-mode transfer: ";
constexpr std::string_view kAgain = "; transfer it again in binary mode";

}  // namespace

// Builds the whole message for one form; the operand's name is left to the caller. A form that
// matches no case yields an empty string.
std::string transferMessage(const transfer::Diagnosis& found) {
  using transfer::Form;
  std::string text;
  switch (found.form) {
    case Form::LfToCrLf: return text.append(kTextMode).append("every LF became CR LF").append(kAgain);
    // Here a CR LF in the copy may be an original pair or a changed LF, which is why single blocks
    // can stay undecided. Where every LF was changed, an original CR LF shows as CR CR LF and
    // stays distinct.
    case Form::BareLfToCrLf:
      return text.append(kTextMode).append("every LF not after a CR became CR LF").append(kAgain);
    case Form::CrLfToLf:
      // The advice is the same either way; readThrough only decides whether the message says that
      // the lost CRs were put back or that they cannot be.
      if (found.readThrough) {
        return text.append(kTextMode)
            .append("every CR LF became LF; read through with each CR lost put back where its block's CRC places it")
            .append(kAgain);
      }
      return text.append(kTextMode).append("every CR LF became LF, and the bytes lost cannot be put back").append(kAgain);
    case Form::RecordFraming: {
      // The block size serves as both record length and maximum record size: 32256 gives
      // "LRL:32256,MRS:32256,RAT:NONE".
      const std::string n = std::to_string(found.blockSize);
      return text.append("-w-recfmt, copied as variable-length records: every block comes after a 2-byte record "
                         "length; on OpenVMS, give the saveset fixed-length records with SET FILE/ATTRIBUTES=(RFM:FIX,LRL:")
          .append(n)
          .append(",MRS:")
          .append(n)
          .append(",RAT:NONE) (or mend it with BACKUP/REPAIR) and transfer it again in binary mode");
    }
  }
  return text;
}

namespace {

// One reason in two wordings: a fixed code for JSON and a phrase for the console message.
struct UndecidedText {
  std::string_view json;
  std::string_view text;
};

// A row for each reason, in the order of transfer::Undecided.
constexpr UndecidedText kUndecided[] = {
    {"over_bound", "more than 3 CR LF pairs of its own, and no more are searched for"},
    {"over_budget", "more ways to choose its own CR LF pairs than are tried"},
    {"several_verify", "two choices of its own CR LF pairs or more verify"},
    {"no_crcs", "its own CR LF pairs cannot be told without block CRCs"},
    {"parity_unconfirmed", "one choice of its own CR LF pairs verifies, but its group's parity does not confirm it"},
};

// The same where every CR LF became LF: the CRs lost to be put back.
constexpr std::string_view kLostUndecided[] = {
    "more than 3 CRs lost, and no more are searched for",
    "more ways to put back its lost CRs than are tried",
    "two ways or more to put back its lost CRs verify",
    "its lost CRs cannot be placed without block CRCs",
    "one way to put back its lost CRs verifies, but its group's parity does not confirm it",
};

// Indexes without a range check, so a new reason in transfer::Undecided needs a row at the same
// position in both tables, or the lookup reads past the end or gives the wrong reason.
const UndecidedText& undecidedText(transfer::Undecided why) { return kUndecided[static_cast<std::size_t>(why)]; }

}  // namespace

std::string undecidedMessage(const transfer::UndecidedBlock& block, transfer::Form form) {
  // CRs that were lost have to be put back, while in the other forms the block's own pairs have to
  // be told from changed ones, so the wording depends on the form.
  const std::string_view why = form == transfer::Form::CrLfToLf ? kLostUndecided[static_cast<std::size_t>(block.why)]
                                                                : undecidedText(block.why).text;
  return "-w-undecided, block " + std::to_string(block.number) + " left undecided: " + std::string(why) +
         "; the copy is not read through";
}

void writeJsonTransfer(output::Json& json, const transfer::Diagnosis& found) {
  json.key("transfer").beginObject();
  json.key("form").plain(transfer::formName(found.form));
  // The key appears only for the two forms that added CRs, and tells them apart.
  if (found.form == transfer::Form::LfToCrLf || found.form == transfer::Form::BareLfToCrLf) {
    json.key("bare_lf_only").boolean(found.form == transfer::Form::BareLfToCrLf);
  }
  json.key("read_through").boolean(found.readThrough);
  json.key("block_size").unsignedNumber(found.blockSize);
  json.key("crcs").boolean(found.crcs);
  json.key("blocks_verified").unsignedNumber(found.blocksVerified);
  // The same count under two names: bytes the transfer dropped when CR LF became LF, otherwise
  // bytes that it had added.
  json.key(found.form == transfer::Form::CrLfToLf ? "bytes_lost" : "bytes_removed").unsignedNumber(found.bytesChanged);
  // The array is left out when no block is undecided, so a reader must accept a missing key.
  if (!found.undecided.empty()) {
    json.key("undecided").beginArray();
    for (const transfer::UndecidedBlock& block : found.undecided) {
      json.beginObject();
      json.key("block").unsignedNumber(block.number);
      // The code comes from kUndecided for every form, so lost CRs share the codes and differ only
      // in the console text.
      json.key("reason").plain(undecidedText(block.why).json);
      json.endObject();
    }
    json.endArray();
  }
  json.key("message").utf8(transferMessage(found));
  json.endObject();
}

// Uses the same "transfer" key as writeJsonTransfer, so one JSON object can take only one of the
// two. The pad byte is written in decimal, 26 for 0x1A.
void writeJsonPadding(output::Json& json, std::uint64_t count, std::uint8_t pad) {
  json.key("transfer").beginObject();
  json.key("form").plain("padding");
  json.key("read_through").boolean(true);
  json.key("padding_bytes").unsignedNumber(count);
  json.key("pad_byte").unsignedNumber(pad);
  json.key("message").plain(pad == 0 ? "padded after the closing redundancy block with zeros, which are no part of it"
                                     : "padded after the closing redundancy block with 0x1A bytes, which are no part of it");
  json.endObject();
}

}  // namespace bckinfo::report
