#pragma once

// How a short read is named in messages: the label of what was being read
// and the text of why it came up short.

#include <string_view>

#include "saveset/decode.h"

namespace bckinfo::report {

std::string_view faultLabel(const saveset::ReadFault& fault);
std::string_view faultText(const saveset::ReadFault& fault);

}  // namespace bckinfo::report
