/*
 * Builds the fixed savesets the tests work on, and the text expected for some of them. The summary
 * functions describe a block header and its summary records; shippedSamples takes these, edits
 * some items by position and pads the result to one block. wholeSamples pairs those summaries by
 * index with the file lists built near the end and joins them through wholeOf. The reports and
 * check savesets stand apart, and the damaged and cut copies are made by changing the built bytes
 * of the reports one.
 */
#include "sample_savesets.h"

namespace bckinfo::testing {
namespace {

// Days from 1970-01-01 to a Gregorian date.
std::int64_t daysFromCivil(int year, int month, int day) {
  // The year is counted from March, so that a leap day comes last and needs no case of its own.
  // January and February belong to the year before: 1970-01-01 gives y = 1969.
  const int y = year - (month <= 2 ? 1 : 0);
  // An era is 400 years, or 146097 days. Subtracting 399 from a negative year makes the truncating
  // division round down, which keeps yearOfEra within 0 to 399.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  // (153 * m + 2) / 5 is the number of days before month m, with March as 0: January is 10, and
  // 1532 / 5 = 306.
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 719468 is 1970-01-01 counted from 0000-03-01. That date has era 4 and dayOfEra 135080, and
  // 584388 + 135080 - 719468 = 0.
  return std::int64_t{era} * 146097 + dayOfEra - 719468;
}

// 63 * 512 bytes, the same number as in the BLOCKSIZE items of the samples padded to it; the two
// must agree for such a sample to be exactly one block.
constexpr std::uint32_t kRealisticBlockSize = 32256;

}  // namespace

std::uint64_t vmsTime(int year, int month, int day, int hour, int minute, int second,
                      int hundredths) {
  const std::int64_t seconds =
      daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  // 35067168000000000 is 40587 days, from 17-Nov-1858 to 1970-01-01, in units of 100 ns. A date
  // before 1970 has negative seconds: the unsigned cast wraps and the addition wraps back, so
  // dates from 1858 on come out right.
  return static_cast<std::uint64_t>(seconds) * std::uint64_t{10000000} + std::uint64_t{35067168000000000} +
         static_cast<std::uint64_t>(hundredths) * std::uint64_t{100000};
}

// shippedSamples edits this record by position, so SSNAME and COMMAND must stay items 0 and 1,
// VOLSETNAM 14 and NVOLS 15. A changed value may also need its line in kUsersImageSaveSummaryText
// changed.
SavesetSpec usersImageSaveSummary() {
  SavesetSpec spec;
  spec.header.VOLNUM = 2;
  spec.header.FLAGS = 0x00000002;
  spec.header.SSNAME = "USERS.BCK";
  spec.header.OPSYS = 0x0800;
  spec.records.push_back(RecordSpec{
      .items = {
          textItem(backup::SSNAME, "USERS.BCK"),
          textItem(backup::COMMAND, "BACKUP/IMAGE DKA100: MKA500:USERS.BCK/SAVE_SET"),
          textItem(backup::USERNAME, "SYSTEM"),
          u32Item(backup::USERUIC, 0x00010004),
          u64Item(backup::DATE, 45966187256700000ULL),
          u16Item(backup::OPSYS, 2048),
          textItem(backup::SYSVER, "V7.3-2"),
          textItem(backup::NODENAME, "ALPHA1"),
          u32Item(backup::SIR, 0x0A000006),
          textItem(backup::DRIVEID, "_MKA500:"),
          textItem(backup::BACKVER, "V7.3-2"),
          u32Item(backup::BLOCKSIZE, 32256),
          u16Item(backup::XORSIZE, 10),
          u16Item(backup::BUFFERS, 3),
          textItem(backup::VOLSETNAM, "USERSET"),
          u16Item(backup::NVOLS, 2),
          u64Item(backup::BACKSIZE, 1849347),
          u32Item(backup::BACKFILES, 5172),
      }});
  return spec;
}

// There is no SYSVER item, so the operating system line of the expected text stops after the
// system's name and a space. Without SIR and DRIVEID, the lines for the CPU ID and the drive are
// absent. COMMAND is present, yet the text expects it as asterisks.
SavesetSpec vaxEncryptedSaveSummary() {
  SavesetSpec spec;
  spec.header.BLOCKSIZE = 8192;
  spec.header.SSNAME = "DATA.BCK";
  spec.header.OPSYS = 0x0400;
  spec.records.push_back(RecordSpec{
      .items = {
          textItem(backup::SSNAME, "DATA.BCK"),
          textItem(backup::COMMAND, "BACKUP/ENCRYPT=(NAME=PAYROLL) [DATA...] MUA0:DATA.BCK/SAVE"),
          textItem(backup::USERNAME, "OPERATOR"),
          u32Item(backup::USERUIC, 0x00800001),
          u64Item(backup::DATE, 44269923000000000ULL),
          u16Item(backup::OPSYS, 1024),
          textItem(backup::BACKVER, "V6.2"),
          textItem(backup::NODENAME, "VAXA"),
          u32Item(backup::BLOCKSIZE, 8192),
          u16Item(backup::XORSIZE, 10),
          u16Item(backup::BUFFERS, 3),
          bytesItem(backup::CRYPDATKEY, {0x3c, 0x91, 0x0e, 0xa7, 0x55, 0x12, 0xd0, 0x6b}),
      }});
  return spec;
}

// shippedSamples replaces items 1 and 4, so VOLNAME and RVN must keep their places. VOLSTRUCT has
// the structure level in its high byte, 5 here. In FILEPROT a set bit denies access, four bits to
// a class from System upwards: in 0xFA00, F leaves World nothing and A (binary 1010) takes write
// and delete from Group.
RecordSpec fullVolumeSummary() {
  return RecordSpec{
      .RTYPE = 2,
      .items = {
          u16Item(volume::VOLSTRUCT, 0x0501),
          textItem(volume::VOLNAME, "USERS"),
          textItem(volume::OWNERNAME, "SYSTEM"),
          textItem(volume::FORMAT, "DECFILE11B"),
          u16Item(volume::RVN, 1),
          u32Item(volume::VOLOWNER, 0x00010004),
          u16Item(volume::PROTECT, 0x0000),
          u16Item(volume::FILEPROT, 0xFA00),
          u16Item(volume::RECPROT, 0x0000),
          u16Item(volume::VOLCHAR, 0x0001),
          u64Item(volume::VOLDATE, vmsTime(2001, 3, 14, 9, 26, 53, 58)),
          u8Item(volume::WINDOW, 7),
          u8Item(volume::LRU_LIM, 3),
          u16Item(volume::EXTEND, 5),
          u16Item(volume::CLUSTER, 3),
          u16Item(volume::RESFILES, 5),
          u32Item(volume::VOLSIZE, 4110480),
          u64Item(volume::TOTSIZE, 2761404),
          u32Item(volume::TOTFILES, 5172),
          u32Item(volume::MAXFILES, 513900),
          u32Item(volume::MAXFILNUM, 5480),
          u32Item(volume::SERIALNUM, 0x1d3f),
          u32Item(volume::INDEXLBN, 2055240),
          bytesItem(volume::BOOTBLOCK, {0x00, 0x00, 0x00, 0x00}),
          u64Item(volume::RETAINMIN, 0),
          u64Item(volume::RETAINMAX, vmsTime(2001, 4, 13, 9, 26, 53)),
          u32Item(volume::RS_VOLCHAR, 0),
          u16Item(volume::BACKREV, 3),
          bytesItem(volume::MIN_CLASS, ByteVector(20, 0)),
          bytesItem(volume::MAX_CLASS, ByteVector(20, 0xff)),
          u32Item(volume::EXPSIZE, 8221000),
          endItem(),
      },
      .padding = 12,
  };
}

// The lines do not follow the order of the record's items: NODENAME comes before SIR there and
// after it here. BACKSIZE and BACKFILES have no line. The halves of a UIC are printed in octal, as
// the VAX text shows: 0x00800001 becomes [000200,000001].
const std::string kUsersImageSaveSummaryText =
    "Save set:          USERS.BCK, volume 2\n"
    "Written by:        SYSTEM\n"
    "UIC:               [000001,000004]\n"
    "Date:              15-JUL-2004 14:32:05.67\n"
    "Command:           BACKUP/IMAGE DKA100: MKA500:USERS.BCK/SAVE_SET\n"
    "Operating system:  OpenVMS Alpha version V7.3-2\n"
    "BACKUP version:    V7.3-2\n"
    "CPU ID register:   0a000006\n"
    "Node name:         ALPHA1\n"
    "Written on:        _MKA500:\n"
    "Block size:        32256\n"
    "Group size:        10\n"
    "Buffer count:      3\n"
    "\n"
    "Image save of volume set\n"
    "Volume set name: USERSET\n"
    "Number of volumes: 2\n"
    "Saveset Compressed\n";

// The sixth line ends with one space.
const std::string kVaxEncryptedSaveSummaryText =
    "Save set:          DATA.BCK\n"
    "Written by:        OPERATOR\n"
    "UIC:               [000200,000001]\n"
    "Date:              01-MAR-1999 08:05:00.00\n"
    "Command:           ******\n"
    "Operating system:  OpenVMS VAX \n"
    "BACKUP version:    V6.2\n"
    "Node name:         VAXA\n"
    "Block size:        8192\n"
    "Group size:        10\n"
    "Buffer count:      3\n"
    "Saveset Encrypted\n";

// Matches fullVolumeSummary as built, not the copy that shippedSamples relabels for the second
// disk. The serial number is octal, 0x1d3f printing as 16477. TOTSIZE, INDEXLBN and the zero
// RETAINMIN are among the items without a line.
const std::string kFullVolumeSectionText =
    "\n"
    "Volume attributes' for relative volume 1\n"
    "Structure level:   5\n"
    "Label:             USERS\n"
    "Owner:             SYSTEM\n"
    "Owner UIC:         [000001,000004]\n"
    "Creation date:     14-MAR-2001 09:26:53.58\n"
    "Serial number:     16477\n"
    "Total blocks:      4110480\n"
    "Access count:      3\n"
    "Cluster size:      3\n"
    "Expansion limit:   8221000\n"
    "Data check:        Read, No Write\n"
    "Extension size:    5\n"
    "File protection:   System:RWED, Owner:RWED, Group:RE, World:\n"
    "Maximum files:     513900\n"
    "Volume protection: System:RWCD, Owner:RWCD, Group:RWCD, World:RWCD\n"
    "Windows:           7\n"
    "Maximum retention: 13-APR-2001 09:26:53.00\n";

std::vector<Sample> shippedSamples() {
  std::vector<Sample> samples;

  SavesetSpec plain;
  plain.header.SSNAME = "PROJECTS.BCK";
  plain.header.OPSYS = 0x1000;
  // These fields repeat the entry of README.TXT in projectsFiles: identifier 5133,2, directory
  // 4718,1 and 12 blocks. wholeOf does not pass them on, so they count for the one-block form
  // alone.
  plain.header.FILENAME = "DKA0:[PROJECTS]README.TXT;3";
  plain.header.FID = {.number = 5133, .sequence = 2, .volume = 0};
  plain.header.DID = {.number = 4718, .sequence = 1, .volume = 0};
  plain.header.RTYPE = 2;
  plain.header.RATTRIB = 2;
  plain.header.RSIZE = 0;
  plain.header.MAXREC = 255;
  plain.header.FILESIZE = 12;
  plain.records.push_back(RecordSpec{
      .items = {
          textItem(backup::SSNAME, "PROJECTS.BCK"),
          textItem(backup::COMMAND, "BACKUP DKA0:[PROJECTS...]*.*;* MKB600:PROJECTS.BCK/SAVE_SET/LOG"),
          textItem(backup::COMMENT, "weekly"),
          textItem(backup::USERNAME, "JONES"),
          u32Item(backup::USERUIC, 0x01010023),
          u64Item(backup::DATE, vmsTime(2011, 10, 3, 18, 42, 7, 31)),
          u16Item(backup::OPSYS, 4096),
          textItem(backup::SYSVER, "V8.4"),
          textItem(backup::NODENAME, "ITAN01"),
          u32Item(backup::SIR, 0x1f000420),
          textItem(backup::DRIVEID, "_ITAN01$MKB600:"),
          textItem(backup::BACKVER, "V8.4"),
          u32Item(backup::BLOCKSIZE, 32256),
          u16Item(backup::XORSIZE, 10),
          u16Item(backup::BUFFERS, 3),
          u64Item(backup::BACKSIZE, 183265),
          u32Item(backup::BACKFILES, 422),
          endItem(),
      },
      .padding = 20,
  });
  // saveset() appends zeros up to this size, which makes a full block of the header and its
  // record.
  plain.fileSize = kRealisticBlockSize;
  samples.push_back({"projects.bck", plain});

  SavesetSpec image = usersImageSaveSummary();
  image.header.VOLNUM = 1;
  image.header.FLAGS = 0;
  // Erasing VOLSETNAM moves NVOLS from position 15 to 14, where the next line replaces it. In the
  // other order the new item would overwrite VOLSETNAM and then be erased, leaving the old NVOLS
  // of 2.
  image.records[0].items.erase(image.records[0].items.begin() + 14);  // VOLSETNAM
  image.records[0].items[14] = u16Item(backup::NVOLS, 1);
  image.records[0].items[0] = textItem(backup::SSNAME, "DISK.BCK");
  image.records[0].items[1] = textItem(backup::COMMAND, "BACKUP/IMAGE/VERIFY DKA100: MKA500:DISK.BCK/SAVE_SET");
  // The name is held in the header and in item 0, and both must change together; wholeOf takes the
  // header's.
  image.header.SSNAME = "DISK.BCK";
  image.records.push_back(fullVolumeSummary());
  image.fileSize = kRealisticBlockSize;
  samples.push_back({"disk-image.bck", image});

  // Keeps volume number 2 from the worked example, so the volume record below is changed to RVN 2
  // to agree with it.
  SavesetSpec users = usersImageSaveSummary();
  RecordSpec secondDisk = fullVolumeSummary();
  secondDisk.items[1] = textItem(volume::VOLNAME, "USERS2");
  secondDisk.items[4] = u16Item(volume::RVN, 2);
  users.records.push_back(secondDisk);
  users.fileSize = kRealisticBlockSize;
  samples.push_back({"users-vol2.bck", users});

  SavesetSpec vax = vaxEncryptedSaveSummary();
  vax.fileSize = 8192;
  samples.push_back({"data-encrypted.bck", vax});

  return samples;
}

WholeSavesetSpec checkedSaveset() {
  // The sizes and order of the files decide which blocks they fall in, and tests that damage a
  // given block rely on that. B.DAT's 40 blocks are 20480 bytes, more than two 8192-byte blocks
  // can hold, so it spreads over at least three.
  WholeSavesetSpec spec{.name = "CHECK.BCK", .blockSize = 8192, .groupSize = 3};
  spec.files = {{.name = "[T]A.TXT;1", .usedBlocks = 3, .firstFreeByte = 10},
                {.name = "[T]B.DAT;1", .fid = {2, 1, 0}, .usedBlocks = 40},
                {.name = "[T]C.LIS;2", .fid = {3, 1, 0}, .usedBlocks = 20},
                {.name = "[T]D.TXT;1", .fid = {4, 1, 0}, .usedBlocks = 1}};
  return spec;
}

WholeSavesetSpec reportsSaveset() {
  WholeSavesetSpec spec{.name = "REPORTS.BCK", .blockSize = 8192, .groupSize = 3};
  // The identifier {40, 1, 0} is the did of the files that follow, which ties them to this
  // directory; its own did {4, 4, 0} is the top directory, as in reservedFiles.
  FileSpec directory{.name = "[000000]REPORTS.DIR;1", .fid = {40, 1, 0}, .did = {4, 4, 0}, .usedBlocks = 1,
                     .organisationAndFormat = 0x01, .recordAttributes = 0x08, .recordSize = 512, .directory = true};
  directory.created = CalendarDate{2011, 9, 30, 9, 12, 44, 5};
  spec.files.push_back(directory);
  FileSpec summary{.name = "[REPORTS]SUMMARY.TXT;3", .fid = {41, 3, 0}, .did = {40, 1, 0}, .usedBlocks = 2,
                   .firstFreeByte = 316, .revisions = 3};
  summary.revised = CalendarDate{2011, 10, 2, 16, 5, 0, 0};
  spec.files.push_back(summary);
  // Allocated and used blocks differ here, 39 against 37, so a listing that confuses them can be
  // noticed.
  FileSpec q3{.name = "[REPORTS]Q3-FIGURES.DAT;1", .fid = {42, 1, 0}, .did = {40, 1, 0}, .usedBlocks = 37,
              .allocated = 39, .organisationAndFormat = 0x01, .recordAttributes = 0x00, .recordSize = 128};
  q3.created = CalendarDate{2011, 10, 1, 11, 30, 2, 50};
  spec.files.push_back(q3);
  FileSpec log{.name = "[REPORTS]BUILD.LOG;12", .fid = {43, 12, 0}, .did = {40, 1, 0}, .usedBlocks = 5,
               .firstFreeByte = 84, .protection = 0xFF00};
  log.created = CalendarDate{2011, 10, 3, 18, 40, 51, 77};
  log.expires = CalendarDate{2012, 10, 3, 0, 0, 0, 0};
  spec.files.push_back(log);
  return spec;
}

ByteVector damagedReportsSaveset() {
  WholeSaveset built = wholeSaveset(reportsSaveset());
  // Offset 20384 is byte 4000 of the third block. The exclusive-or flips a single bit and leaves
  // the length as it was.
  built.bytes[2 * 8192 + 4000] ^= 0x10;
  return built.bytes;
}

ByteVector cutReportsSaveset() {
  WholeSaveset built = wholeSaveset(reportsSaveset());
  // Keeps 37768 bytes: the first group with its redundancy block, which is four blocks, and 5000
  // bytes of the fifth. If the saveset were ever shorter than this, resize would pad it with zeros
  // instead of cutting it.
  built.bytes.resize(4 * 8192 + 5000);
  return built.bytes;
}

namespace {

// A file of the samples: its name, identifier, directory, blocks and dates.
FileSpec sampleFile(std::string name, FileId fid, FileId did, std::uint32_t blocks, CalendarDate created,
                    std::uint32_t owner) {
  FileSpec f{.name = std::move(name), .fid = fid, .did = did, .usedBlocks = blocks, .owner = owner};
  // The fill of the last block follows from the size alone, so the samples are the same on every
  // run: 12 blocks give 444, and 22 give 814 % 512 = 302.
  f.firstFreeByte = blocks == 0 ? 0 : static_cast<std::uint16_t>((blocks * 37) % 512);
  f.created = created;
  return f;
}

// Fixed-length 512-byte records: object files, images, the volume's own.
FileSpec fixedFile(std::string name, FileId fid, FileId did, std::uint32_t blocks, CalendarDate created,
                   std::uint32_t owner) {
  FileSpec f = sampleFile(std::move(name), fid, did, blocks, created, owner);
  // Replaces the value sampleFile derived, because whole 512-byte records end on a block boundary.
  // A caller that changes recordSize later keeps this true with a divisor of 512, as dataFiles
  // does with 128.
  f.firstFreeByte = 0;
  f.organisationAndFormat = 0x01;  // sequential, fixed length
  f.recordAttributes = 0x00;
  f.recordSize = 512;
  return f;
}

// A directory file: fixed-length records, not spanned.
FileSpec directoryFile(std::string name, FileId fid, FileId did, std::uint32_t blocks, CalendarDate created,
                       std::uint32_t owner) {
  FileSpec f = fixedFile(std::move(name), fid, did, blocks, created, owner);
  f.recordAttributes = 0x08;  // non-spanned
  f.directory = true;
  return f;
}

// The saveset a sample's summary begins, whole with files.
WholeSavesetSpec wholeOf(const SavesetSpec& summary, std::vector<FileSpec> files) {
  // Takes five header fields and the records; the summary's other header fields and its fileSize
  // are dropped. The group size of 10 repeats the XORSIZE item of the summaries and must agree
  // with it.
  return {.name = summary.header.SSNAME,
          .blockSize = summary.header.BLOCKSIZE,
          .groupSize = 10,
          .opsys = summary.header.OPSYS,
          .files = std::move(files),
          .summaryRecords = summary.records,
          .volumeNumber = summary.header.VOLNUM,
          .flags = summary.header.FLAGS};
}

// The same values as the USERUIC items of the summaries, with the group in the high 16 bits and
// the member in the low 16.
constexpr std::uint32_t kJones = 0x01010023, kSystem = 0x00010004, kOperator = 0x00800001;

std::vector<FileSpec> projectsFiles() {
  // projects is the parent of the first files but has no entry of its own in the list.
  const FileId projects{4718, 1, 0}, build{4720, 1, 0};
  std::vector<FileSpec> files = {
      directoryFile("[PROJECTS]BUILD.DIR;1", build, projects, 1, {2009, 2, 17, 10, 4, 51, 12}, kJones),
      sampleFile("[PROJECTS]PLAN.TXT;7", {5130, 7, 0}, projects, 5, {2011, 9, 28, 16, 20, 3, 44}, kJones),
      sampleFile("[PROJECTS]README.TXT;3", {5133, 2, 0}, projects, 12, {2011, 9, 12, 9, 15, 40, 2}, kJones),
      sampleFile("[PROJECTS.BUILD]BUILD.LOG;31", {5201, 31, 0}, build, 22, {2011, 10, 3, 18, 30, 12, 90}, kJones),
      sampleFile("[PROJECTS.BUILD]DCPS$EXECUTION_QUEUE.COM;1", {5188, 1, 0}, build, 3, {2010, 5, 6, 14, 2, 33, 0},
                 kJones),
      fixedFile("[PROJECTS.BUILD]MAIN.EXE;2", {5210, 2, 0}, build, 96, {2011, 10, 3, 18, 29, 58, 15}, kJones),
      fixedFile("[PROJECTS.BUILD]MAIN.OBJ;2", {5209, 2, 0}, build, 48, {2011, 10, 3, 18, 29, 41, 70}, kJones),
      sampleFile("[PROJECTS.BUILD]MAKE.COM;12", {5190, 12, 0}, build, 4, {2011, 8, 30, 11, 47, 5, 61}, kJones),
  };
  // Position 2 is README.TXT; a file inserted before it would receive the revision instead.
  files[2].revised = CalendarDate{2011, 10, 1, 8, 2, 19, 0};
  files[2].revisions = 3;
  return files;
}

// The reserved files of an ODS-2 or ODS-5 volume, made when it was
// initialised, on relative volume rvn.
std::vector<FileSpec> reservedFiles(std::uint8_t rvn, std::uint32_t indexBlocks) {
  // The same instant as VOLDATE in fullVolumeSummary. The identifiers use numbers 1 to 9, with the
  // sequence equal to the number, while the list is in order of name. The top directory is its own
  // parent.
  const CalendarDate initialised{2001, 3, 14, 9, 26, 53, 58};
  const FileId mfd{4, 4, rvn};
  return {
      directoryFile("[000000]000000.DIR;1", mfd, mfd, 3, initialised, kSystem),
      fixedFile("[000000]BACKUP.SYS;1", {8, 8, rvn}, mfd, 0, initialised, kSystem),
      fixedFile("[000000]BADBLK.SYS;1", {3, 3, rvn}, mfd, 0, initialised, kSystem),
      fixedFile("[000000]BADLOG.SYS;1", {9, 9, rvn}, mfd, 0, initialised, kSystem),
      fixedFile("[000000]BITMAP.SYS;1", {2, 2, rvn}, mfd, 4, initialised, kSystem),
      fixedFile("[000000]CONTIN.SYS;1", {7, 7, rvn}, mfd, 0, initialised, kSystem),
      fixedFile("[000000]CORIMG.SYS;1", {5, 5, rvn}, mfd, 0, initialised, kSystem),
      fixedFile("[000000]INDEXF.SYS;1", {1, 1, rvn}, mfd, indexBlocks, initialised, kSystem),
      fixedFile("[000000]VOLSET.SYS;1", {6, 6, rvn}, mfd, 0, initialised, kSystem),
  };
}

std::vector<FileSpec> diskFiles() {
  std::vector<FileSpec> files = reservedFiles(0, 60);
  const FileId mfd{4, 4, 0}, users{16, 1, 0}, smith{17, 1, 0};
  files.push_back(directoryFile("[000000]USERS.DIR;1", users, mfd, 1, {2001, 3, 14, 10, 2, 7, 11}, kSystem));
  files.push_back(directoryFile("[USERS]SMITH.DIR;1", smith, users, 1, {2001, 3, 20, 15, 44, 0, 9}, 0x01010024));
  files.push_back(sampleFile("[USERS.SMITH]LOGIN.COM;4", {31, 4, 0}, smith, 2, {2003, 11, 4, 9, 0, 12, 40}, 0x01010024));
  // Begins as a fixed-length file and keeps that record size and firstFreeByte; the lines below
  // change its format and allocation.
  FileSpec mail = fixedFile("[USERS.SMITH]MAIL.MAI;1", {32, 1, 0}, smith, 30, {2001, 3, 20, 15, 51, 33, 2}, 0x01010024);
  mail.organisationAndFormat = 0x22;  // indexed, variable length
  mail.allocated = 30;
  files.push_back(mail);
  files.push_back(sampleFile("[USERS.SMITH]NOTES.TXT;2", {35, 2, 0}, smith, 3, {2004, 7, 12, 17, 5, 48, 77}, 0x01010024));
  return files;
}

std::vector<FileSpec> usersVolume2Files() {
  // The identifiers carry volume 2, matching the RVN of this sample's volume record. ARCHIVE.DIR
  // is {16, 1, 2} and USERS.DIR in diskFiles is {16, 1, 0}, so the volume is needed to tell them
  // apart.
  std::vector<FileSpec> files = reservedFiles(2, 24);
  const FileId mfd{4, 4, 2}, archive{16, 1, 2};
  files.push_back(directoryFile("[000000]ARCHIVE.DIR;1", archive, mfd, 1, {2001, 4, 2, 8, 30, 0, 0}, kSystem));
  files.push_back(fixedFile("[ARCHIVE]2003-Q4.ZIP;1", {40, 1, 2}, archive, 150, {2004, 1, 5, 7, 12, 9, 30}, kSystem));
  files.push_back(sampleFile("[ARCHIVE]README.TXT;2", {41, 2, 2}, archive, 2, {2004, 1, 5, 7, 14, 51, 4}, kSystem));
  return files;
}

std::vector<FileSpec> dataFiles() {
  const FileId data{512, 1, 0}, old{530, 1, 0};
  std::vector<FileSpec> files = {
      directoryFile("[DATA]ARCHIVE.DIR;1", old, data, 1, {1997, 1, 2, 9, 0, 0, 0}, kOperator),
      fixedFile("[DATA]EMPLOYEES.DAT;3", {520, 3, 0}, data, 12, {1999, 2, 26, 17, 40, 2, 15}, kOperator),
      fixedFile("[DATA]PAYROLL.DAT;7", {521, 7, 0}, data, 40, {1999, 2, 28, 23, 58, 44, 60}, kOperator),
      sampleFile("[DATA]RATES.TXT;2", {522, 2, 0}, data, 2, {1998, 12, 15, 10, 22, 5, 0}, kOperator),
      fixedFile("[DATA.ARCHIVE]1998.DAT;1", {531, 1, 0}, old, 20, {1999, 1, 4, 8, 0, 30, 0}, kOperator),
  };
  // Positions 1 and 2 are EMPLOYEES.DAT and PAYROLL.DAT, so these edits depend on the order of the
  // list.
  files[1].recordSize = 128;
  files[2].organisationAndFormat = 0x22;  // indexed, variable length
  files[2].allocated = 40;
  return files;
}

}  // namespace

std::vector<WholeSample> wholeSamples() {
  const std::vector<Sample> summaries = shippedSamples();
  // Must have the order and length of shippedSamples, because the loop indexes it by the summary's
  // position: a sample added there needs its file list here at the same place.
  const std::vector<FileSpec> files[] = {projectsFiles(), diskFiles(), usersVolume2Files(), dataFiles()};
  std::vector<WholeSample> whole;
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    whole.push_back({summaries[i].fileName, wholeOf(summaries[i].spec, files[i])});
  }
  return whole;
}

}  // namespace bckinfo::testing
