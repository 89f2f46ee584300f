/*
 * Formats operating system codes, UICs and protection masks into short texts returned by value, so
 * nothing is allocated and no state is shared.
 */
#include "report/values.h"

#include "output/writer.h"

namespace bckinfo::report {
namespace {

struct OperatingSystemName {
  std::uint16_t code;
  std::string_view name;
};

constexpr OperatingSystemName kOperatingSystemNames[] = {
    {0x0400, "OpenVMS VAX"},
    {0x0800, "OpenVMS Alpha"},
    {0x1000, "hp OpenVMS I64"},
};

constexpr std::string_view kCategoryLabels[4] = {"System:", ", Owner:", ", Group:", ", World:"};

}  // namespace

// Matches the whole code exactly; the caller decides what to show for one without a name.
std::optional<std::string_view> operatingSystemName(std::uint16_t code) {
  for (const OperatingSystemName& os : kOperatingSystemNames) {
    if (os.code == code) {
      return os.name;
    }
  }
  return std::nullopt;
}

// Group is the high word, member the low: 0x00010004 gives "[000001,000004]". 16 bits fit six
// octal digits, so 15 characters are used.
ShortText<16> formatUic(std::uint32_t uic) {
  ShortText<16> result{};
  char* at = result.text;
  *at++ = '[';
  at = output::put::powerOfTwo<3>(at, uic >> 16, 6);
  *at++ = ',';
  at = output::put::powerOfTwo<3>(at, uic & 0xffffu, 6);
  *at++ = ']';
  result.size = static_cast<std::size_t>(at - result.text);
  return result;
}

// Mask 0xFA00 gives "System:RWED, Owner:RWED, Group:RE, World:". With nothing denied the text is
// 47 characters, just within the capacity; letters must hold four.
ShortText<48> formatProtection(std::uint16_t mask, std::string_view letters) {
  ShortText<48> result{};
  char* at = result.text;
  for (unsigned category = 0; category < 4; ++category) {
    at = output::put::text(at, kCategoryLabels[category]);
    const unsigned denied = unsigned{mask} >> (4 * category);
    for (unsigned letter = 0; letter < 4; ++letter) {
      if ((denied >> letter & 1u) == 0) {
        *at++ = letters[letter];
      }
    }
  }
  result.size = static_cast<std::size_t>(at - result.text);
  return result;
}

}  // namespace bckinfo::report
