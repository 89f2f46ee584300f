#pragma once

// The files of a saveset, from the records of its blocks: each file record
// (its attribute items) and the file data records after it.
//
//   FileList files;
//   for each block: for each record: if (const FileEntry* done = files.take(record)) ...
//   if (const FileEntry* last = files.finish()) ...
//
// A file is handed on when the next file record begins, or at the end: so
// one file is held at a time, however many the saveset holds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "saveset/block_walk.h"
#include "saveset/bytes.h"
#include "saveset/records.h"

namespace bckinfo::saveset {

// File record attribute types.
namespace file_item {
constexpr std::uint16_t FILENAME = 0x2a, FID = 0x2c, BACKLINK = 0x2d, FILESIZE = 0x2e, UIC = 0x2f, FPRO = 0x30,
                        UCHAR = 0x33, RECATTR = 0x34, REVISION = 0x35, CREDATE = 0x36, REVDATE = 0x37,
                        EXPDATE = 0x38, BAKDATE = 0x39;
}

// File characteristics: a directory file.
constexpr std::uint32_t kDirectoryCharacteristic = 0x2000;
// Record FLAGS: a directory file's records.
constexpr std::uint32_t kDirectoryRecordFlag = 0x2;

// Organisations of the record attributes' first byte (its high four bits).
constexpr std::uint8_t kIndexedOrganisation = 2;

struct FileEntry {
  std::optional<Bytes> name;  // as stored; valid until the list's next step
  std::optional<FileIdentifier> fid;
  std::optional<FileIdentifier> did;
  std::uint32_t blocksUsed = 0;
  std::optional<std::uint32_t> blocksAllocated;
  std::optional<std::uint64_t> bytes;  // sequential files
  std::optional<std::uint32_t> owner;  // UIC
  std::optional<std::uint16_t> protection;
  std::optional<std::uint8_t> organisation;  // high four bits of the record attributes' first byte
  std::optional<std::uint8_t> recordFormat;  // low four bits
  std::optional<std::uint8_t> recordAttributes;
  std::optional<std::uint16_t> recordSize;
  std::optional<std::uint16_t> revisions;
  // 0 (none) left out.
  std::optional<std::uint64_t> created, revised, expires, backedUp;
  bool directory = false;
  std::uint32_t blocksStored = 0;   // blocks of data the saveset should hold
  std::uint32_t blocksPresent = 0;  // blocks of data it holds
  bool complete() const { return blocksPresent >= blocksStored; }
};

// The file entry of a file record's data (its structure level and items).
FileEntry decodeFileRecord(Bytes data, std::uint32_t recordFlags);

class FileList {
 public:
  // A block whose records follow: a header naming another current file
  // than the one held means the held one's data went with a lost block.
  void block(const WalkedBlock& block);
  // A record of a block that was read whole; returns the file before it
  // when record begins the next one.
  const FileEntry* take(const WalkedRecord& record);
  // The last file, when there is one.
  const FileEntry* finish();

  std::uint64_t files() const { return files_; }
  std::uint64_t blocks() const { return blocks_; }
  // The name of the last file handed on whole, when there is one.
  const std::optional<std::string>& lastWhole() const { return lastWhole_; }

 private:
  const FileEntry* handOn();

  bool holding_ = false;
  std::uint64_t nextBlock_ = 1;  // of the held file's data: the next chunk's ADDRESS at the least
  bool dataLost_ = false;        // the rest of the held file's data are another file's
  FileEntry current_;
  std::string currentName_;
  FileEntry out_;
  std::string outName_;
  std::uint64_t files_ = 0;
  std::uint64_t blocks_ = 0;
  std::optional<std::string> lastWhole_;
};

}  // namespace bckinfo::saveset
