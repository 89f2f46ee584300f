#pragma once

// The volume summary record: in an image save of a volume set, the record
// after the backup summary record, describing the saved disk volume.

#include <array>
#include <cstdint>
#include <optional>

#include "saveset/bytes.h"
#include "saveset/input.h"

namespace bckinfo::saveset {

// Volume summary attribute types.
enum VolumeAttribute : std::uint16_t {
  VOLSTRUCT = 20,
  VOLNAME = 21,
  OWNERNAME = 22,
  FORMAT = 23,
  RVN = 24,
  VOLOWNER = 25,
  PROTECT = 26,
  FILEPROT = 27,
  RECPROT = 28,
  VOLCHAR = 29,
  VOLDATE = 30,
  WINDOW = 31,
  LRU_LIM = 32,
  EXTEND = 33,
  CLUSTER = 34,
  RESFILES = 35,
  VOLSIZE = 36,
  TOTSIZE = 37,
  TOTFILES = 38,
  MAXFILES = 39,
  MAXFILNUM = 40,
  SERIALNUM = 41,
  INDEXLBN = 67,
  BOOTBLOCK = 68,
  RETAINMIN = 76,
  RETAINMAX = 77,
  RS_VOLCHAR = 86,
  BACKREV = 88,
  MIN_CLASS = 89,
  MAX_CLASS = 90,
  EXPSIZE = 101,
};

constexpr std::size_t kVolumeAttributeTypeCount = 102;  // types 0 to 101

// Where the value of each recorded attribute lies in the record buffer, and
// how long it is: the item's SIZE for the texts and byte strings (VOLNAME,
// OWNERNAME, FORMAT, BOOTBLOCK, MIN_CLASS, MAX_CLASS), the type's width for
// the numbers. Nothing for a type that was not recorded. Valid until the
// next record is read.
struct VolumeAttributeTable {
  std::array<std::optional<Bytes>, kVolumeAttributeTypeCount> value;
};

// Reads the record at the record offset; when it is a volume summary record,
// empties the table, fills it from the record's items and returns true.
// Another record type returns false with nothing read or changed.
bool readVolumeSummary(SavesetStream& stream);

void handleVolumeAttribute(std::uint16_t type, std::uint16_t size, Bytes value);

const VolumeAttributeTable& volumeAttributes();

}  // namespace bckinfo::saveset
