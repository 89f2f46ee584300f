/*
 * Prints the summary of a saveset from what the saveset module holds of the last one read, so the
 * reading must come before the call. Values come as optional byte strings of the backup summary,
 * and most lines are left out when their value is absent. Volume number and compression come from
 * the block header instead, and encryption from a query of its own.
 */
#include "report/saveset_summary.h"

#include "cli/print.h"
#include "report/summary_values.h"
#include "report/vms_time.h"
#include "saveset/backup_summary.h"
#include "saveset/reader.h"
#include "saveset/records.h"

namespace bckinfo::report {
namespace {

// Stands for a volume set name the record did not hold.
constexpr std::uint8_t kNoText[1] = {0};

struct OperatingSystemName {
  std::uint16_t code;
  const char* name;  // ends in a blank: the version follows on the same line
};

constexpr OperatingSystemName kOperatingSystemNames[] = {
    {0x0400, "OpenVMS VAX "},
    {0x0800, "OpenVMS Alpha "},
    {0x1000, "hp OpenVMS I64 "},
};

// An unlisted code is printed as a decimal number, 0x0200 as "(512) ". It ends in a blank like the
// names, because the version continues the line.
void printOperatingSystemName(std::uint16_t code) {
  for (const OperatingSystemName& os : kOperatingSystemNames) {
    if (os.code == code) {
      print<"%s">(os.name);
      return;
    }
  }
  print<"(%d) ">(code);
}

}  // namespace

void printSavesetSummary() {
  const saveset::BackupSummary& s = saveset::backupSummary();
  const saveset::BlockHeader& block = saveset::currentBlockHeader();
  const bool encrypted = saveset::savesetEncrypted();

  if (s.SSNAME) {
    printCountedText<"Save set:          %.*s">(*s.SSNAME);
    // A first volume gets no number, so only a continuation volume shows ", volume 2" or higher.
    if (block.VOLNUM > 1) {
      print<", volume %d">(block.VOLNUM);
    }
    print<"\n">();
  }
  if (s.USERNAME) {
    printCountedText<"Written by:        %.*s\n">(*s.USERNAME);
  }
  if (s.USERUIC) {
    // The high 16 bits are the group and the low 16 the member: 0x00010004 prints as
    // [000001,000004].
    printUic<"UIC:               [%06o,%06o]\n">(static_cast<std::uint32_t>(numberOf(*s.USERUIC)));
  }
  if (s.DATE) {
    print<"Date:              %s\n">(formatVmsTime(timeBytes(*s.DATE)));
  }
  if (s.COMMAND) {
    // With encryption on, asterisks replace the command, so its text does not reach the report.
    if (encrypted) {
      print<"Command:           ******\n">();
    } else {
      printCountedText<"Command:           %.*s\n">(*s.COMMAND);
    }
  }
  // This leaves the line open, and the SYSVER test below ends it in either branch. When both
  // values are absent an empty line remains, so the two steps must stay together and in this
  // order.
  if (s.OPSYS) {
    print<"Operating system:  ">();
    printOperatingSystemName(static_cast<std::uint16_t>(numberOf(*s.OPSYS)));
  }
  if (s.SYSVER) {
    printCountedText<"version %.*s\n">(*s.SYSVER);
  } else {
    print<"\n">();
  }
  if (s.BACKVER) {
    printCountedText<"BACKUP version:    %.*s\n">(*s.BACKVER);
  }
  if (s.SIR) {
    print<"CPU ID register:   %08x\n">(static_cast<unsigned>(numberOf(*s.SIR)));
  }
  if (s.NODENAME) {
    printCountedText<"Node name:         %.*s\n">(*s.NODENAME);
  }
  if (s.DRIVEID) {
    printCountedText<"Written on:        %.*s\n">(*s.DRIVEID);
  }
  if (s.BLOCKSIZE) {
    print<"Block size:        %d\n">(static_cast<std::int32_t>(numberOf(*s.BLOCKSIZE)));
  }
  if (s.XORSIZE) {
    print<"Group size:        %d\n">(static_cast<int>(numberOf(*s.XORSIZE)));
  }
  if (s.BUFFERS) {
    print<"Buffer count:      %d\n">(static_cast<int>(numberOf(*s.BUFFERS)));
  }
  // The presence of a volume count is what marks an image save. The set name is shown only from
  // two volumes on.
  if (s.NVOLS) {
    const int volumes = static_cast<int>(numberOf(*s.NVOLS));
    print<"\nImage save of volume set\n">();
    if (volumes > 1) {
      printCountedText<"Volume set name: %.*s\n">(s.VOLSETNAM.value_or(saveset::Bytes(kNoText, 0)));
    }
    print<"Number of volumes: %d\n">(volumes);
  }
  if (encrypted) {
    print<"Saveset Encrypted\n">();
  }
  if ((block.FLAGS & saveset::kBlockFlagCompressed) != 0) {
    print<"Saveset Compressed\n">();
  }
}

}  // namespace bckinfo::report
