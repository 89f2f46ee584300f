#pragma once

// Builds archives and compressed streams for tests with libarchive's
// writer, in memory: zip (stored or deflated, or deflated and encrypted
// with the passphrase "secret"), tar (ustar; compressed too), cpio, ISO
// 9660, and one file compressed on its own.

#include <string>
#include <vector>

#include "saveset_builder.h"

namespace bckinfo::testing {

struct ArchiveMember {
  std::string name;
  ByteVector bytes;
};

enum class ArchiveForm { ZipStored, ZipDeflated, ZipEncrypted, Tar, TarGzip, TarXz, Cpio, Iso9660 };
enum class Compression { Gzip, Bzip2, Xz, Zstd };

ByteVector archiveOf(ArchiveForm form, const std::vector<ArchiveMember>& members);
// One file compressed, as gzip, bzip2, xz or zstd write it.
ByteVector compressedOf(Compression compression, const ByteVector& bytes);

}  // namespace bckinfo::testing
