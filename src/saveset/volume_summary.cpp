/*
 * Collects the attributes of a volume summary record into one table indexed by attribute type.
 * readVolumeSummary has the reader load the record, then the attribute walk calls
 * handleVolumeAttribute for each item, which looks up the type's row and stores the value's bytes.
 * The table holds views into the reader's record buffer, which a later readRecord may overwrite or
 * free, so values must be used or copied before then.
 */
#include "saveset/volume_summary.h"

#include "cli/print.h"
#include "saveset/attribute_values.h"
#include "saveset/reader.h"
#include "saveset/records.h"

namespace bckinfo::saveset {
namespace {

// Shared by the whole run and refilled for each volume summary record.
VolumeAttributeTable table{};

struct VolumeAttributeType {
  std::uint16_t type;
  ValueDump value;  // form, and dump format (for byte strings: the label)
};

// A type listed here must be below kVolumeAttributeTypeCount, as the handler uses it as an index
// into the table. EXPSIZE, 101, takes the last of the 102 slots, so a higher type needs a larger
// count.
constexpr VolumeAttributeType kVolumeAttributeTypes[] = {
    {VOLSTRUCT, valueDump<ValueForm::Unsigned16, "  VOLSTRUCT: 0x%04x\n">},
    {VOLNAME, valueDump<ValueForm::Text, "  VOLNAME: \"%.*s\"\n">},
    {OWNERNAME, valueDump<ValueForm::Text, "  OWNERNAME: \"%.*s\"\n">},
    {FORMAT, valueDump<ValueForm::Text, "  FORMAT: \"%.*s\"\n">},
    {RVN, valueDump<ValueForm::Unsigned16, "  RVN: 0x%04x\n">},
    {VOLOWNER, valueDump<ValueForm::Unsigned32, "  VOLOWNER: 0x%08x\n">},
    {PROTECT, valueDump<ValueForm::Unsigned16, "  PROTECT: 0x%04x\n">},
    {FILEPROT, valueDump<ValueForm::Unsigned16, "  FILEPROT: 0x%04x\n">},
    {RECPROT, valueDump<ValueForm::Unsigned16, "  RECPROT: 0x%04x\n">},
    {VOLCHAR, valueDump<ValueForm::Unsigned16, "  VOLCHAR: 0x%04x\n">},
    {VOLDATE, valueDump<ValueForm::Unsigned64, "  VOLDATE: 0x%016llx\n">},
    {WINDOW, valueDump<ValueForm::Unsigned8, "  WINDOW: 0x%02x\n">},
    {LRU_LIM, valueDump<ValueForm::Unsigned8, "  LRU_LIM: 0x%02x\n">},
    {EXTEND, valueDump<ValueForm::Unsigned16, "  EXTEND: 0x%04x\n">},
    {CLUSTER, valueDump<ValueForm::Unsigned16, "  CLUSTER: 0x%04x\n">},
    {RESFILES, valueDump<ValueForm::Unsigned16, "  RESFILES: 0x%04x\n">},
    {VOLSIZE, valueDump<ValueForm::Unsigned32, "  VOLSIZE: 0x%08x\n">},
    {TOTSIZE, valueDump<ValueForm::Unsigned64, "  TOTSIZE: 0x%016llx\n">},
    {TOTFILES, valueDump<ValueForm::Unsigned32, "  TOTFILES: 0x%08x\n">},
    {MAXFILES, valueDump<ValueForm::Unsigned32, "  MAXFILES: 0x%08x\n">},
    {MAXFILNUM, valueDump<ValueForm::Unsigned32, "  MAXFILNUM: 0x%08x\n">},
    {SERIALNUM, valueDump<ValueForm::Unsigned32, "  SERIALNUM: 0x%08x\n">},
    {INDEXLBN, valueDump<ValueForm::Unsigned32, "  INDEXLBN: 0x%08x\n">},
    {BOOTBLOCK, valueDump<ValueForm::SpacedHexBytes, "  BOOTBLOCK: ">},
    {RETAINMIN, valueDump<ValueForm::Unsigned64, "  RETAINMIN: 0x%016llx\n">},
    {RETAINMAX, valueDump<ValueForm::Unsigned64, "  RETAINMAX: 0x%016llx\n">},
    {RS_VOLCHAR, valueDump<ValueForm::Unsigned32, "  RS_VOLCHAR: 0x%08x\n">},
    {BACKREV, valueDump<ValueForm::Unsigned16, "  BACKREV: 0x%08x\n">},  // 16 bits, shown in eight digits
    {MIN_CLASS, valueDump<ValueForm::SpacedHexBytes, "  MIN_CLASS: ">},
    {MAX_CLASS, valueDump<ValueForm::SpacedHexBytes, "  MAX_CLASS: ">},
    {EXPSIZE, valueDump<ValueForm::Unsigned32, "  EXPSIZE: 0x%08x\n">},
};

// Computed at compile time from the rows above, so a new row needs no second edit here.
constexpr auto kRowOfType = rowIndexByType(kVolumeAttributeTypes);

// Printed even with -q: the program does not know every attribute type.
// Out of line, so that the handler of the known ones stays small.
[[gnu::noinline]] void reportUnknownType(std::uint16_t type) {
  print<"  unknown volume summary type 0x%02x\n">(type);
}

}  // namespace

bool readVolumeSummary(SavesetStream& stream) {
  if (!readRecord(stream, kVolumeSummaryRecord)) {
    // The table still holds what an earlier record left, so callers must check the result before
    // they use volumeAttributes().
    return false;
  }
  // Without this, an attribute that the new record lacks would keep a view left from an earlier
  // one.
  table = VolumeAttributeTable{};
  walkAttributes<handleVolumeAttribute>();
  // True even when the walk stopped early at an item that does not fit; the table then holds the
  // items before it.
  return true;
}

void handleVolumeAttribute(std::uint16_t type, std::uint16_t size, Bytes value) {
  const VolumeAttributeType* row = findRow(kVolumeAttributeTypes, kRowOfType, type);
  if (row == nullptr) {
    reportUnknownType(type);
    // Only this item is dropped: the walk goes on with the next.
    return;
  }
  if (std::optional<Bytes> bytes = takeValue(row->value, size, value)) {
    // The row found above keeps this index in range. A type that occurs twice leaves its later
    // value.
    table.value[type] = *bytes;
  }
}

const VolumeAttributeTable& volumeAttributes() { return table; }

}  // namespace bckinfo::saveset
