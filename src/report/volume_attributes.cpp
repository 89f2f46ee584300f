/*
 * Prints the volume attributes section from the attribute table that volumeAttributes() returns,
 * so the volume summary record must have been read before. Each attribute is tested for presence
 * before its bytes are turned into a number, text or time, and an absent one leaves no line. Small
 * templates carry the repeated cases, with the line's format as a template argument, while
 * printProtection builds its text by hand.
 */
#include "report/volume_attributes.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "cli/print.h"
#include "report/summary_values.h"
#include "report/vms_time.h"
#include "saveset/volume_summary.h"

namespace bckinfo::report {
namespace {

using saveset::VolumeAttribute;

// In the order of the mask's four-bit groups, lowest first; the separators belong to the labels,
// so no category needs special treatment.
constexpr std::string_view kCategoryLabels[4] = {"System:", ", Owner:", ", Group:", ", World:"};
constexpr const char kFileAccessLetters[] = "RWED";
constexpr const char kVolumeAccessLetters[] = "RWCD";

// VOLCHAR bits: read and write checking of the volume's data.
constexpr unsigned kReadCheck = 0x1;
constexpr unsigned kWriteCheck = 0x2;

// Returns the prefix for one check: empty when its bit is set, "No " when clear, so a VOLCHAR of 2
// reads "No Read, Write".
const char* checkWord(unsigned volchar, unsigned bit) { return (volchar & bit) != 0 ? "" : "No "; }

// A line that prints one unsigned number of the attribute's width.
template <printing::FormatString Format>
void printNumberLine(const saveset::VolumeAttributeTable& table, VolumeAttribute type) {
  // Binds to the table's own entry without copying it; an empty entry skips the line.
  if (const auto& bytes = table.value[type]) {
    print<Format>(static_cast<unsigned>(numberOf(*bytes)));
  }
}

template <printing::FormatString Format>
void printRetention(const saveset::VolumeAttributeTable& table, VolumeAttribute type) {
  const auto& bytes = table.value[type];
  // Presence is tested first, since numberOf needs the bytes; a stored 0 means that no retention
  // was set.
  if (bytes && numberOf(*bytes) != 0) {
    print<Format>(formatVmsTime(timeBytes(*bytes)));
  }
}

}  // namespace

// The longest text, with nothing denied, is 31 characters of labels and 16 letters, 47 in all,
// which fits the buffer. It is not null-terminated, so it is printed by its length.
void printProtection(std::uint16_t mask, const char* letters) {
  // Gathered into one text: the line is printed for every image save.
  char text[64];
  std::size_t used = 0;
  for (unsigned category = 0; category < 4; ++category) {
    const std::string_view label = kCategoryLabels[category];
    std::memcpy(text + used, label.data(), label.size());
    used += label.size();
    const unsigned denied = unsigned{mask} >> (4 * category);
    for (unsigned letter = 0; letter < 4; ++letter) {
      // The letter is stored in any case, and the length grows only if its deny bit is clear; a
      // denied letter is overwritten by the next one or left beyond the end.
      text[used] = letters[letter];
      used += (denied >> letter & 1u) ^ 1u;  // kept only when the access is granted
    }
  }
  print<"%.*s">(static_cast<int>(used), text);
}

void printVolumeAttributes() {
  const saveset::VolumeAttributeTable& t = saveset::volumeAttributes();
  using enum saveset::VolumeAttribute;

  // The heading stays open until the newline below, so that the relative volume number can join
  // it.
  print<"\nVolume attributes">();
  if (t.value[RVN]) {
    print<"' for relative volume %u">(static_cast<unsigned>(numberOf(*t.value[RVN])));
  }
  print<"\n">();
  if (t.value[VOLSTRUCT]) {
    // Drops the low byte and shows the high one: 0x0201 prints 2.
    print<"Structure level:   %d\n">(static_cast<int>(numberOf(*t.value[VOLSTRUCT]) >> 8));
  }
  if (t.value[VOLNAME]) {
    printCountedText<"Label:             %.*s\n">(*t.value[VOLNAME]);
  }
  if (t.value[OWNERNAME]) {
    printCountedText<"Owner:             %.*s\n">(*t.value[OWNERNAME]);
  }
  if (t.value[VOLOWNER]) {
    printUic<"Owner UIC:         [%06o,%06o]\n">(static_cast<std::uint32_t>(numberOf(*t.value[VOLOWNER])));
  }
  if (t.value[VOLDATE]) {
    print<"Creation date:     %s\n">(formatVmsTime(timeBytes(*t.value[VOLDATE])));
  }
  // The serial number is the one plain number shown in octal; the conversion in the format decides
  // that.
  printNumberLine<"Serial number:     %o\n">(t, SERIALNUM);
  printNumberLine<"Total blocks:      %u\n">(t, VOLSIZE);
  printNumberLine<"Access count:      %u\n">(t, LRU_LIM);
  printNumberLine<"Cluster size:      %u\n">(t, CLUSTER);
  printNumberLine<"Expansion limit:   %u\n">(t, EXPSIZE);
  if (t.value[VOLCHAR]) {
    const auto volchar = static_cast<unsigned>(numberOf(*t.value[VOLCHAR]));
    print<"Data check:        %sRead, %sWrite\n">(checkWord(volchar, kReadCheck),
                checkWord(volchar, kWriteCheck));
  }
  printNumberLine<"Extension size:    %u\n">(t, EXTEND);
  if (t.value[FILEPROT]) {
    print<"File protection:   ">();
    // The mask is 16 bits, four for each category; the letters give the meaning of each bit, and
    // differ between files and volumes.
    printProtection(static_cast<std::uint16_t>(numberOf(*t.value[FILEPROT])), kFileAccessLetters);
    print<"\n">();
  }
  printNumberLine<"Maximum files:     %u\n">(t, MAXFILES);
  if (t.value[PROTECT]) {
    print<"Volume protection: ">();
    printProtection(static_cast<std::uint16_t>(numberOf(*t.value[PROTECT])), kVolumeAccessLetters);
    print<"\n">();
  }
  printNumberLine<"Windows:           %u\n">(t, WINDOW);
  printRetention<"Minimum retention: %s\n">(t, RETAINMIN);
  printRetention<"Maximum retention: %s\n">(t, RETAINMAX);
}

}  // namespace bckinfo::report
