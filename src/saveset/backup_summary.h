#pragma once

// The backup summary record, the first record of every saveset: who wrote
// the saveset, when, where and how.

#include <optional>

#include "saveset/bytes.h"
#include "saveset/input.h"

namespace bckinfo::saveset {

// A captured attribute: the bytes of its value inside the record buffer
// (SIZE bytes for a text, the type's width for a number), or nothing when
// the record did not hold it. An empty text is present, not absent. The
// bytes stay valid until the next record is read.
using CapturedValue = std::optional<Bytes>;

struct BackupSummary {
  CapturedValue SSNAME;      // text
  CapturedValue COMMAND;     // text
  CapturedValue USERNAME;    // text
  CapturedValue USERUIC;     // 32-bit UIC
  CapturedValue DATE;        // 64-bit VMS time
  CapturedValue OPSYS;       // 16-bit operating system code
  CapturedValue SYSVER;      // text
  CapturedValue NODENAME;    // text
  CapturedValue SIR;         // 32-bit CPU identification
  CapturedValue DRIVEID;     // text
  CapturedValue BACKVER;     // text
  CapturedValue BLOCKSIZE;   // 32-bit, signed
  CapturedValue XORSIZE;     // 16-bit
  CapturedValue BUFFERS;     // 16-bit
  CapturedValue VOLSETNAM;   // text
  CapturedValue NVOLS;       // 16-bit; present at all: an image save of a volume set
  CapturedValue BACKSIZE;    // 64-bit, signed
  CapturedValue BACKFILES;   // 32-bit, signed
};

// Reads the block header and the backup summary record. True when the file
// is a saveset whose first record is a backup summary record; its attributes
// are then in backupSummary() and savesetEncrypted(). Ends the run on a
// short read.
bool readBackupSummary(SavesetStream& stream);

void handleBackupSummaryAttribute(std::uint16_t type, std::uint16_t size, Bytes value);

const BackupSummary& backupSummary();

// True when the record held an encryption key (CRYPDATKEY or CRYPAESDATKEY).
bool savesetEncrypted();

}  // namespace bckinfo::saveset
