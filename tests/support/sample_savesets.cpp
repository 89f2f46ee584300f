#include "sample_savesets.h"

namespace bckinfo::testing {
namespace {

// Days from 1970-01-01 to a Gregorian date.
std::int64_t daysFromCivil(int year, int month, int day) {
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return std::int64_t{era} * 146097 + dayOfEra - 719468;
}

constexpr std::uint32_t kRealisticBlockSize = 32256;

}  // namespace

std::uint64_t vmsTime(int year, int month, int day, int hour, int minute, int second,
                      int hundredths) {
  const std::int64_t seconds =
      daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return static_cast<std::uint64_t>(seconds) * std::uint64_t{10000000} + std::uint64_t{35067168000000000} +
         static_cast<std::uint64_t>(hundredths) * std::uint64_t{100000};
}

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
  plain.fileSize = kRealisticBlockSize;
  samples.push_back({"projects.bck", plain});

  SavesetSpec image = usersImageSaveSummary();
  image.header.VOLNUM = 1;
  image.header.FLAGS = 0;
  image.records[0].items.erase(image.records[0].items.begin() + 14);  // VOLSETNAM
  image.records[0].items[14] = u16Item(backup::NVOLS, 1);
  image.records[0].items[0] = textItem(backup::SSNAME, "DISK.BCK");
  image.records[0].items[1] = textItem(backup::COMMAND, "BACKUP/IMAGE/VERIFY DKA100: MKA500:DISK.BCK/SAVE_SET");
  image.header.SSNAME = "DISK.BCK";
  image.records.push_back(fullVolumeSummary());
  image.fileSize = kRealisticBlockSize;
  samples.push_back({"disk-image.bck", image});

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

WholeSavesetSpec reportsSaveset() {
  WholeSavesetSpec spec{.name = "REPORTS.BCK", .blockSize = 8192, .groupSize = 3};
  FileSpec directory{.name = "[000000]REPORTS.DIR;1", .fid = {40, 1, 0}, .did = {4, 4, 0}, .usedBlocks = 1,
                     .organisationAndFormat = 0x01, .recordAttributes = 0x08, .recordSize = 512, .directory = true};
  directory.created = CalendarDate{2011, 9, 30, 9, 12, 44, 5};
  spec.files.push_back(directory);
  FileSpec summary{.name = "[REPORTS]SUMMARY.TXT;3", .fid = {41, 3, 0}, .did = {40, 1, 0}, .usedBlocks = 2,
                   .firstFreeByte = 316, .revisions = 3};
  summary.revised = CalendarDate{2011, 10, 2, 16, 5, 0, 0};
  spec.files.push_back(summary);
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
  built.bytes[2 * 8192 + 4000] ^= 0x10;
  return built.bytes;
}

}  // namespace bckinfo::testing
