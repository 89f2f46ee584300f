#include "report/volume_attributes.h"

#include <cstdio>

#include "report/summary_values.h"
#include "report/vms_time.h"
#include "saveset/volume_summary.h"

namespace bckinfo::report {
namespace {

using saveset::VolumeAttribute;

constexpr const char* kCategoryLabels[4] = {"System:", ", Owner:", ", Group:", ", World:"};
constexpr const char kFileAccessLetters[] = "RWED";
constexpr const char kVolumeAccessLetters[] = "RWCD";

// VOLCHAR bits: read and write checking of the volume's data.
constexpr unsigned kReadCheck = 0x1;
constexpr unsigned kWriteCheck = 0x2;

const char* checkWord(unsigned volchar, unsigned bit) { return (volchar & bit) != 0 ? "" : "No "; }

// Lines that print one unsigned number of the attribute's width.
struct NumberLine {
  VolumeAttribute type;
  const char* format;
};

void printNumberLine(const saveset::VolumeAttributeTable& table, NumberLine line) {
  if (const auto& bytes = table.value[line.type]) {
    std::printf(line.format, static_cast<unsigned>(numberOf(*bytes)));
  }
}

void printRetention(const saveset::VolumeAttributeTable& table, VolumeAttribute type,
                    const char* format) {
  const auto& bytes = table.value[type];
  if (bytes && numberOf(*bytes) != 0) {
    std::printf(format, formatVmsTime(timeBytes(*bytes)));
  }
}

}  // namespace

void printProtection(std::uint16_t mask, const char* letters) {
  for (unsigned category = 0; category < 4; ++category) {
    std::printf("%s", kCategoryLabels[category]);
    for (unsigned letter = 0; letter < 4; ++letter) {
      if ((mask & (1u << (4 * category + letter))) == 0) {
        std::printf("%c", letters[letter]);
      }
    }
  }
}

void printVolumeAttributes() {
  const saveset::VolumeAttributeTable& t = saveset::volumeAttributes();
  using enum saveset::VolumeAttribute;

  std::printf("\nVolume attributes");
  if (t.value[RVN]) {
    std::printf("' for relative volume %u", static_cast<unsigned>(numberOf(*t.value[RVN])));
  }
  std::printf("\n");
  if (t.value[VOLSTRUCT]) {
    std::printf("Structure level:   %d\n", static_cast<int>(numberOf(*t.value[VOLSTRUCT]) >> 8));
  }
  if (t.value[VOLNAME]) {
    printCountedText("Label:             %.*s\n", *t.value[VOLNAME]);
  }
  if (t.value[OWNERNAME]) {
    printCountedText("Owner:             %.*s\n", *t.value[OWNERNAME]);
  }
  if (t.value[VOLOWNER]) {
    printUic("Owner UIC:         [%06o,%06o]\n", static_cast<std::uint32_t>(numberOf(*t.value[VOLOWNER])));
  }
  if (t.value[VOLDATE]) {
    std::printf("Creation date:     %s\n", formatVmsTime(timeBytes(*t.value[VOLDATE])));
  }
  printNumberLine(t, {SERIALNUM, "Serial number:     %o\n"});
  printNumberLine(t, {VOLSIZE, "Total blocks:      %u\n"});
  printNumberLine(t, {LRU_LIM, "Access count:      %u\n"});
  printNumberLine(t, {CLUSTER, "Cluster size:      %u\n"});
  printNumberLine(t, {EXPSIZE, "Expansion limit:   %u\n"});
  if (t.value[VOLCHAR]) {
    const auto volchar = static_cast<unsigned>(numberOf(*t.value[VOLCHAR]));
    std::printf("Data check:        %sRead, %sWrite\n", checkWord(volchar, kReadCheck),
                checkWord(volchar, kWriteCheck));
  }
  printNumberLine(t, {EXTEND, "Extension size:    %u\n"});
  if (t.value[FILEPROT]) {
    std::printf("File protection:   ");
    printProtection(static_cast<std::uint16_t>(numberOf(*t.value[FILEPROT])), kFileAccessLetters);
    std::printf("\n");
  }
  printNumberLine(t, {MAXFILES, "Maximum files:     %u\n"});
  if (t.value[PROTECT]) {
    std::printf("Volume protection: ");
    printProtection(static_cast<std::uint16_t>(numberOf(*t.value[PROTECT])), kVolumeAccessLetters);
    std::printf("\n");
  }
  printNumberLine(t, {WINDOW, "Windows:           %u\n"});
  printRetention(t, RETAINMIN, "Minimum retention: %s\n");
  printRetention(t, RETAINMAX, "Maximum retention: %s\n");
}

}  // namespace bckinfo::report
