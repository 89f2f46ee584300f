#pragma once

// The members of an archive or compressed stream, read through libarchive
// from a byte source: a file at offsets (so that a zip's members are
// reached through its central directory without reading what lies between
// them), a stream, bytes in memory or another archive's member. The
// archive is itself a layer: the member next() gave is pulled through
// data(), only as far as its reader asks, and never written anywhere; what
// is not asked for is skipped (by seeking where the source allows it).
// Plain values; nothing here writes or ends the process.
//
//   Archive archive(input.bytes(), kind);
//   while (std::optional<Member> member = archive.next()) {
//     memberInput.openPull(archive.data());  ...
//   }
//   if (archive.fault()) ...

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bytes/source.h"
#include "container/magic.h"

struct archive;  // libarchive's reader

namespace bckinfo::container {

struct Member {
  std::string name;  // as the archive stores it
  bool encrypted;    // its data, or its metadata, would need a passphrase
};

class Archive final : bytes::Pull {
 public:
  // Loads libarchive where it is not linked in, unless loaded already:
  // nothing, or why it cannot be (the loader's words, printable ASCII
  // only). A load that failed is tried again at the next call.
  static std::optional<std::string> load();

  // source is read from its start; it must stay open, and a stream's
  // start still held, while the archive is read.
  Archive(bytes::Source& source, Kind kind);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // The next member that is a regular file; nothing at the end of the
  // archive or when it cannot be read on (fault()).
  std::optional<Member> next();

  // The data of the member next() gave, pulled in order, with its size
  // when the archive declares it (not for a compressed stream's one file);
  // valid until the next call of next(), which passes over what was not
  // pulled without decompressing it where the format allows (a zip's
  // members have their compressed sizes) and without reading it where the
  // input can be read at offsets.
  bytes::Pull& data() { return *this; }

  // Why the walk ended early, in libarchive's words (printable ASCII
  // only; empty when it gave none); nothing when it reached the archive's
  // end.
  const std::optional<std::string>& fault() const { return fault_; }
  // Why the data of the current member stopped, should they have; taken
  // once.
  std::optional<std::string> takeDataFault();
  // Whether a fault so far was for want of memory.
  bool outOfMemory() const { return outOfMemory_; }

  // A compressed stream of one file, not an archive: its one member has no
  // name of its own.
  bool singleStream() const { return singleStream_; }
  // Whether the walk has given a member or reached the end: the bytes were
  // an archive of the kind they looked like.
  bool opened() const { return opened_; }

  struct Feed;

 private:
  std::ptrdiff_t pull(std::uint8_t* to, std::size_t count, int& error) override;
  std::optional<std::uint64_t> declaredSize() const override { return memberSize_; }
  void setFault(std::optional<std::string>& to);

  std::unique_ptr<Feed> feed_;
  ::archive* archive_ = nullptr;
  std::optional<std::string> fault_;
  std::optional<std::string> dataFault_;
  std::optional<std::uint64_t> memberSize_;
  bool outOfMemory_ = false;
  bool singleStream_ = false;
  bool opened_ = false;
  bool done_ = false;
};

}  // namespace bckinfo::container
