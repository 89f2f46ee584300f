#include "report/transfer_report.h"

namespace bckinfo::report {
namespace {

constexpr std::string_view kTextMode = "-w-ascii, damaged by a text-mode transfer: ";
constexpr std::string_view kAgain = "; transfer it again in binary mode";

}  // namespace

std::string transferMessage(const transfer::Diagnosis& found) {
  using transfer::Form;
  std::string text;
  switch (found.form) {
    case Form::LfToCrLf: return text.append(kTextMode).append("every LF became CR LF").append(kAgain);
    case Form::BareLfToCrLf:
      return text.append(kTextMode).append("every LF not after a CR became CR LF").append(kAgain);
    case Form::CrLfToLf:
      return text.append(kTextMode).append("every CR LF became LF, and the bytes lost cannot be put back").append(kAgain);
    case Form::RecordFraming: {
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

void writeJsonTransfer(output::Json& json, const transfer::Diagnosis& found) {
  json.key("transfer").beginObject();
  json.key("form").plain(transfer::formName(found.form));
  if (found.form == transfer::Form::LfToCrLf || found.form == transfer::Form::BareLfToCrLf) {
    json.key("bare_lf_only").boolean(found.form == transfer::Form::BareLfToCrLf);
  }
  json.key("read_through").boolean(found.readThrough);
  json.key("block_size").unsignedNumber(found.blockSize);
  json.key("crcs").boolean(found.crcs);
  json.key("blocks_verified").unsignedNumber(found.blocksVerified);
  json.key(found.readThrough ? "bytes_removed" : "bytes_lost").unsignedNumber(found.bytesChanged);
  json.key("message").utf8(transferMessage(found));
  json.endObject();
}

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
