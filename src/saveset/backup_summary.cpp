#include "saveset/backup_summary.h"

#include "cli/print.h"
#include "saveset/attribute_values.h"
#include "saveset/reader.h"
#include "saveset/records.h"

namespace bckinfo::saveset {
namespace {

BackupSummary summary{};
bool encrypted = false;

struct BackupAttributeType {
  std::uint16_t type;
  ValueForm form;
  DumpFormat dumpFormat;                // for byte strings: the label
  CapturedValue BackupSummary::*field;  // null: nothing captured
  bool marksEncrypted;
};

constexpr BackupAttributeType kBackupAttributeTypes[] = {
    {1, ValueForm::Text, tableFormat<"  SSNAME: \"%.*s\"\n">, &BackupSummary::SSNAME, false},
    {2, ValueForm::EscapedText, tableFormat<"  COMMAND: \"">, &BackupSummary::COMMAND, false},
    {3, ValueForm::Text, tableFormat<"  COMMENT: \"%.*s\"\n">, nullptr, false},
    {4, ValueForm::Text, tableFormat<"  USERNAME: \"%.*s\"\n">, &BackupSummary::USERNAME, false},
    {5, ValueForm::Unsigned32, tableFormat<"  USERUIC: 0x%08x\n">, &BackupSummary::USERUIC, false},
    {6, ValueForm::Unsigned64, tableFormat<"  DATE: 0x%016llx\n">, &BackupSummary::DATE, false},
    {7, ValueForm::Unsigned16, tableFormat<"  OPSYS: 0x%04x\n">, &BackupSummary::OPSYS, false},
    {8, ValueForm::Text, tableFormat<"  SYSVER: \"%.*s\"\n">, &BackupSummary::SYSVER, false},
    {9, ValueForm::Text, tableFormat<"  NODENAME: \"%.*s\"\n">, &BackupSummary::NODENAME, false},
    {10, ValueForm::Unsigned32, tableFormat<"  SIR: 0x%08x\n">, &BackupSummary::SIR, false},
    {11, ValueForm::Text, tableFormat<"  DRIVEID: \"%.*s\"\n">, &BackupSummary::DRIVEID, false},
    {12, ValueForm::Text, tableFormat<"  BACKVER: \"%.*s\"\n">, &BackupSummary::BACKVER, false},
    {13, ValueForm::Signed32, tableFormat<"  BLOCKSIZE: %d\n">, &BackupSummary::BLOCKSIZE, false},
    {14, ValueForm::Unsigned16, tableFormat<"  XORSIZE: %d\n">, &BackupSummary::XORSIZE, false},
    {15, ValueForm::Unsigned16, tableFormat<"  BUFFERS: %d\n">, &BackupSummary::BUFFERS, false},
    {16, ValueForm::Text, tableFormat<"  VOLSETNAM: \"%.*s\"\n">, &BackupSummary::VOLSETNAM, false},
    {17, ValueForm::Unsigned16, tableFormat<"  NVOLS: %d\n">, &BackupSummary::NVOLS, false},
    {18, ValueForm::Signed64, tableFormat<"  BACKSIZE: %lld\n">, &BackupSummary::BACKSIZE, false},
    {19, ValueForm::Signed32, tableFormat<"  BACKFILES: %d\n">, &BackupSummary::BACKFILES, false},
    {81, ValueForm::HexBytes, tableFormat<"  CRYPDATKEY: ">, nullptr, true},
    {100, ValueForm::HexBytes, tableFormat<"  CRYPAESDATKEY: ">, nullptr, true},
};

constexpr auto kRowOfType = rowIndexByType(kBackupAttributeTypes);
static_assert(dumpFormatsFitForms(kBackupAttributeTypes));

// Printed even with -q: the program does not know every attribute type.
// Out of line, so that the handler of the known ones stays small.
[[gnu::noinline]] void reportUnknownType(std::uint16_t type) {
  print<"  unknown backup summary type 0x%02x\n">(type);
}

}  // namespace

bool readBackupSummary(SavesetStream& stream) {
  if (!readBlockHeader(stream) || !readRecord(stream, kBackupSummaryRecord)) {
    return false;
  }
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
  if (row->marksEncrypted) {
    encrypted = true;
  }
  std::optional<Bytes> bytes = takeValue(row->form, row->dumpFormat, size, value);
  if (bytes && row->field != nullptr) {
    summary.*(row->field) = *bytes;
  }
}

const BackupSummary& backupSummary() { return summary; }
bool savesetEncrypted() { return encrypted; }

}  // namespace bckinfo::saveset
