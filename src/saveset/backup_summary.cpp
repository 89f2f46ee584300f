/*
 * Reads the first record of a saveset and keeps its attributes for the rest of the program to ask
 * for. readBackupSummary clears the state, then walks the record, and the handler looks each
 * attribute up in a table and stores its value. The results live in two file-wide variables, so
 * there is one summary at a time and the next successful read replaces it. The stored values are
 * views into the record buffer and must be used before another record is read.
 */
#include "saveset/backup_summary.h"

#include "cli/print.h"
#include "saveset/attribute_values.h"
#include "saveset/reader.h"
#include "saveset/records.h"

namespace bckinfo::saveset {
namespace {

BackupSummary summary{};
// Kept apart from summary, so it needs its own reset for each saveset.
bool encrypted = false;

// The pointer to member lets one handler fill any field, which works because the fields all have
// the type CapturedValue.
struct BackupAttributeType {
  std::uint16_t type;
  ValueDump value;                      // form, and dump format (for byte strings: the label)
  CapturedValue BackupSummary::*field;  // null: nothing captured
  bool marksEncrypted;
};

// COMMENT and the two key rows capture nothing; the key rows set the encrypted mark instead.
constexpr BackupAttributeType kBackupAttributeTypes[] = {
    {1, valueDump<ValueForm::Text, "  SSNAME: \"%.*s\"\n">, &BackupSummary::SSNAME, false},
    {2, valueDump<ValueForm::EscapedText, "  COMMAND: \"">, &BackupSummary::COMMAND, false},
    {3, valueDump<ValueForm::Text, "  COMMENT: \"%.*s\"\n">, nullptr, false},
    {4, valueDump<ValueForm::Text, "  USERNAME: \"%.*s\"\n">, &BackupSummary::USERNAME, false},
    {5, valueDump<ValueForm::Unsigned32, "  USERUIC: 0x%08x\n">, &BackupSummary::USERUIC, false},
    {6, valueDump<ValueForm::Unsigned64, "  DATE: 0x%016llx\n">, &BackupSummary::DATE, false},
    {7, valueDump<ValueForm::Unsigned16, "  OPSYS: 0x%04x\n">, &BackupSummary::OPSYS, false},
    {8, valueDump<ValueForm::Text, "  SYSVER: \"%.*s\"\n">, &BackupSummary::SYSVER, false},
    {9, valueDump<ValueForm::Text, "  NODENAME: \"%.*s\"\n">, &BackupSummary::NODENAME, false},
    {10, valueDump<ValueForm::Unsigned32, "  SIR: 0x%08x\n">, &BackupSummary::SIR, false},
    {11, valueDump<ValueForm::Text, "  DRIVEID: \"%.*s\"\n">, &BackupSummary::DRIVEID, false},
    {12, valueDump<ValueForm::Text, "  BACKVER: \"%.*s\"\n">, &BackupSummary::BACKVER, false},
    {13, valueDump<ValueForm::Signed32, "  BLOCKSIZE: %d\n">, &BackupSummary::BLOCKSIZE, false},
    {14, valueDump<ValueForm::Unsigned16, "  XORSIZE: %d\n">, &BackupSummary::XORSIZE, false},
    {15, valueDump<ValueForm::Unsigned16, "  BUFFERS: %d\n">, &BackupSummary::BUFFERS, false},
    {16, valueDump<ValueForm::Text, "  VOLSETNAM: \"%.*s\"\n">, &BackupSummary::VOLSETNAM, false},
    {17, valueDump<ValueForm::Unsigned16, "  NVOLS: %d\n">, &BackupSummary::NVOLS, false},
    {18, valueDump<ValueForm::Signed64, "  BACKSIZE: %lld\n">, &BackupSummary::BACKSIZE, false},
    {19, valueDump<ValueForm::Signed32, "  BACKFILES: %d\n">, &BackupSummary::BACKFILES, false},
    {81, valueDump<ValueForm::HexBytes, "  CRYPDATKEY: ">, nullptr, true},
    {100, valueDump<ValueForm::HexBytes, "  CRYPAESDATKEY: ">, nullptr, true},
};

constexpr auto kRowOfType = rowIndexByType(kBackupAttributeTypes);

// Printed even with -q: the program does not know every attribute type.
// Out of line, so that the handler of the known ones stays small.
[[gnu::noinline]] void reportUnknownType(std::uint16_t type) {
  // Two digits is the least width, not a limit: type 5 prints as 0x05, type 300 as 0x12c.
  print<"  unknown backup summary type 0x%02x\n">(type);
}

}  // namespace

bool readBackupSummary(SavesetStream& stream) {
  // The block header comes before the record in the stream, so it must be read first. When either
  // fails, the results of an earlier read stay as they were.
  if (!readBlockHeader(stream) || !readRecord(stream, kBackupSummaryRecord)) {
    return false;
  }
  // Cleared before the walk, or an attribute this record lacks would keep a value from the record
  // before.
  summary = BackupSummary{};
  encrypted = false;
  walkAttributes<handleBackupSummaryAttribute>();
  return true;
}

void handleBackupSummaryAttribute(std::uint16_t type, std::uint16_t size, Bytes value) {
  const BackupAttributeType* row = findRow(kBackupAttributeTypes, kRowOfType, type);
  if (row == nullptr) {
    reportUnknownType(type);
    return;
  }
  // Set before the value is taken, so a key attribute counts even when takeValue yields nothing.
  if (row->marksEncrypted) {
    encrypted = true;
  }
  // Called for rows without a field too, since the row's value also carries its dump format.
  std::optional<Bytes> bytes = takeValue(row->value, size, value);
  // The field test is needed because going through a null pointer to member is undefined. An
  // attribute that occurs again overwrites the earlier value.
  if (bytes && row->field != nullptr) {
    summary.*(row->field) = *bytes;
  }
}

// Refers to the file-wide variable itself, so a reference kept by a caller shows the new contents
// after another read.
const BackupSummary& backupSummary() { return summary; }
bool savesetEncrypted() { return encrypted; }

}  // namespace bckinfo::saveset
