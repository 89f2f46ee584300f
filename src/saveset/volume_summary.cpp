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
    {VOLSTRUCT, ValueForm::Unsigned16, "  VOLSTRUCT: 0x%04x\n"},
    {VOLNAME, ValueForm::Text, "  VOLNAME: \"%.*s\"\n"},
    {OWNERNAME, ValueForm::Text, "  OWNERNAME: \"%.*s\"\n"},
    {FORMAT, ValueForm::Text, "  FORMAT: \"%.*s\"\n"},
    {RVN, ValueForm::Unsigned16, "  RVN: 0x%04x\n"},
    {VOLOWNER, ValueForm::Unsigned32, "  VOLOWNER: 0x%08x\n"},
    {PROTECT, ValueForm::Unsigned16, "  PROTECT: 0x%04x\n"},
    {FILEPROT, ValueForm::Unsigned16, "  FILEPROT: 0x%04x\n"},
    {RECPROT, ValueForm::Unsigned16, "  RECPROT: 0x%04x\n"},
    {VOLCHAR, ValueForm::Unsigned16, "  VOLCHAR: 0x%04x\n"},
    {VOLDATE, ValueForm::Unsigned64, "  VOLDATE: 0x%016llx\n"},
    {WINDOW, ValueForm::Unsigned8, "  WINDOW: 0x%02x\n"},
    {LRU_LIM, ValueForm::Unsigned8, "  LRU_LIM: 0x%02x\n"},
    {EXTEND, ValueForm::Unsigned16, "  EXTEND: 0x%04x\n"},
    {CLUSTER, ValueForm::Unsigned16, "  CLUSTER: 0x%04x\n"},
    {RESFILES, ValueForm::Unsigned16, "  RESFILES: 0x%04x\n"},
    {VOLSIZE, ValueForm::Unsigned32, "  VOLSIZE: 0x%08x\n"},
    {TOTSIZE, ValueForm::Unsigned64, "  TOTSIZE: 0x%016llx\n"},
    {TOTFILES, ValueForm::Unsigned32, "  TOTFILES: 0x%08x\n"},
    {MAXFILES, ValueForm::Unsigned32, "  MAXFILES: 0x%08x\n"},
    {MAXFILNUM, ValueForm::Unsigned32, "  MAXFILNUM: 0x%08x\n"},
    {SERIALNUM, ValueForm::Unsigned32, "  SERIALNUM: 0x%08x\n"},
    {INDEXLBN, ValueForm::Unsigned32, "  INDEXLBN: 0x%08x\n"},
    {BOOTBLOCK, ValueForm::SpacedHexBytes, "  BOOTBLOCK: "},
    {RETAINMIN, ValueForm::Unsigned64, "  RETAINMIN: 0x%016llx\n"},
    {RETAINMAX, ValueForm::Unsigned64, "  RETAINMAX: 0x%016llx\n"},
    {RS_VOLCHAR, ValueForm::Unsigned32, "  RS_VOLCHAR: 0x%08x\n"},
    {BACKREV, ValueForm::Unsigned16, "  BACKREV: 0x%08x\n"},  // 16 bits, shown in eight digits
    {MIN_CLASS, ValueForm::SpacedHexBytes, "  MIN_CLASS: "},
    {MAX_CLASS, ValueForm::SpacedHexBytes, "  MAX_CLASS: "},
    {EXPSIZE, ValueForm::Unsigned32, "  EXPSIZE: 0x%08x\n"},
};

constexpr auto kRowOfType = rowIndexByType(kVolumeAttributeTypes);
static_assert(dumpFormatsFitForms(kVolumeAttributeTypes));

}  // namespace

bool readVolumeSummary(SavesetStream& stream) {
  if (!readRecord(stream, kVolumeSummaryRecord)) {
    return false;
  }
  table = VolumeAttributeTable{};
  walkAttributes(handleVolumeAttribute);
  return true;
}

void handleVolumeAttribute(std::uint16_t type, std::uint16_t size, Bytes value) {
  const VolumeAttributeType* row = findRow(kVolumeAttributeTypes, kRowOfType, type);
  if (row == nullptr) {
    print<"  unknown volume summary type 0x%02x\n">(type);
    return;
  }
  if (std::optional<Bytes> bytes = takeValue(row->form, row->dumpFormat, size, value)) {
    table.value[type] = *bytes;
  }
}

const VolumeAttributeTable& volumeAttributes() { return table; }

}  // namespace bckinfo::saveset
