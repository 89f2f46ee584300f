#pragma once

// The attribute items of a summary record's data: a structure level word,
// then items of SIZE (16 bits), TYPE (16 bits) and SIZE value bytes, back to
// back. An item of type 0 ends them.
//
//   AttributeWalk walk(data);
//   while (std::optional<AttributeItem> item = walk.next()) { ... }
//
// An item whose head does not fit in what is left of the data ends the walk
// unseen; one whose value runs past the data is handed on as an Overrun and
// ends the walk. Nothing outside the data is ever read.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "saveset/bytes.h"

namespace bckinfo::saveset {

struct AttributeItem {
  enum class Kind : std::uint8_t {
    Value,    // a value of SIZE bytes inside the data
    End,      // type 0: the rest of the data is padding
    Overrun,  // SIZE runs past the end of the data: the value is not used
  };
  Kind kind;
  std::uint16_t size;
  std::uint16_t type;
  std::size_t position;  // of the item's SIZE word in the data
  Bytes rest;            // Value: from the value's first byte to the end of the data

  // Value: the SIZE bytes of the value.
  Bytes value() const { return rest.first(size); }
  // End: the padding bytes the dump counts, one less than those from the
  // item's SIZE word to the end of the data.
  std::size_t paddingBytes(Bytes data) const { return data.size() - position - 1; }
};

// The first word of the record data, when the data holds one.
inline std::optional<std::uint16_t> structureLevel(Bytes data) { return readU16(data, 0); }

class AttributeWalk {
 public:
  explicit AttributeWalk(Bytes data) : data_(data) {}

  std::optional<AttributeItem> next() {
    if (done_ || !fitsIn(data_, position_, 4)) {
      return std::nullopt;
    }
    AttributeItem item{};
    item.position = position_;
    item.size = le16(data_.subspan(position_, 2).first<2>());
    item.type = le16(data_.subspan(position_ + 2, 2).first<2>());
    const std::size_t valueOffset = position_ + 4;
    if (item.type == 0) {
      item.kind = AttributeItem::Kind::End;
      done_ = true;
    } else if (!fitsIn(data_, valueOffset, item.size)) {
      item.kind = AttributeItem::Kind::Overrun;
      done_ = true;
    } else {
      item.kind = AttributeItem::Kind::Value;
      item.rest = data_.subspan(valueOffset);
      position_ = valueOffset + item.size;
    }
    return item;
  }

 private:
  Bytes data_;
  std::size_t position_ = 2;  // past the structure level word
  bool done_ = false;
};

}  // namespace bckinfo::saveset
