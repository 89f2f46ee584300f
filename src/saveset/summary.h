#pragma once

// What the first records of a saveset say, as plain values: the backup
// summary record (who wrote the saveset, when, where and how) and, for an
// image save of a volume set, the volume summary record (the saved disk).
//
// Each field is named after its attribute and is empty when the record did
// not hold it; an empty text is present, not absent. Texts are views into
// the record's data, valid as long as the Decoder that read them is not
// used again.

#include <cstdint>
#include <optional>

#include "saveset/bytes.h"

namespace bckinfo::saveset {

struct BackupSummary {
  std::optional<Bytes> SSNAME;
  std::optional<Bytes> COMMAND;
  std::optional<Bytes> COMMENT;
  std::optional<Bytes> USERNAME;
  std::optional<std::uint32_t> USERUIC;
  std::optional<std::uint64_t> DATE;       // VMS time
  std::optional<std::uint16_t> OPSYS;      // operating system code
  std::optional<Bytes> SYSVER;
  std::optional<Bytes> NODENAME;
  std::optional<std::uint32_t> SIR;        // CPU identification
  std::optional<Bytes> DRIVEID;
  std::optional<Bytes> BACKVER;
  std::optional<std::int32_t> BLOCKSIZE;
  std::optional<std::uint16_t> XORSIZE;    // group size
  std::optional<std::uint16_t> BUFFERS;
  std::optional<Bytes> VOLSETNAM;
  std::optional<std::uint16_t> NVOLS;      // present at all: an image save of a volume set
  std::optional<std::int64_t> BACKSIZE;
  std::optional<std::int32_t> BACKFILES;
  bool encrypted = false;                  // the record held CRYPDATKEY or CRYPAESDATKEY
};

struct VolumeSummary {
  std::optional<std::uint16_t> VOLSTRUCT;  // structure level in the high byte
  std::optional<Bytes> VOLNAME;
  std::optional<Bytes> OWNERNAME;
  std::optional<Bytes> FORMAT;
  std::optional<std::uint16_t> RVN;        // relative volume number
  std::optional<std::uint32_t> VOLOWNER;   // UIC
  std::optional<std::uint16_t> PROTECT;
  std::optional<std::uint16_t> FILEPROT;
  std::optional<std::uint16_t> RECPROT;
  std::optional<std::uint16_t> VOLCHAR;
  std::optional<std::uint64_t> VOLDATE;    // VMS time
  std::optional<std::uint8_t> WINDOW;
  std::optional<std::uint8_t> LRU_LIM;
  std::optional<std::uint16_t> EXTEND;
  std::optional<std::uint16_t> CLUSTER;
  std::optional<std::uint16_t> RESFILES;
  std::optional<std::uint32_t> VOLSIZE;
  std::optional<std::uint64_t> TOTSIZE;
  std::optional<std::uint32_t> TOTFILES;
  std::optional<std::uint32_t> MAXFILES;
  std::optional<std::uint32_t> MAXFILNUM;
  std::optional<std::uint32_t> SERIALNUM;
  std::optional<std::uint32_t> INDEXLBN;
  std::optional<Bytes> BOOTBLOCK;
  std::optional<std::uint64_t> RETAINMIN;  // VMS time
  std::optional<std::uint64_t> RETAINMAX;  // VMS time
  std::optional<std::uint32_t> RS_VOLCHAR;
  std::optional<std::uint16_t> BACKREV;
  std::optional<Bytes> MIN_CLASS;
  std::optional<Bytes> MAX_CLASS;
  std::optional<std::uint32_t> EXPSIZE;
};

}  // namespace bckinfo::saveset
