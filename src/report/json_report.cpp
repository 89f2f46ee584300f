/*
 * Writes reports as JSON. The functions that take a Writer put out one whole object and a newline;
 * those that take a Json add to what the caller has already opened. A whole object starts with the
 * operand, then the container if there is one, a status and, where something went wrong, an error;
 * the decoded headers and records follow. The helpers on optional values mostly leave out the key
 * of an item the saveset does not hold, so a missing key means the item was absent, while a null
 * marks a value that is there but cannot be shown or a label that a tape lacks.
 */
#include "report/json_report.h"

#include <cstring>
#include <optional>

#include "output/json.h"
#include "platform/platform.h"
#include "report/faults.h"
#include "report/tape_report.h"
#include "report/text_report.h"
#include "report/transfer_report.h"
#include "report/values.h"
#include "report/vms_time.h"
#include "saveset/attributes.h"
#include "saveset/walk.h"

namespace bckinfo::report {
namespace {

using output::Json;
using output::Writer;
using saveset::Bytes;

// With no item there is no key either; the stored bytes are read as Latin-1, so none of them can
// be invalid.
void textMember(Json& json, std::string_view key, const std::optional<Bytes>& text) {
  if (text) json.key(key).latin1(output::upToZero(*text));  // as the text report shows it
}

// A text OpenVMS pads with blanks to a fixed width (a user name, a volume
// label): without its trailing blanks, so that a script can compare it.
Bytes withoutTrailingBlanks(Bytes text) {
  while (!text.empty() && text.back() == ' ') text = text.first(text.size() - 1);
  // A text of nothing but blanks comes back empty, and the test for empty comes first because
  // back() needs at least one byte.
  return text;
}

// The cut at the zero byte has to come before the blanks are dropped: "ABC", two blanks, a zero
// and leftover bytes give "ABC". The other way round, the blanks before the zero would stay.
void paddedTextMember(Json& json, std::string_view key, const std::optional<Bytes>& text) {
  if (text) json.key(key).latin1(withoutTrailingBlanks(output::upToZero(*text)));
}

template <typename Number>
void numberMember(Json& json, std::string_view key, const std::optional<Number>& value) {
  // It is the presence of the item that counts, not its value: a stored 0 is written as 0.
  if (value) json.key(key).unsignedNumber(*value);
}

void dateMember(Json& json, std::string_view key, const std::optional<std::uint64_t>& stored) {
  // The key is written once an item is there; writeJsonDate then supplies either the date or null,
  // so the key is not left without a value.
  if (stored) writeJsonDate(json.key(key), *stored);
}

void uicMember(Json& json, std::string_view key, const std::optional<std::uint32_t>& uic) {
  // The formatted text is a temporary that lives to the end of this statement, which is long
  // enough for the view of it.
  if (uic) json.key(key).plain(formatUic(*uic).view());
}

// The caller picks the letters, since files and volumes name their kinds of access differently;
// see the two calls in volumeObject.
void protectionMember(Json& json, std::string_view key, const std::optional<std::uint16_t>& mask,
                      std::string_view letters) {
  if (mask) json.key(key).plain(formatProtection(*mask, letters).view());
}

// A name (the operand as given, one out of a container) under key; one
// that is not UTF-8 is shown with U+FFFD in place of each stray byte, and
// given whole, byte for byte, under hexKey.
void nameMember(Json& json, std::string_view key, std::string_view hexKey, std::string_view name) {
  // utf8 has written its value by the time it returns false, so the hex member comes after a
  // complete first member.
  if (!json.key(key).utf8(name)) {
    json.key(hexKey).hexString(Bytes(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
  }
}

void fileMembers(Json& json, std::string_view operand) { nameMember(json, "file", "file_hex", operand); }

// A null pointer means the operand is not in a container, and nothing is written. Levels without a
// name are skipped, so a compressed stream of one file has "container" alone.
void containerMembers(Json& json, const InContainer* in) {
  if (in == nullptr) return;
  json.key("container").plain(in->format);
  if (!in->member.empty()) nameMember(json, "member", "member_hex", in->member);
  if (!in->nestedMember.empty()) nameMember(json, "nested_member", "nested_member_hex", in->nestedMember);
  if (in->deeperMembers.empty()) return;
  // An array of names, and beside it, should one of them not be UTF-8,
  // the array of all of them byte for byte.
  bool allUtf8 = true;
  json.key("deeper_members").beginArray();
  // The call has to stand to the left of &&. On the right it would be skipped after the first name
  // that is not UTF-8, and the names after that would be missing from the array.
  for (const std::string& name : in->deeperMembers) allUtf8 = json.utf8(name) && allUtf8;
  json.endArray();
  if (allUtf8) return;
  json.key("deeper_members_hex").beginArray();
  for (const std::string& name : in->deeperMembers) {
    // Names that are valid UTF-8 are repeated here too, so that the same index means the same name
    // in both arrays.
    json.hexString(Bytes(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
  }
  json.endArray();
}

// An error of 0 means that no system error lies behind the message. The "errno" key is written all
// the same, as null, so the object keeps one shape; another value goes through
// platform::errorNumber first.
void errorMember(Json& json, std::string_view label, std::string_view message, int error) {
  json.key("error").beginObject();
  json.key("label").utf8(label);
  json.key("message").utf8(message);
  if (error != 0) {
    json.key("errno").number(platform::errorNumber(error));
  } else {
    json.key("errno").null();
  }
  json.endObject();
}

// Writes a value without a key: the caller passes the result of json.key() and so names the
// identifier itself.
void fileIdentifier(Json& json, const saveset::FileIdentifier& id) {
  json.beginObject();
  json.key("number").unsignedNumber(id.fileNumber());
  json.key("sequence").unsignedNumber(id.SEQ);
  json.key("volume").unsignedNumber(id.RVN);
  json.endObject();
}

// The key is a parameter because the same fields serve for a real block header and for the
// undecided first bytes that writeJsonReport shows as "raw_header".
void blockObject(Json& json, std::string_view key, const saveset::BlockHeader& h) {
  json.key(key).beginObject();
  json.key("header_size").unsignedNumber(h.SIZE);
  json.key("operating_system_code").unsignedNumber(h.OPSYS);
  json.key("subsystem_code").unsignedNumber(h.SUBSYS);
  json.key("application_code").unsignedNumber(h.APPLIC);
  json.key("block_number").unsignedNumber(h.NUMBER);
  json.key("structure_level").unsignedNumber(h.STRUCLEV);
  json.key("volume_number").unsignedNumber(h.VOLNUM);
  json.key("crc").unsignedNumber(h.CRC);
  json.key("block_size").unsignedNumber(h.BLOCKSIZE);
  json.key("flags").unsignedNumber(h.FLAGS);
  json.key("save_set").latin1(h.SSNAME.shown());
  fileIdentifier(json.key("file_id"), h.FID);
  fileIdentifier(json.key("directory_id"), h.DID);
  json.key("file_name").latin1(h.FILENAME.shown());
  json.key("record_type").unsignedNumber(h.RTYPE);
  json.key("record_attributes").unsignedNumber(h.RATTRIB);
  json.key("record_size").unsignedNumber(h.RSIZE);
  json.key("bucket_size").unsignedNumber(h.BKTSIZE);
  json.key("vfc_size").unsignedNumber(h.VFCSIZE);
  json.key("maximum_record_size").unsignedNumber(h.MAXREC);
  json.key("file_size").unsignedNumber(h.FILESIZE);
  json.key("checksum").unsignedNumber(h.CHECKSUM);
  json.endObject();
}

// Most members come from the summary record, but the volume number and the compressed flag are
// taken from the block header, which is why both are passed in.
void summaryObject(Json& json, const saveset::BlockHeader& block, const saveset::BackupSummary& s) {
  json.key("summary").beginObject();
  textMember(json, "save_set", s.SSNAME);
  json.key("volume").unsignedNumber(block.VOLNUM);
  paddedTextMember(json, "written_by", s.USERNAME);
  uicMember(json, "uic", s.USERUIC);
  dateMember(json, "date", s.DATE);
  // The mask has a fixed length, so it does not tell how long the command was. A saveset with no
  // command gets no key, encrypted or not.
  if (s.COMMAND && s.encrypted) {
    json.key("command").plain("******");  // it may hold the key
  } else {
    textMember(json, "command", s.COMMAND);
  }
  if (s.OPSYS) {
    if (std::optional<std::string_view> name = operatingSystemName(*s.OPSYS)) {
      json.key("operating_system").plain(*name);
    } else {
      // The two extra places are for the parentheses. For a code of 77 the digits go in from text
      // + 1, the closing parenthesis follows them, and end - text is 4 for "(77)".
      char text[Writer::kNumberRoom + 2] = {'('};  // as the text report shows a code it has no name for
      char* end = output::put::unsignedNumber(text + 1, *s.OPSYS);
      *end++ = ')';
      json.key("operating_system").plain(std::string_view(text, static_cast<std::size_t>(end - text)));
    }
    // The number is given beside either form of the name, so a script need not take the
    // parentheses apart.
    json.key("operating_system_code").unsignedNumber(*s.OPSYS);
  }
  paddedTextMember(json, "system_version", s.SYSVER);
  textMember(json, "backup_version", s.BACKVER);
  numberMember(json, "cpu_id", s.SIR);
  paddedTextMember(json, "node_name", s.NODENAME);
  textMember(json, "written_on", s.DRIVEID);
  // Written through number and not numberMember, which would put the value out as unsigned.
  if (s.BLOCKSIZE) json.key("block_size").number(*s.BLOCKSIZE);
  numberMember(json, "group_size", s.XORSIZE);
  numberMember(json, "buffer_count", s.BUFFERS);
  paddedTextMember(json, "volume_set_name", s.VOLSETNAM);
  numberMember(json, "volumes", s.NVOLS);
  textMember(json, "comment", s.COMMENT);
  if (s.BACKSIZE) json.key("backup_size").bigNumber(*s.BACKSIZE);
  if (s.BACKFILES) json.key("backup_files").number(*s.BACKFILES);
  // An image is told by the presence of the NVOLS item, whatever its value. These three booleans
  // do not depend on an optional member being written, so a summary has them in any case.
  json.key("image").boolean(s.NVOLS.has_value());
  json.key("compressed").boolean((block.FLAGS & saveset::kBlockFlagCompressed) != 0);
  json.key("encrypted").boolean(s.encrypted);
  json.endObject();
}

// VOLCHAR bits: read and write checking of the volume's data.
constexpr unsigned kReadCheck = 0x1;
constexpr unsigned kWriteCheck = 0x2;

// A retention time of 0 means none was set.
void retentionMember(Json& json, std::string_view key, const std::optional<std::uint64_t>& stored) {
  // Unlike dateMember, this treats a stored 0 like a missing item and leaves the key out.
  if (stored && *stored != 0) writeJsonDate(json.key(key), *stored);
}

// Members follow the order of the text report's section first; the remaining items come after
// them. An item the record lacks leaves no trace, so two volumes can have different sets of keys.
void volumeObject(Json& json, const saveset::VolumeSummary& v) {
  json.key("volume").beginObject();
  numberMember(json, "relative_volume", v.RVN);
  // The low byte is dropped, as the level stands above it: a stored 0x0201 gives 2.
  if (v.VOLSTRUCT) json.key("structure_level").unsignedNumber(*v.VOLSTRUCT >> 8u);
  paddedTextMember(json, "label", v.VOLNAME);
  paddedTextMember(json, "owner", v.OWNERNAME);
  uicMember(json, "owner_uic", v.VOLOWNER);
  dateMember(json, "creation_date", v.VOLDATE);
  numberMember(json, "serial_number", v.SERIALNUM);
  numberMember(json, "total_blocks", v.VOLSIZE);
  numberMember(json, "access_count", v.LRU_LIM);
  numberMember(json, "cluster_size", v.CLUSTER);
  numberMember(json, "expansion_limit", v.EXPSIZE);
  // The two checks are written together or not at all. A mask of 0x2 gives read_check false and
  // write_check true; the whole mask follows further down as "volume_characteristics", so the
  // other bits are not lost.
  if (v.VOLCHAR) {
    json.key("read_check").boolean((*v.VOLCHAR & kReadCheck) != 0);
    json.key("write_check").boolean((*v.VOLCHAR & kWriteCheck) != 0);
  }
  numberMember(json, "extension_size", v.EXTEND);
  protectionMember(json, "file_protection", v.FILEPROT, kFileAccessLetters);
  numberMember(json, "maximum_files", v.MAXFILES);
  protectionMember(json, "volume_protection", v.PROTECT, kVolumeAccessLetters);
  numberMember(json, "windows", v.WINDOW);
  retentionMember(json, "minimum_retention", v.RETAINMIN);
  retentionMember(json, "maximum_retention", v.RETAINMAX);
  // What the record holds beyond the text report's section.
  paddedTextMember(json, "format", v.FORMAT);
  numberMember(json, "volume_characteristics", v.VOLCHAR);
  numberMember(json, "record_protection", v.RECPROT);
  numberMember(json, "reserved_files", v.RESFILES);
  if (v.TOTSIZE) json.key("total_size").bigNumber(*v.TOTSIZE);
  numberMember(json, "total_files", v.TOTFILES);
  numberMember(json, "maximum_file_number", v.MAXFILNUM);
  numberMember(json, "index_lbn", v.INDEXLBN);
  // Binary items have no reading as a number or a text here, so their bytes are given in hex.
  if (v.BOOTBLOCK) json.key("boot_block").hexString(*v.BOOTBLOCK);
  numberMember(json, "volume_characteristics_extended", v.RS_VOLCHAR);
  numberMember(json, "backup_revision", v.BACKREV);
  if (v.MIN_CLASS) json.key("minimum_class").hexString(*v.MIN_CLASS);
  if (v.MAX_CLASS) json.key("maximum_class").hexString(*v.MAX_CLASS);
  json.endObject();
}

// The value of a known item, as its row's form reads it.
void attributeValue(Json& json, const saveset::AttributeType& type, Bytes value) {
  using enum saveset::ValueForm;
  // Texts and byte strings may be longer than the eight bytes a number can take, so they are not
  // read as one; their 0 goes unused.
  const std::uint64_t number = type.form == Text || type.form == ByteString ? 0 : saveset::littleEndianValue(value);
  // A case for each form and no default, so that a compiler can warn of a form added without one.
  // The key differs by case: a byte string goes under "hex", the others under "value".
  switch (type.form) {
    case Text: json.key("value").latin1(value); return;
    case ByteString: json.key("hex").hexString(value); return;
    case Unsigned8:
    case Unsigned16:
    case Unsigned32: json.key("value").unsignedNumber(number); return;
    // The cast takes the low 32 bits as signed, which brings the sign back: four bytes of 0xFF are
    // read as 0xFFFFFFFF and written as -1.
    case Signed32: json.key("value").number(static_cast<std::int32_t>(number)); return;
    case Unsigned64: json.key("value").bigNumber(number); return;
    case Signed64: json.key("value").bigNumber(static_cast<std::int64_t>(number)); return;
  }
}

// A kind other than BackupSummary is named as the volume summary, so a third kind would need a
// case of its own here and in attributeItems.
std::string_view recordName(saveset::RecordKind kind) {
  return kind == saveset::RecordKind::BackupSummary ? "backup_summary" : "volume_summary";
}

// Every item of a record's data, in order, as the -v dump lists them. The
// first members of each are written as one piece: there are dozens of
// items a saveset.
void attributeItems(Json& json, Bytes data, saveset::RecordKind kind) {
  using Kind = saveset::AttributeItem::Kind;
  using namespace output::put;
  // This is finished JSON text, quotes and commas included, and is copied out as it stands; the
  // same goes for the pieces added below.
  const std::string_view head = kind == saveset::RecordKind::BackupSummary
                                    ? R"("record":"backup_summary","type":)"
                                    : R"("record":"volume_summary","type":)";
  // The head, two numbers, and a name of a type, which are short.
  constexpr std::size_t kHeadRoom = 64 + 2 * Writer::kNumberRoom + 64;
  saveset::AttributeWalk walk(data);
  while (std::optional<saveset::AttributeItem> item = walk.next()) {
    const saveset::AttributeType* type =
        item->kind == Kind::Value ? saveset::findAttributeType(kind, item->type) : nullptr;
    // The fixed text comes to 51 characters at most: 33 for the head, 10 around the name and 8
    // before the size. Out of 128 that leaves 77 for the name, besides the room for two numbers. A
    // longer head or another member here must be counted into kHeadRoom, as nothing below checks
    // the bounds.
    char* at = text(json.beginObjectPiece(kHeadRoom), head);
    at = unsignedNumber(at, item->type);
    if (type != nullptr) {
      at = text(at, R"(,"name":")");
      at = text(at, type->name);
      *at++ = '"';
    }
    at = text(at, R"(,"size":)");
    // Hands back the end of what was written by pointer; this has to come before the next
    // json.key, which carries on from there.
    json.pieceEnd(unsignedNumber(at, item->size));
    // What follows the size depends on the item: padding for the end, a mark for an overrun, raw
    // bytes for a type without a row in the table, and a decoded value for the rest. An overrun
    // gives no bytes.
    if (item->kind == Kind::End) {
      json.key("padding").unsignedNumber(item->paddingBytes(data));
    } else if (item->kind == Kind::Overrun) {
      json.key("overrun").boolean(true);
    } else if (type == nullptr) {
      json.key("hex").hexString(item->value());
    } else {
      // A width of 0 skips the comparison below. Without that test a byte string, which already
      // has its "hex" member, could get the same key twice.
      const std::size_t width = saveset::fixedWidth(type->form);
      // When no value can be taken from the item there is no "value" member, and the object may
      // hold just its type, name and size.
      if (std::optional<Bytes> value = saveset::takeValue(*type, *item)) {
        attributeValue(json, *type, *value);
      }
      // A number whose SIZE is not its width: the bytes it holds as well.
      if (width != 0 && width != item->size) json.key("hex").hexString(item->value());
    }
    json.endObject();
  }
}

void recordObject(Json& json, const saveset::SummaryRecord& record, saveset::RecordKind kind) {
  json.beginObject();
  json.key("record").plain(recordName(kind));
  json.key("size").unsignedNumber(record.header.RSIZE);
  json.key("type").unsignedNumber(record.header.RTYPE);
  json.key("flags").unsignedNumber(record.header.FLAGS);
  json.key("address").unsignedNumber(record.header.ADDRESS);
  json.key("block_flags").unsignedNumber(record.header.BLOCKFLAGS);
  // The header is listed even if the data could not be read; the structure level is part of the
  // data and needs it.
  if (record.data) {
    if (std::optional<std::uint16_t> level = saveset::structureLevel(*record.data)) {
      json.key("structure_level").unsignedNumber(*level);
    }
  }
  json.endObject();
}

// The record headers and every attribute item of what was read.
void verboseMembers(Json& json, const saveset::Saveset& s) {
  using saveset::RecordKind;
  // Both arrays are written even when empty, so a script can count on them with -v.
  // writeJsonUnreadable keeps to the same rule.
  json.key("records").beginArray();
  if (s.backupRecord) recordObject(json, *s.backupRecord, RecordKind::BackupSummary);
  if (s.volumeRecord) recordObject(json, *s.volumeRecord, RecordKind::VolumeSummary);
  json.endArray();
  json.key("attributes").beginArray();
  // A record whose header was read but whose data was not appears in "records" and adds nothing
  // here.
  if (s.backupRecord && s.backupRecord->data) attributeItems(json, *s.backupRecord->data, RecordKind::BackupSummary);
  if (s.volumeRecord && s.volumeRecord->data) attributeItems(json, *s.volumeRecord->data, RecordKind::VolumeSummary);
  json.endArray();
}

// A fault is looked at before recognition, since a saveset that could not be read whole is not to
// be called "not_saveset". Among the causes, an end of file gives "truncated"; a read error and a
// record without data both give "unreadable".
std::string_view statusOf(const saveset::Saveset& s) {
  if (s.fault) {
    return s.fault->cause == saveset::ReadFault::Cause::EndOfFile ? "truncated" : "unreadable";
  }
  return s.recognised() ? "ok" : "not_saveset";
}

// The not-recognised warning split where the text report's line reads
// "label, message".
constexpr std::size_t kNotRecognisedSplit = kNotRecognised.find(", ");
constexpr std::string_view kNotRecognisedLabel = kNotRecognised.substr(0, kNotRecognisedSplit);
// The 2 skips the comma and the blank: "ab, cd" splits at 2 into "ab" and, from 4 on, "cd". The
// constant has to contain that pair, or the two parts would not be its label and its message.
constexpr std::string_view kNotRecognisedMessage =
    kNotRecognised.substr(kNotRecognisedSplit + 2);

// A label's text, or null on an unlabelled tape: cut at a zero byte as the
// text report shows it, without the blanks that pad it.
void labelTextMember(Json& json, std::string_view key, const std::optional<Bytes>& text) {
  if (text) {
    paddedTextMember(json, key, text);
  } else {
    json.key(key).null();
  }
}

// Needs an open object and leaves it open. The warning appears when there is one, the other
// members in any case.
void tapeObject(Json& json, const tape::DataFile& file, std::string_view warning) {
  json.key("tape").beginObject();
  json.key("file_number").unsignedNumber(file.number);
  labelTextMember(json, "label", file.name);
  labelTextMember(json, "volume", file.volume);
  json.key("bad_record").boolean(file.badRecord);
  if (!warning.empty()) json.key("warning").utf8(warning);
  json.endObject();
}

}  // namespace

// The order of the steps is the order of the keys. Decoded parts depend on what was read and not
// on the status alone, so a truncated saveset still shows its block and as much of its records as
// there is.
void writeJsonReport(output::Writer& out, std::string_view operand, const saveset::Saveset& s, bool verbose,
                     const InContainer* in, const JsonTail& tail, const transfer::Diagnosis* transfer) {
  Json json(out);
  json.beginObject();
  fileMembers(json, operand);
  containerMembers(json, in);
  json.key("status").plain(statusOf(s));
  if (s.fault) {
    // The fault's error number is passed on for a read error alone; for the other causes 0 makes
    // "errno" null.
    errorMember(json, faultLabel(*s.fault), faultText(*s.fault),
                s.fault->cause == saveset::ReadFault::Cause::ReadError ? s.fault->error : 0);
  } else if (!s.recognised()) {
    errorMember(json, kNotRecognisedLabel, kNotRecognisedMessage, 0);
  }
  if (transfer != nullptr) writeJsonTransfer(json, *transfer);
  // The first 256 bytes of an operand that is not a saveset are no block
  // header; -v shows them decoded as one, under a name that says so.
  if (s.block && (s.recognised() || s.fault)) {
    // A fault leaves it open whether the operand is a saveset, so its header is shown as a block
    // in that case as well. An operand read without fault and not recognised gets here through
    // neither test and has its header shown with -v only.
    blockObject(json, "block", *s.block);
  } else if (s.block && verbose) {
    blockObject(json, "raw_header", *s.block);
  }
  // Relies on a recognised saveset having its block, which is used here without a test.
  if (s.recognised()) summaryObject(json, *s.block, s.summary);
  if (s.volumeRecord && s.volumeRecord->data) volumeObject(json, s.volume);
  if (verbose) verboseMembers(json, s);
  // An empty function tests false and is skipped. The tail runs while the object is still open, so
  // it may add members but must close whatever it opens.
  if (tail) tail(json);
  json.endObject();
  // The newline goes to the writer directly, after the object is closed, as it is no part of the
  // JSON value.
  out.character('\n');
}

// Meant for use inside a JsonTail, where the saveset's object is still open.
void writeJsonTapeMember(output::Json& json, const tape::DataFile& file, std::string_view warning) {
  tapeObject(json, file, warning);
}

void writeJsonTapeFault(output::Writer& out, std::string_view operand, const tape::TapeEvent& fault,
                        const InContainer* in) {
  Json json(out);
  json.beginObject();
  fileMembers(json, operand);
  containerMembers(json, in);
  // A tape that ends too early, within a record or without its end mark, counts as truncated; the
  // other faults make it unreadable.
  const bool cut = fault.fault == tape::TapeEvent::Fault::CutShort || fault.fault == tape::TapeEvent::Fault::NoEndMark;
  json.key("status").plain(cut ? "truncated" : "unreadable");
  // The operand itself serves as the label, as there is no saveset record to name.
  errorMember(json, operand, tapeFaultText(fault), fault.fault == tape::TapeEvent::Fault::ReadError ? fault.error : 0);
  json.key("tape").beginObject();
  // Here "tape" holds the offset of the fault alone, not the members that tapeObject writes for a
  // data file.
  json.key("offset").unsignedNumber(fault.offset);
  json.endObject();
  json.endObject();
  out.character('\n');
}

// Status, label and message come from the caller and are written as given. The error carries no
// system number, so its "errno" is null even when the status is "unreadable".
void writeJsonContainerNote(output::Writer& out, std::string_view operand, const InContainer& in,
                            std::string_view status, std::string_view label, std::string_view message,
                            std::uint64_t otherMembers, bool noSaveset) {
  Json json(out);
  json.beginObject();
  fileMembers(json, operand);
  containerMembers(json, &in);
  json.key("status").plain(status);
  errorMember(json, label, message, 0);
  // A count of 0 leaves the key out, which is also what a caller gets who does not pass one.
  if (otherMembers > 0) json.key("other_members").unsignedNumber(otherMembers);
  if (noSaveset) writeJsonNoSavesetCheck(json);
  json.endObject();
  out.character('\n');
}

void writeJsonTapeWithoutSaveset(output::Writer& out, std::string_view operand, const std::optional<Bytes>& volume,
                                 const InContainer* in, bool check) {
  Json json(out);
  json.beginObject();
  fileMembers(json, operand);
  containerMembers(json, in);
  json.key("status").plain("not_saveset");
  errorMember(json, operand, kTapeWithoutSaveset, 0);
  json.key("tape").beginObject();
  // A tape without a volume label gets the key with null.
  labelTextMember(json, "volume", volume);
  json.endObject();
  if (check) writeJsonNoSavesetCheck(json);
  json.endObject();
  out.character('\n');
}

// Adds to the object the caller has open. The verdict stands alone, as there are no blocks to
// count.
void writeJsonNoSavesetCheck(Json& json) {
  json.key("check").beginObject();
  json.key("verdict").plain("no_saveset");
  json.endObject();
}

// The same error goes in twice, as the text of the message and as the number for "errno".
void writeJsonOpenError(output::Writer& out, std::string_view operand, int error, bool verbose) {
  writeJsonUnreadable(out, operand, platform::errorText(error), verbose, error);
}

// With the default error of 0 the message stands without a system number. There is no container
// member, since this is about the operand as a whole.
void writeJsonUnreadable(output::Writer& out, std::string_view operand, std::string_view message, bool verbose,
                         int error) {
  Json json(out);
  json.beginObject();
  fileMembers(json, operand);
  json.key("status").plain("unreadable");
  errorMember(json, operand, message, error);
  if (verbose) {
    // Nothing was read; the lists are there, as for every operand with -v.
    json.key("records").beginArray();
    json.endArray();
    json.key("attributes").beginArray();
    json.endArray();
  }
  json.endObject();
  out.character('\n');
}

// Writes exactly one value on either path, so a caller that has just written a key is left with a
// complete member.
void writeJsonDate(Json& json, std::uint64_t stored) {
  if (std::optional<IsoTimeText> text = formatIsoTime(stored)) {
    json.plain(text->view());
  } else {
    json.null();
  }
}

}  // namespace bckinfo::report
