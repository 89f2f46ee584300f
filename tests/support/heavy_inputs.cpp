#include "heavy_inputs.h"

#include <string>
#include <vector>

#include "tape_builder.h"

namespace bckinfo::testing {
namespace {

constexpr std::uint16_t kUnknownType = 300;
constexpr std::size_t kRecordData = 65535;  // the most RSIZE holds

// Record data of kRecordData bytes: the structure level, the items first,
// then as many one-byte items of an unknown type as fit, then padding.
RecordSpec fullRecord(std::uint16_t type, std::vector<Item> first) {
  RecordSpec spec{.RTYPE = type, .items = std::move(first)};
  std::size_t used = 2;
  for (const Item& item : spec.items) used += 4 + item.value.size();
  for (; kRecordData - used >= 5; used += 5) {
    spec.items.push_back(u8Item(kUnknownType, static_cast<std::uint8_t>(used)));
  }
  spec.padding = kRecordData - used;
  return spec;
}

}  // namespace

ByteVector heavyItemsSaveset() {
  SavesetSpec spec;
  spec.header.BLOCKSIZE = 2 * (16 + kRecordData) + 256;
  spec.records.push_back(fullRecord(1, {textItem(backup::SSNAME, "HEAVY.BCK"), u16Item(backup::NVOLS, 1)}));
  spec.records.push_back(fullRecord(2, {}));
  return saveset(spec);
}

ByteVector heavyItemsTape(int count) {
  std::vector<TapeSaveset> savesets;
  const ByteVector heavy = heavyItemsSaveset();
  for (int i = 1; i <= count; ++i) {
    savesets.push_back({"HEAVY" + std::to_string(i) + ".BCK", heavy, heavy.size()});
  }
  return labelledTape("HEAVY1", savesets);
}

}  // namespace bckinfo::testing
