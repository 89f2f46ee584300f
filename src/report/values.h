#pragma once

// Texts of decoded values that both reports show the same way: the name of
// an operating system code, a UIC, a protection mask.

#include <cstdint>
#include <optional>
#include <string_view>

namespace bckinfo::report {

// "OpenVMS VAX", "OpenVMS Alpha", "hp OpenVMS I64"; nothing for another code.
std::optional<std::string_view> operatingSystemName(std::uint16_t code);

// Short texts built in place, no allocation.
template <std::size_t Capacity>
struct ShortText {
  char text[Capacity];
  std::size_t size;
  std::string_view view() const { return std::string_view(text, size); }
};

// "[group,member]", each as six octal digits.
ShortText<16> formatUic(std::uint32_t uic);

// For System, Owner, Group and World in turn, the label and each letter
// whose deny bit (4 * category + letter) is clear:
// "System:RWED, Owner:RWED, Group:RE, World:".
ShortText<48> formatProtection(std::uint16_t mask, std::string_view letters);

inline constexpr std::string_view kFileAccessLetters = "RWED";
inline constexpr std::string_view kVolumeAccessLetters = "RWCD";

}  // namespace bckinfo::report
