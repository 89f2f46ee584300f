// The members of an archive as a reader takes them: the size each declares,
// and the rest of one that is not read passed over, not decompressed, on
// the way to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "archive_builder.h"
#include "container/archive.h"
#include "saveset/input.h"

namespace bckinfo::testing {
namespace {

using container::Archive;
using container::Kind;
using container::Member;

// A start, then a long rest, as a saveset and what follows it would be:
// bytes that do not compress, so that each decides what the data
// decompress to.
ByteVector startThenRest() {
  ByteVector bytes(std::size_t{4} << 20);
  std::uint32_t state = 1;
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  return bytes;
}

std::size_t find(const ByteVector& bytes, std::string_view what, std::size_t from) {
  const auto at = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end(), what.begin(), what.end());
  return static_cast<std::size_t>(at - bytes.begin());
}

// All of a member's data, and whether it ended in a fault.
struct Pulled {
  ByteVector bytes;
  bool fault = false;
};
Pulled pullAll(Archive& archive, std::size_t most = SIZE_MAX) {
  Pulled pulled;
  bytes::Pull& source = archive.data();
  std::uint8_t buffer[65536];
  while (pulled.bytes.size() < most) {
    int error = 0;
    const std::ptrdiff_t got = source.pull(buffer, std::min(sizeof buffer, most - pulled.bytes.size()), error);
    if (got <= 0) {
      pulled.fault = got < 0;
      break;
    }
    pulled.bytes.insert(pulled.bytes.end(), buffer, buffer + got);
  }
  return pulled;
}

TEST(ArchiveMembers, WhatIsNotReadOfAMemberIsPassedOverAndItsDeclaredSizeIsKnown) {
  ASSERT_FALSE(Archive::load()) << *Archive::load();
  const ByteVector first = startThenRest();
  const ByteVector second(3000, 'b');
  ByteVector zip = archiveOf(ArchiveForm::ZipDeflated, {{"A", first}, {"B", second}});
  // A byte changed halfway into A's compressed data: decompressed that far,
  // it fails (its CRC, if nothing else).
  const std::size_t dataAt = 30 + 1 + std::size_t{zip[28]} + (std::size_t{zip[29]} << 8);
  const std::size_t next = find(zip, {"PK\x03\x04", 4}, dataAt);
  ASSERT_LT(next, zip.size());
  zip[dataAt + (next - dataAt) / 2] ^= 0x55;
  for (const bool seekable : {true, false}) {
    SCOPED_TRACE(seekable ? "read at offsets" : "read in turn");
    {
      saveset::Input input;
      input.openMemory(saveset::Bytes(zip.data(), zip.size()), seekable);
      Archive archive(input.bytes(), Kind::Zip);
      ASSERT_TRUE(archive.next());
      const Pulled whole = pullAll(archive);
      EXPECT_TRUE(whole.fault);
      EXPECT_TRUE(archive.takeDataFault());
    }
    saveset::Input input;
    input.openMemory(saveset::Bytes(zip.data(), zip.size()), seekable);
    Archive archive(input.bytes(), Kind::Zip);
    const std::optional<Member> a = archive.next();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name, "A");
    saveset::Input member;
    member.openPull(archive.data());
    ASSERT_TRUE(member.bytesAt(0, 4096));
    EXPECT_EQ(std::memcmp(member.bytesAt(0, 4096)->data(), first.data(), 4096), 0);
    EXPECT_EQ(member.bytes().size(), first.size());
    member.close();
    const std::optional<Member> b = archive.next();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->name, "B");
    EXPECT_EQ(pullAll(archive).bytes, second);
    EXPECT_FALSE(archive.takeDataFault());
    EXPECT_FALSE(archive.next());
    EXPECT_FALSE(archive.fault());
  }
}

// A tar's members have their sizes; a compressed stream's one file has
// none that the stream declares.
TEST(ArchiveMembers, SizeIsWhatTheArchiveDeclares) {
  const ByteVector bytes(5000, 'x');
  struct Case {
    ByteVector archive;
    Kind kind;
    std::optional<std::uint64_t> size;
  };
  for (const Case& c : {Case{archiveOf(ArchiveForm::Tar, {{"X", bytes}}), Kind::Tar, bytes.size()},
                        Case{archiveOf(ArchiveForm::TarGzip, {{"X", bytes}}), Kind::Gzip, bytes.size()},
                        Case{compressedOf(Compression::Gzip, bytes), Kind::Gzip, std::nullopt}}) {
    saveset::Input input;
    input.openMemory(saveset::Bytes(c.archive.data(), c.archive.size()));
    Archive archive(input.bytes(), c.kind);
    ASSERT_TRUE(archive.next());
    EXPECT_EQ(archive.data().declaredSize(), c.size);
    EXPECT_EQ(pullAll(archive).bytes, bytes);
  }
}

}  // namespace
}  // namespace bckinfo::testing
