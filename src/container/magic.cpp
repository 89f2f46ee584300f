#include "container/magic.h"

#include <cstring>
#include <optional>

namespace bckinfo::container {
namespace {

using saveset::Bytes;

struct Signature {
  Kind kind;
  std::size_t offset;
  std::string_view bytes;
  bool certain;  // long enough that other bytes hardly ever begin so
};

// One row a form; the first that matches names it.
constexpr Signature kSignatures[] = {
    {Kind::Zip, 0, {"PK\x03\x04", 4}, true},
    {Kind::Gzip, 0, {"\x1f\x8b\x08", 3}, true},
    // A bzip2 stream's first block follows its block size's digit.
    {Kind::Bzip2, 0, {"BZh11AY&SY", 10}, true},
    {Kind::Bzip2, 0, {"BZh21AY&SY", 10}, true},
    {Kind::Bzip2, 0, {"BZh31AY&SY", 10}, true},
    {Kind::Bzip2, 0, {"BZh41AY&SY", 10}, true},
    {Kind::Bzip2, 0, {"BZh51AY&SY", 10}, true},
    {Kind::Bzip2, 0, {"BZh61AY&SY", 10}, true},
    {Kind::Bzip2, 0, {"BZh71AY&SY", 10}, true},
    {Kind::Bzip2, 0, {"BZh81AY&SY", 10}, true},
    {Kind::Bzip2, 0, {"BZh91AY&SY", 10}, true},
    {Kind::Bzip2, 0, {"BZh", 3}, false},
    {Kind::Xz, 0, {"\xfd" "7zXZ\x00", 6}, true},
    {Kind::Zstd, 0, {"\x28\xb5\x2f\xfd", 4}, true},
    {Kind::Cpio, 0, {"070707", 6}, true},
    {Kind::Cpio, 0, {"070701", 6}, true},
    {Kind::Cpio, 0, {"070702", 6}, true},
    {Kind::Cpio, 0, {"\xc7\x71", 2}, false},  // binary, little-endian
    {Kind::Cpio, 0, {"\x71\xc7", 2}, false},  // binary, big-endian
};
constexpr Signature kUstar{Kind::Tar, 257, {"ustar", 5}, true};
constexpr Signature kIso9660{Kind::Iso9660, 32769, {"CD001", 5}, true};

// Every operand has had its first 256 bytes read (a block header's worth),
// so the first look costs nothing; a tar header or an ISO 9660 image is
// read further only when those bytes could begin one, and what is neither
// is read no further, from a pipe too.
constexpr std::size_t kFirstLook = 256;

// The numeric fields of a tar header (mode, owner, group, size, time,
// checksum) hold octal digits, blanks and zeros, or, in the GNU form for
// large values, a first byte with its top bit set.
struct TarField {
  std::size_t offset;
  std::size_t width;
};
constexpr TarField kTarNumbers[] = {{100, 8}, {108, 8}, {116, 8}, {124, 12}, {136, 12}, {148, 8}};

bool couldBeTarHeader(Bytes first) {
  if (first[0] == 0) return false;
  for (const TarField& field : kTarNumbers) {
    for (std::size_t i = field.offset; i < field.offset + field.width; ++i) {
      const std::uint8_t c = first[i];
      const bool octal = (c >= '0' && c <= '7') || c == ' ' || c == 0;
      if (!octal && !(i == field.offset && (c & 0x80) != 0)) return false;
    }
  }
  return true;
}

// ISO 9660 leaves its first 32 KiB to the system, mostly zeros.
bool couldBeIso9660(Bytes first) {
  for (std::uint8_t c : first) {
    if (c != 0) return false;
  }
  return true;
}

constexpr std::size_t kTarHeader = 512;
constexpr std::size_t kTarChecksumAt = 148;
constexpr std::size_t kTarChecksumWidth = 8;

bool matches(saveset::Input& input, const Signature& signature) {
  const std::optional<Bytes> bytes = input.bytesAt(signature.offset, signature.bytes.size());
  return bytes && std::memcmp(bytes->data(), signature.bytes.data(), signature.bytes.size()) == 0;
}

// A tar header of the old form: a name, and the octal checksum of the
// header's bytes, the checksum field counted as blanks.
bool oldTarHeader(saveset::Input& input) {
  const std::optional<Bytes> header = input.bytesAt(0, kTarHeader);
  if (!header || (*header)[0] == 0) {
    return false;
  }
  unsigned sum = 0;
  for (std::size_t i = 0; i < kTarHeader; ++i) {
    const bool inField = i >= kTarChecksumAt && i < kTarChecksumAt + kTarChecksumWidth;
    sum += inField ? unsigned{' '} : (*header)[i];
  }
  unsigned stored = 0;
  std::size_t i = kTarChecksumAt;
  while (i < kTarChecksumAt + kTarChecksumWidth && (*header)[i] == ' ') ++i;
  const std::size_t digits = i;
  while (i < kTarChecksumAt + kTarChecksumWidth && (*header)[i] >= '0' && (*header)[i] <= '7') {
    stored = stored * 8 + ((*header)[i] - '0');
    ++i;
  }
  return i > digits && stored == sum;
}

}  // namespace

Recognised kindOf(saveset::Input& input) {
  for (const Signature& signature : kSignatures) {
    if (matches(input, signature)) return {signature.kind, signature.certain};
  }
  const std::optional<Bytes> first = input.bytesAt(0, kFirstLook);
  if (!first) return {Kind::None, false};
  // Both asked before reading on, which moves the bytes first points to.
  const bool tar = couldBeTarHeader(*first);
  const bool iso9660 = couldBeIso9660(*first);
  if (tar) {
    if (matches(input, kUstar)) return {Kind::Tar, true};
    if (oldTarHeader(input)) return {Kind::Tar, false};
  }
  if (iso9660 && matches(input, kIso9660)) return {Kind::Iso9660, true};
  return {Kind::None, false};
}

std::string_view kindName(Kind kind) {
  static constexpr std::string_view kNames[] = {"", "zip", "tar", "cpio", "iso9660", "gzip", "bzip2", "xz", "zstd"};
  return kNames[static_cast<std::size_t>(kind)];
}

}  // namespace bckinfo::container
