#pragma once

// The savesets shipped in samples/, and the worked examples the tests check
// byte for byte. make_samples writes the first set to disk.

#include <string>
#include <vector>

#include "saveset_builder.h"

namespace bckinfo::testing {

// Volume summary attribute types.
namespace volume {
constexpr std::uint16_t VOLSTRUCT = 20, VOLNAME = 21, OWNERNAME = 22, FORMAT = 23, RVN = 24,
                        VOLOWNER = 25, PROTECT = 26, FILEPROT = 27, RECPROT = 28, VOLCHAR = 29,
                        VOLDATE = 30, WINDOW = 31, LRU_LIM = 32, EXTEND = 33, CLUSTER = 34,
                        RESFILES = 35, VOLSIZE = 36, TOTSIZE = 37, TOTFILES = 38, MAXFILES = 39,
                        MAXFILNUM = 40, SERIALNUM = 41, INDEXLBN = 67, BOOTBLOCK = 68,
                        RETAINMIN = 76, RETAINMAX = 77, RS_VOLCHAR = 86, BACKREV = 88,
                        MIN_CLASS = 89, MAX_CLASS = 90, EXPSIZE = 101;
}

// A VMS time (100-ns units since 17-Nov-1858) of a UTC calendar date.
std::uint64_t vmsTime(int year, int month, int day, int hour, int minute, int second,
                      int hundredths = 0);

// Image save of USERSET, second volume, compressed: the first worked example.
SavesetSpec usersImageSaveSummary();
// Encrypted VAX save: the second worked example.
SavesetSpec vaxEncryptedSaveSummary();
// A volume summary record describing a whole ODS-5 disk, every type once.
RecordSpec fullVolumeSummary();

// What the summary prints for the two worked examples, and the volume
// section of fullVolumeSummary().
extern const std::string kUsersImageSaveSummaryText;
extern const std::string kVaxEncryptedSaveSummaryText;
extern const std::string kFullVolumeSectionText;

struct Sample {
  std::string fileName;
  SavesetSpec spec;
};

// A plain save of a few files, whole, in blocks of 8,192 bytes and groups
// of 3: the sample of -l and --check. Its copy with one bit of file data
// flipped in block 3, which its group's redundancy block restores; and its
// copy cut short inside its last data block.
WholeSavesetSpec reportsSaveset();
// CHECK.BCK in blocks of 8,192 and groups of 3, the saveset the verdict
// and repair tables damage: data blocks 1 to 3, redundancy block 4, data
// blocks 5 and 6, redundancy block 7. A.TXT lies in block 1, B.DAT ends in
// block 3, C.LIS and D.TXT in block 6.
WholeSavesetSpec checkedSaveset();
ByteVector damagedReportsSaveset();
ByteVector cutReportsSaveset();

// The summaries of the shipped samples, each its first block alone: a
// plain save, an image save with its volume section, the second volume of
// a compressed image save of a volume set, an encrypted save.
std::vector<Sample> shippedSamples();

// The shipped samples as they are shipped: whole savesets with those
// summaries (the same records, volume number and flags), their files, both
// checksums of every block and a redundancy block after each group.
struct WholeSample {
  std::string fileName;
  WholeSavesetSpec spec;
};
std::vector<WholeSample> wholeSamples();

}  // namespace bckinfo::testing
