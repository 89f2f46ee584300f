/*
 * Turns one decoded saveset into the readable report on the console. writeTextReport drives it:
 * block header dump, backup record, summary, volume record and volume attributes, then at most one
 * closing message. Decoded values arrive as optionals, and the line helpers that take an optional
 * print nothing for an empty one, so a section shrinks to what the record held. Most labels are
 * padded to 19 characters, so that the values line up.
 */
#include "report/text_report.h"

#include <string>

#include "report/dump.h"
#include "report/faults.h"
#include "report/values.h"
#include "report/vms_time.h"

namespace bckinfo::report {
namespace {

using output::Line;
using output::Writer;

// A report label and up to three numbers.
constexpr std::size_t kLineRoom = 128;
using saveset::Bytes;

// Both branches end with a blank, so that "version ..." can follow on the same line: code 0x0400
// gives "OpenVMS VAX ", and a code without a name, say 5, gives "(5) ".
void printOperatingSystemName(Writer& out, std::uint16_t code) {
  if (std::optional<std::string_view> name = operatingSystemName(code)) {
    Line(out, kLineRoom).text(*name).character(' ');
  } else {
    Line(out, kLineRoom).character('(').unsignedNumber(code).text(") ");
  }
}

// The line of a UIC: "[group,member]", each as six octal digits.
void uicLine(Writer& out, std::string_view label, const std::optional<std::uint32_t>& uic) {
  if (uic) {
    Line(out, kLineRoom).text(label).text(formatUic(*uic).view()).character('\n');
  }
}

// Goes straight to the writer instead of through a Line, because the text's length comes from the
// saveset and kLineRoom does not bound it. A text that is present but empty still prints its
// label.
void textLine(Writer& out, std::string_view label, const std::optional<Bytes>& text) {
  if (text) {
    out.text(label);
    out.fileText(*text);
    out.character('\n');
  }
}

template <typename Number>
void numberLine(Writer& out, std::string_view label, const std::optional<Number>& value) {
  if (value) {
    Line(out, kLineRoom).text(label).unsignedNumber(*value).character('\n');
  }
}

// Takes a plain time, so the caller tests for presence first. A stored 0 is printed as 17-NOV-1858
// 00:00:00.00. The view points into a temporary that lives only to the end of the statement, so it
// must be used within it.
void dateLine(Writer& out, std::string_view label, std::uint64_t time) {
  Line(out, kLineRoom).text(label).text(formatVmsTime(time).view()).character('\n');
}

// A retention time of 0 means none was set.
void retentionLine(Writer& out, std::string_view label, const std::optional<std::uint64_t>& time) {
  if (time && *time != 0) {
    dateLine(out, label, *time);
  }
}


// VOLCHAR bits: read and write checking of the volume's data.
constexpr unsigned kReadCheck = 0x1;
constexpr unsigned kWriteCheck = 0x2;

// The word before "Read" or "Write": nothing when the bit is set, "No " when it is clear. A
// VOLCHAR of 1 thus reads "Read, No Write".
std::string_view checkWord(unsigned volchar, unsigned bit) { return (volchar & bit) != 0 ? "" : "No "; }

void protectionLine(Writer& out, std::string_view label, const std::optional<std::uint16_t>& mask,
                    std::string_view letters) {
  if (mask) {
    out.text(label);
    printProtection(out, *mask, letters);
    out.character('\n');
  }
}

}  // namespace

// The block header supplies only the volume number and the compression flag; everything else comes
// from the decoded backup record.
void printSavesetSummary(Writer& out, const saveset::BlockHeader& block, const saveset::BackupSummary& s) {
  if (s.SSNAME) {
    out.text("Save set:          ");
    out.fileText(*s.SSNAME);
    // The volume number is added from the second volume on; volume 1 shows the bare name.
    if (block.VOLNUM > 1) {
      Line(out, kLineRoom).text(", volume ").unsignedNumber(block.VOLNUM);
    }
    out.character('\n');
  }
  textLine(out, "Written by:        ", s.USERNAME);
  uicLine(out, "UIC:               ", s.USERUIC);
  if (s.DATE) {
    dateLine(out, "Date:              ", *s.DATE);
  }
  // The summary masks the command of an encrypted saveset. Without a command the other branch
  // runs, and textLine then prints nothing.
  if (s.COMMAND && s.encrypted) {
    out.text("Command:           ******\n");
  } else {
    textLine(out, "Command:           ", s.COMMAND);
  }
  // Leaves the line open: the version, or the bare newline of the else branch below, ends it.
  if (s.OPSYS) {
    out.text("Operating system:  ");
    printOperatingSystemName(out, *s.OPSYS);
  }
  if (s.SYSVER) {
    // Uses the short label because it continues the operating system line; textLine brings the
    // newline.
    textLine(out, "version ", s.SYSVER);
  } else {
    out.character('\n');
  }
  textLine(out, "BACKUP version:    ", s.BACKVER);
  if (s.SIR) {
    Line(out, kLineRoom).text("CPU ID register:   ").hex(*s.SIR, 8).character('\n');
  }
  textLine(out, "Node name:         ", s.NODENAME);
  textLine(out, "Written on:        ", s.DRIVEID);
  if (s.BLOCKSIZE) {
    Line(out, kLineRoom).text("Block size:        ").number(*s.BLOCKSIZE).character('\n');
  }
  numberLine(out, "Group size:        ", s.XORSIZE);
  numberLine(out, "Buffer count:      ", s.BUFFERS);
  // NVOLS marks an image save here: without it the whole volume set part is left out.
  if (s.NVOLS) {
    out.text("\nImage save of volume set\n");
    if (*s.NVOLS > 1) {
      // An image save of several volumes names its set, empty when the
      // record holds no name.
      out.text("Volume set name: ");
      out.fileText(s.VOLSETNAM.value_or(Bytes{}));
      out.character('\n');
    }
    numberLine(out, "Number of volumes: ", s.NVOLS);
  }
  if (s.encrypted) {
    out.text("Saveset Encrypted\n");
  }
  // Compression is read from a flag in the block header, while encryption was settled when the
  // summary was decoded.
  if ((block.FLAGS & saveset::kBlockFlagCompressed) != 0) {
    out.text("Saveset Compressed\n");
  }
}

// Writes the categories alone, without label or newline, which protectionLine adds around them.
void printProtection(Writer& out, std::uint16_t mask, std::string_view letters) {
  out.text(formatProtection(mask, letters).view());
}

void printVolumeAttributes(Writer& out, const saveset::VolumeSummary& v) {
  out.text("\nVolume attributes");
  if (v.RVN) {
    Line(out, kLineRoom).text("' for relative volume ").unsignedNumber(*v.RVN);
  }
  out.character('\n');
  // Only the high byte is the level shown: a VOLSTRUCT of 0x0201 prints 2.
  if (v.VOLSTRUCT) {
    Line(out, kLineRoom).text("Structure level:   ").unsignedNumber(*v.VOLSTRUCT >> 8u).character('\n');
  }
  textLine(out, "Label:             ", v.VOLNAME);
  textLine(out, "Owner:             ", v.OWNERNAME);
  uicLine(out, "Owner UIC:         ", v.VOLOWNER);
  if (v.VOLDATE) {
    dateLine(out, "Creation date:     ", *v.VOLDATE);
  }
  if (v.SERIALNUM) {
    Line(out, kLineRoom).text("Serial number:     ").octal(*v.SERIALNUM).character('\n');
  }
  numberLine(out, "Total blocks:      ", v.VOLSIZE);
  numberLine(out, "Access count:      ", v.LRU_LIM);
  numberLine(out, "Cluster size:      ", v.CLUSTER);
  numberLine(out, "Expansion limit:   ", v.EXPSIZE);
  if (v.VOLCHAR) {
    Line(out, kLineRoom)
        .text("Data check:        ")
        .text(checkWord(*v.VOLCHAR, kReadCheck))
        .text("Read, ")
        .text(checkWord(*v.VOLCHAR, kWriteCheck))
        .text("Write\n");
  }
  numberLine(out, "Extension size:    ", v.EXTEND);
  protectionLine(out, "File protection:   ", v.FILEPROT, kFileAccessLetters);
  numberLine(out, "Maximum files:     ", v.MAXFILES);
  protectionLine(out, "Volume protection: ", v.PROTECT, kVolumeAccessLetters);
  numberLine(out, "Windows:           ", v.WINDOW);
  // Unlike the creation date, a retention time of 0 gives no line at all.
  retentionLine(out, "Minimum retention: ", v.RETAINMIN);
  retentionLine(out, "Maximum retention: ", v.RETAINMAX);
}

namespace {

// A record's header dump, and what its data says before the report of it.
void writeRecord(Writer& out, const saveset::SummaryRecord& record, saveset::RecordKind kind, bool verbose) {
  if (verbose) {
    dumpRecordHeader(out, record.header);
  }
  // Attribute types that are not known bring out the attribute lines even without verbose; the
  // flag is passed on so that writeAttributeLines can tell the two cases apart.
  if (record.data && (verbose || record.unknownTypes > 0)) {
    writeAttributeLines(out, *record.data, kind, verbose);
  }
}

}  // namespace

void writeNoSavesetCheck(Writer& out) { out.text("Check:             no saveset, nothing verified\n"); }

// Each part is printed on its own condition, so a saveset with a fault still shows whatever was
// decoded from it before the message comes.
void writeTextReport(output::Console& console, std::string_view operand, const saveset::Saveset& s, bool verbose) {
  Writer& out = console.out();
  if (s.block && verbose) {
    dumpBlockHeader(out, *s.block);
  }
  if (s.backupRecord) {
    writeRecord(out, *s.backupRecord, saveset::RecordKind::BackupSummary, verbose);
  }
  // The block is dereferenced without a test of its own, so recognised() must hold only when a
  // block header is present.
  if (s.recognised()) {
    printSavesetSummary(out, *s.block, s.summary);
  }
  if (s.volumeRecord) {
    writeRecord(out, *s.volumeRecord, saveset::RecordKind::VolumeSummary, verbose);
    if (s.volumeRecord->data) {
      printVolumeAttributes(out, s.volume);
    }
  }
  // A fault takes precedence: a saveset that is both faulty and not recognised gets the fault's
  // message alone, as "label: text".
  if (s.fault) {
    std::string text(faultLabel(*s.fault));
    text.append(": ").append(faultText(*s.fault));
    console.message(operand, text);
  } else if (!s.recognised()) {
    console.message(operand, kNotRecognised);
  }
}

}  // namespace bckinfo::report
