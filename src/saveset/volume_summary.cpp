#include "saveset/volume_summary.h"

#include "cli/print.h"
#include "saveset/attribute_values.h"
#include "saveset/reader.h"
#include "saveset/records.h"

namespace bckinfo::saveset {
namespace {

VolumeAttributeTable table{};

struct VolumeAttributeType {
  std::uint16_t type;
  ValueForm form;
  DumpFormat dumpFormat;  // for byte strings: the label
};

constexpr VolumeAttributeType kVolumeAttributeTypes[] = {
    {VOLSTRUCT, ValueForm::Unsigned16, tableFormat<"  VOLSTRUCT: 0x%04x\n">},
    {VOLNAME, ValueForm::Text, tableFormat<"  VOLNAME: \"%.*s\"\n">},
    {OWNERNAME, ValueForm::Text, tableFormat<"  OWNERNAME: \"%.*s\"\n">},
    {FORMAT, ValueForm::Text, tableFormat<"  FORMAT: \"%.*s\"\n">},
    {RVN, ValueForm::Unsigned16, tableFormat<"  RVN: 0x%04x\n">},
    {VOLOWNER, ValueForm::Unsigned32, tableFormat<"  VOLOWNER: 0x%08x\n">},
    {PROTECT, ValueForm::Unsigned16, tableFormat<"  PROTECT: 0x%04x\n">},
    {FILEPROT, ValueForm::Unsigned16, tableFormat<"  FILEPROT: 0x%04x\n">},
    {RECPROT, ValueForm::Unsigned16, tableFormat<"  RECPROT: 0x%04x\n">},
    {VOLCHAR, ValueForm::Unsigned16, tableFormat<"  VOLCHAR: 0x%04x\n">},
    {VOLDATE, ValueForm::Unsigned64, tableFormat<"  VOLDATE: 0x%016llx\n">},
    {WINDOW, ValueForm::Unsigned8, tableFormat<"  WINDOW: 0x%02x\n">},
    {LRU_LIM, ValueForm::Unsigned8, tableFormat<"  LRU_LIM: 0x%02x\n">},
    {EXTEND, ValueForm::Unsigned16, tableFormat<"  EXTEND: 0x%04x\n">},
    {CLUSTER, ValueForm::Unsigned16, tableFormat<"  CLUSTER: 0x%04x\n">},
    {RESFILES, ValueForm::Unsigned16, tableFormat<"  RESFILES: 0x%04x\n">},
    {VOLSIZE, ValueForm::Unsigned32, tableFormat<"  VOLSIZE: 0x%08x\n">},
    {TOTSIZE, ValueForm::Unsigned64, tableFormat<"  TOTSIZE: 0x%016llx\n">},
    {TOTFILES, ValueForm::Unsigned32, tableFormat<"  TOTFILES: 0x%08x\n">},
    {MAXFILES, ValueForm::Unsigned32, tableFormat<"  MAXFILES: 0x%08x\n">},
    {MAXFILNUM, ValueForm::Unsigned32, tableFormat<"  MAXFILNUM: 0x%08x\n">},
    {SERIALNUM, ValueForm::Unsigned32, tableFormat<"  SERIALNUM: 0x%08x\n">},
    {INDEXLBN, ValueForm::Unsigned32, tableFormat<"  INDEXLBN: 0x%08x\n">},
    {BOOTBLOCK, ValueForm::SpacedHexBytes, tableFormat<"  BOOTBLOCK: ">},
    {RETAINMIN, ValueForm::Unsigned64, tableFormat<"  RETAINMIN: 0x%016llx\n">},
    {RETAINMAX, ValueForm::Unsigned64, tableFormat<"  RETAINMAX: 0x%016llx\n">},
    {RS_VOLCHAR, ValueForm::Unsigned32, tableFormat<"  RS_VOLCHAR: 0x%08x\n">},
    {BACKREV, ValueForm::Unsigned16, tableFormat<"  BACKREV: 0x%08x\n">},  // 16 bits, shown in eight digits
    {MIN_CLASS, ValueForm::SpacedHexBytes, tableFormat<"  MIN_CLASS: ">},
    {MAX_CLASS, ValueForm::SpacedHexBytes, tableFormat<"  MAX_CLASS: ">},
    {EXPSIZE, ValueForm::Unsigned32, tableFormat<"  EXPSIZE: 0x%08x\n">},
};

constexpr auto kRowOfType = rowIndexByType(kVolumeAttributeTypes);
static_assert(dumpFormatsFitForms(kVolumeAttributeTypes));

// Printed even with -q: the program does not know every attribute type.
// Out of line, so that the handler of the known ones stays small.
[[gnu::noinline]] void reportUnknownType(std::uint16_t type) {
  print<"  unknown volume summary type 0x%02x\n">(type);
}

}  // namespace

bool readVolumeSummary(SavesetStream& stream) {
  if (!readRecord(stream, kVolumeSummaryRecord)) {
    return false;
  }
  table = VolumeAttributeTable{};
  walkAttributes<handleVolumeAttribute>();
  return true;
}

void handleVolumeAttribute(std::uint16_t type, std::uint16_t size, Bytes value) {
  const VolumeAttributeType* row = findRow(kVolumeAttributeTypes, kRowOfType, type);
  if (row == nullptr) {
    reportUnknownType(type);
    return;
  }
  if (std::optional<Bytes> bytes = takeValue(row->form, row->dumpFormat, size, value)) {
    table.value[type] = *bytes;
  }
}

const VolumeAttributeTable& volumeAttributes() { return table; }

}  // namespace bckinfo::saveset
