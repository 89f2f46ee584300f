/*
 * Turns the attribute items of the two summary records into filled summary fields, driven by one
 * constant table for each record. An index worked out at compile time leads from an item's type to
 * its row. captureItem finds the row, cuts the value out with takeValue and passes it to the row's
 * capture function; findAttributeType hands out the descriptive half of the same row. Nothing here
 * keeps state between calls: what changes is the summary the caller passes in.
 */
#include "saveset/attributes.h"

#include <array>
#include <type_traits>

namespace bckinfo::saveset {
namespace {

template <typename Member>
struct MemberTraits;
// Takes a pointer to member apart into its class and the type inside the field's wrapper. A field
// without a value_type, or anything but a pointer to member, fails to compile.
template <typename Class, typename Type>
struct MemberTraits<Type Class::*> {
  using Summary = Class;
  using Value = typename Type::value_type;
};

// Stores a taken value in Field: texts and byte strings as their bytes,
// numbers as numbers of the field's type.
template <auto Field>
void into(typename MemberTraits<decltype(Field)>::Summary& summary, Bytes value) {
  using Value = typename MemberTraits<decltype(Field)>::Value;
  // Decided at compile time, so the branch not taken need not compile for this field's type.
  if constexpr (std::is_same_v<Value, Bytes>) {
    summary.*Field = value;
  } else {
    summary.*Field = static_cast<Value>(littleEndianValue(value));
  }
}

// Keeps only the fact that a key was there; the key's bytes are ignored and have no summary field.
void markEncrypted(BackupSummary& summary, Bytes) { summary.encrypted = true; }

// Pairs the description with a plain function pointer. Each into<Field> is a function of its own
// with the same signature, which lets fields of different types share one table.
template <typename Summary>
struct Row {
  AttributeType type;
  void (*capture)(Summary&, Bytes);
};

using enum ValueForm;
using enum DumpStyle;
using B = BackupSummary;
using V = VolumeSummary;

// Row order is free, since rows are found through the index, but a type must appear once: of two
// rows for it, the index keeps the later. Hex digits are two for each byte of the form, so the
// four bytes of USERUIC take 8.
constexpr Row<B> kBackupRows[] = {
    {{1, "SSNAME", Text, Quoted, 0}, into<&B::SSNAME>},
    {{2, "COMMAND", Text, Escaped, 0}, into<&B::COMMAND>},
    {{3, "COMMENT", Text, Quoted, 0}, into<&B::COMMENT>},
    {{4, "USERNAME", Text, Quoted, 0}, into<&B::USERNAME>},
    {{5, "USERUIC", Unsigned32, Hex, 8}, into<&B::USERUIC>},
    {{6, "DATE", Unsigned64, Hex, 16}, into<&B::DATE>},
    {{7, "OPSYS", Unsigned16, Hex, 4}, into<&B::OPSYS>},
    {{8, "SYSVER", Text, Quoted, 0}, into<&B::SYSVER>},
    {{9, "NODENAME", Text, Quoted, 0}, into<&B::NODENAME>},
    {{10, "SIR", Unsigned32, Hex, 8}, into<&B::SIR>},
    {{11, "DRIVEID", Text, Quoted, 0}, into<&B::DRIVEID>},
    {{12, "BACKVER", Text, Quoted, 0}, into<&B::BACKVER>},
    {{13, "BLOCKSIZE", Signed32, Decimal, 0}, into<&B::BLOCKSIZE>},
    {{14, "XORSIZE", Unsigned16, Decimal, 0}, into<&B::XORSIZE>},
    {{15, "BUFFERS", Unsigned16, Decimal, 0}, into<&B::BUFFERS>},
    {{16, "VOLSETNAM", Text, Quoted, 0}, into<&B::VOLSETNAM>},
    {{17, "NVOLS", Unsigned16, Decimal, 0}, into<&B::NVOLS>},
    {{18, "BACKSIZE", Signed64, Decimal, 0}, into<&B::BACKSIZE>},
    {{19, "BACKFILES", Signed32, Decimal, 0}, into<&B::BACKFILES>},
    {{81, "CRYPDATKEY", ByteString, HexBytes, 0}, markEncrypted},
    {{100, "CRYPAESDATKEY", ByteString, HexBytes, 0}, markEncrypted},
};

// The type numbers have gaps: 41 is followed by 67, and the types between have no row and count as
// unknown.
constexpr Row<V> kVolumeRows[] = {
    {{20, "VOLSTRUCT", Unsigned16, Hex, 4}, into<&V::VOLSTRUCT>},
    {{21, "VOLNAME", Text, Quoted, 0}, into<&V::VOLNAME>},
    {{22, "OWNERNAME", Text, Quoted, 0}, into<&V::OWNERNAME>},
    {{23, "FORMAT", Text, Quoted, 0}, into<&V::FORMAT>},
    {{24, "RVN", Unsigned16, Hex, 4}, into<&V::RVN>},
    {{25, "VOLOWNER", Unsigned32, Hex, 8}, into<&V::VOLOWNER>},
    {{26, "PROTECT", Unsigned16, Hex, 4}, into<&V::PROTECT>},
    {{27, "FILEPROT", Unsigned16, Hex, 4}, into<&V::FILEPROT>},
    {{28, "RECPROT", Unsigned16, Hex, 4}, into<&V::RECPROT>},
    {{29, "VOLCHAR", Unsigned16, Hex, 4}, into<&V::VOLCHAR>},
    {{30, "VOLDATE", Unsigned64, Hex, 16}, into<&V::VOLDATE>},
    {{31, "WINDOW", Unsigned8, Hex, 2}, into<&V::WINDOW>},
    {{32, "LRU_LIM", Unsigned8, Hex, 2}, into<&V::LRU_LIM>},
    {{33, "EXTEND", Unsigned16, Hex, 4}, into<&V::EXTEND>},
    {{34, "CLUSTER", Unsigned16, Hex, 4}, into<&V::CLUSTER>},
    {{35, "RESFILES", Unsigned16, Hex, 4}, into<&V::RESFILES>},
    {{36, "VOLSIZE", Unsigned32, Hex, 8}, into<&V::VOLSIZE>},
    {{37, "TOTSIZE", Unsigned64, Hex, 16}, into<&V::TOTSIZE>},
    {{38, "TOTFILES", Unsigned32, Hex, 8}, into<&V::TOTFILES>},
    {{39, "MAXFILES", Unsigned32, Hex, 8}, into<&V::MAXFILES>},
    {{40, "MAXFILNUM", Unsigned32, Hex, 8}, into<&V::MAXFILNUM>},
    {{41, "SERIALNUM", Unsigned32, Hex, 8}, into<&V::SERIALNUM>},
    {{67, "INDEXLBN", Unsigned32, Hex, 8}, into<&V::INDEXLBN>},
    {{68, "BOOTBLOCK", ByteString, SpacedHexBytes, 0}, into<&V::BOOTBLOCK>},
    {{76, "RETAINMIN", Unsigned64, Hex, 16}, into<&V::RETAINMIN>},
    {{77, "RETAINMAX", Unsigned64, Hex, 16}, into<&V::RETAINMAX>},
    {{86, "RS_VOLCHAR", Unsigned32, Hex, 8}, into<&V::RS_VOLCHAR>},
    {{88, "BACKREV", Unsigned16, Hex, 8}, into<&V::BACKREV>},  // 16 bits, shown in eight digits
    {{89, "MIN_CLASS", ByteString, SpacedHexBytes, 0}, into<&V::MIN_CLASS>},
    {{90, "MAX_CLASS", ByteString, SpacedHexBytes, 0}, into<&V::MAX_CLASS>},
    {{101, "EXPSIZE", Unsigned32, Hex, 8}, into<&V::EXPSIZE>},
};

// Every type with a row lies below this.
constexpr std::size_t kIndexedTypes = 102;

// The row of each type, by type, so that an item's row is found without a
// search. -1: no row.
template <typename Summary, std::size_t N>
constexpr std::array<std::int8_t, kIndexedTypes> rowIndex(const Row<Summary> (&rows)[N]) {
  // Row numbers must fit in int8_t, whose negative side is taken by the -1 mark.
  static_assert(N < 128);
  std::array<std::int8_t, kIndexedTypes> index{};
  // Without this the zeros of the fresh array would send every type lacking a row to row 0.
  index.fill(-1);
  for (std::size_t i = 0; i < N; ++i) {
    // A type of 102 or more would index past the array, which stops compilation because the
    // indexes are constexpr. In kBackupRows, type 81 is the twentieth row, so index[81] becomes
    // 19.
    index[rows[i].type.type] = static_cast<std::int8_t>(i);
  }
  return index;
}

constexpr auto kBackupIndex = rowIndex(kBackupRows);
constexpr auto kVolumeIndex = rowIndex(kVolumeRows);

template <typename Summary, std::size_t N>
const Row<Summary>* findRow(const Row<Summary> (&rows)[N], const std::array<std::int8_t, kIndexedTypes>& index,
                            std::uint16_t type) {
  // The range test must come first, as type comes from the record and may be any 16-bit number.
  // Type 300 stops at the range test, type 50 at its -1.
  if (type >= kIndexedTypes || index[type] < 0) {
    return nullptr;
  }
  return &rows[index[type]];
}

}  // namespace

// Any kind other than BackupSummary is looked up in the volume table. The result points into a
// constant table, so it stays valid for the whole run and is not the caller's to free.
const AttributeType* findAttributeType(RecordKind record, std::uint16_t type) {
  if (record == RecordKind::BackupSummary) {
    const Row<B>* row = findRow(kBackupRows, kBackupIndex, type);
    return row != nullptr ? &row->type : nullptr;
  }
  const Row<V>* row = findRow(kVolumeRows, kVolumeIndex, type);
  return row != nullptr ? &row->type : nullptr;
}

namespace {

// The result tells whether the type is known, not whether a field was filled. rows and index must
// belong together, since the index holds positions in its own table.
template <typename Summary, std::size_t N>
bool captureWith(const Row<Summary> (&rows)[N], const std::array<std::int8_t, kIndexedTypes>& index,
                 Summary& summary, const AttributeItem& item) {
  const Row<Summary>* row = findRow(rows, index, item.type);
  if (row == nullptr) {
    return false;
  }
  // A number cut off by the end of the record data, such as an Unsigned32 with two bytes left,
  // leaves the field as it was. When a type occurs twice, the later value replaces the earlier.
  if (std::optional<Bytes> value = takeValue(row->type, item)) {
    row->capture(summary, *value);
  }
  return true;
}

}  // namespace

// The summary's type picks the table, so a volume type such as 21 is unknown here and gives false.
bool captureItem(BackupSummary& summary, const AttributeItem& item) {
  return captureWith(kBackupRows, kBackupIndex, summary, item);
}

bool captureItem(VolumeSummary& summary, const AttributeItem& item) {
  return captureWith(kVolumeRows, kVolumeIndex, summary, item);
}

}  // namespace bckinfo::saveset
