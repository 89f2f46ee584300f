#pragma once

#include <cstdint>

namespace bckinfo::report {

// The "Volume attributes" section, from the volume summary record read last.
void printVolumeAttributes();

// One protection line's categories: for System, Owner, Group and World in
// turn, the label and each letter whose deny bit (4 * category + letter) is
// clear.
void printProtection(std::uint16_t mask, const char* letters);

}  // namespace bckinfo::report
