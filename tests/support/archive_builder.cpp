/*
 * Drives libarchive's writer to turn members into archive bytes held in memory. archiveOf and
 * compressedOf each create a writer, choose its format and filters and pass it to written, which
 * opens it, writes the members in order, closes it and frees it. libarchive hands its output to
 * append, which collects it in the result. Format, options and filters must be set before written
 * opens the writer.
 */
#include "archive_builder.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace bckinfo::testing {
namespace {

// context is the vector that written passed to archive_write_open2. Returning size tells
// libarchive that the whole block was taken.
la_ssize_t append(struct archive*, void* context, const void* bytes, size_t size) {
  auto& out = *static_cast<ByteVector*>(context);
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  out.insert(out.end(), from, from + size);
  return static_cast<la_ssize_t>(size);
}

void check(struct archive* writer, int status) {
  // libarchive's statuses fall as they get worse, so a warning passes and only what is below
  // ARCHIVE_WARN throws.
  if (status < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(writer));
}

// Writes members through writer, set up for its format, into the result.
ByteVector written(struct archive* writer, const std::vector<ArchiveMember>& members) {
  ByteVector out;
  // A last block size of 1 keeps libarchive from padding the end of the output to a full block.
  archive_write_set_bytes_in_last_block(writer, 1);
  check(writer, archive_write_open2(writer, &out, nullptr, append, nullptr, nullptr));
  for (const ArchiveMember& member : members) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // The size must be known before the header is written, because formats such as ustar store it
    // ahead of the data.
    archive_entry_set_size(entry, static_cast<la_int64_t>(member.bytes.size()));
    // A fixed time keeps the members' dates independent of the clock.
    archive_entry_set_mtime(entry, 1700000000, 0);
    check(writer, archive_write_header(writer, entry));
    if (!member.bytes.empty()) {
      // archive_write_data returns a byte count or a negative value, not a plain status, so any
      // negative result is mapped to ARCHIVE_FATAL for check to throw on.
      check(writer, static_cast<int>(archive_write_data(writer, member.bytes.data(), member.bytes.size()) < 0
                                         ? ARCHIVE_FATAL
                                         : ARCHIVE_OK));
    }
    archive_entry_free(entry);
  }
  // Closing writes the end of the archive and flushes the filters into out, so it can fail too and
  // must come before out is returned.
  check(writer, archive_write_close(writer));
  archive_write_free(writer);
  return out;
}

}  // namespace

ByteVector archiveOf(ArchiveForm form, const std::vector<ArchiveMember>& members) {
  struct archive* writer = archive_write_new();
  switch (form) {
    case ArchiveForm::ZipStored:
      archive_write_set_format_zip(writer);
      archive_write_set_options(writer, "zip:compression=store");
      break;
    case ArchiveForm::ZipDeflated:
      archive_write_set_format_zip(writer);
      archive_write_set_options(writer, "zip:compression=deflate");
      break;
    case ArchiveForm::ZipEncrypted:
      archive_write_set_format_zip(writer);
      archive_write_set_options(writer, "zip:compression=deflate,zip:encryption=zipcrypt");
      archive_write_set_passphrase(writer, "secret");
      break;
    case ArchiveForm::Tar: archive_write_set_format_ustar(writer); break;
    case ArchiveForm::TarGzip:
      archive_write_set_format_ustar(writer);
      archive_write_add_filter_gzip(writer);
      break;
    case ArchiveForm::TarXz:
      archive_write_set_format_ustar(writer);
      archive_write_add_filter_xz(writer);
      break;
    case ArchiveForm::Cpio: archive_write_set_format_cpio_newc(writer); break;
    case ArchiveForm::Iso9660: archive_write_set_format_iso9660(writer); break;
  }
  return written(writer, members);
}

ByteVector compressedOf(Compression compression, const ByteVector& bytes) {
  struct archive* writer = archive_write_new();
  // The raw format stores the contents of a single file without a header, so the name "data" given
  // below does not reach the output.
  archive_write_set_format_raw(writer);
  switch (compression) {
    case Compression::Gzip: archive_write_add_filter_gzip(writer); break;
    case Compression::Bzip2: archive_write_add_filter_bzip2(writer); break;
    case Compression::Xz: archive_write_add_filter_xz(writer); break;
    case Compression::Zstd: archive_write_add_filter_zstd(writer); break;
  }
  return written(writer, {{"data", bytes}});
}

}  // namespace bckinfo::testing
