/*
 * Turns a saveset's recorded name into a single plain file name. safeName() runs the recorded name
 * through cleaned(), does the same with the fallback if nothing is left, and then marks later
 * volumes. numberedName() makes further choices from a finished name when a caller needs another.
 */
#include "repair/safe_name.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace bckinfo::repair {
namespace {

constexpr std::string_view kDelimiters = ":]>/\\";
constexpr std::string_view kRefused = "/\\:*?\"<>|#";

bool deviceName(std::string_view name) {
  // The stem ends at the first dot, so NUL.TAR.GZ is caught as NUL.
  const std::string_view stem = name.substr(0, name.find('.'));
  std::string upper(stem);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static constexpr std::array<std::string_view, 4> kPlain = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(kPlain.begin(), kPlain.end(), upper) != kPlain.end()) return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         std::isdigit(static_cast<unsigned char>(upper[3])) != 0;
}

std::string cleaned(std::string_view raw) {
  const std::size_t cut = raw.find_last_of(kDelimiters);
  // A delimiter at the very end leaves nothing after it, so the whole name stays: DKA0: becomes
  // DKA0_.
  if (cut != std::string_view::npos && cut + 1 < raw.size()) raw.remove_prefix(cut + 1);
  std::string name;
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    const bool shown = byte > 0x20 && byte < 0x7f && kRefused.find(c) == std::string_view::npos;
    const char kept = shown ? c : '_';
    if (kept == '.' && !name.empty() && name.back() == '.') continue;
    name.push_back(kept);
  }
  // Cut first, then trim, because the cut can leave a dot at the end.
  if (name.size() > kMostNameBytes) name.resize(kMostNameBytes);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (!name.empty() && (name.front() == '.' || name.front() == '-')) name.front() = '_';
  if (!name.empty() && deviceName(name)) {
    name.insert(name.begin(), '_');
    if (name.size() > kMostNameBytes) name.resize(kMostNameBytes);
  }
  return name;
}

}  // namespace

std::string safeName(saveset::Bytes ssname, std::string_view fallback, std::uint16_t volume) {
  std::string name = cleaned(std::string_view(reinterpret_cast<const char*>(ssname.data()), ssname.size()));
  if (name.empty()) name = cleaned(fallback);
  if (name.empty()) name = "saveset";
  // Added after the length limit: volume 2 of FULL.BCK is FULL.BCK#2.
  if (volume > 1) name.append(1, '#').append(std::to_string(volume));
  return name;
}

std::string numberedName(const std::string& name, unsigned n) {
  if (n <= 1) return name;
  std::string numbered = name;
  return numbered.append(1, '.').append(std::to_string(n));
}

}  // namespace bckinfo::repair
