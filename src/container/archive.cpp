#include "container/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

namespace bckinfo::container {
namespace {

// Of a file read at offsets, each read callback brings this much: about
// what a member's summary needs of its compressed data, so that the bytes
// read over a zip of many savesets stay a small part of it.
constexpr std::size_t kReadUnit = 16384;

std::string printable(const char* text) {
  std::string out = text != nullptr ? text : "unreadable archive";
  std::replace_if(out.begin(), out.end(), [](char c) { return c < ' ' || c > '~'; }, '?');
  return out;
}

}  // namespace

// Where libarchive's reads come from: what the Input has read, then the
// rest as the source allows.
struct Archive::Feed {
  saveset::Input::Source source;
  std::uint64_t position = 0;  // of the next byte handed over
  std::uint64_t size = 0;      // read at offsets: the file's size
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kReadUnit);

  bool memory() const { return source.fd < 0 && source.pull == nullptr; }
  bool atOffsets() const { return source.seekable; }
};

namespace {

using Feed = Archive::Feed;

la_ssize_t readFeed(struct archive* archive, void* context, const void** out) {
  Feed& feed = *static_cast<Feed*>(context);
  const saveset::Bytes read = feed.source.read;
  if (feed.memory() || (!feed.atOffsets() && feed.position < read.size())) {
    // Bytes in memory, or those of a stream read before the archive was known.
    const std::uint64_t from = std::min<std::uint64_t>(feed.position, read.size());
    *out = read.data() + from;
    feed.position = read.size();
    return static_cast<la_ssize_t>(read.size() - from);
  }
  for (;;) {
    ssize_t got = 0;
    int error = 0;
    if (feed.source.pull != nullptr) {
      got = feed.source.pull->read(feed.source.pull->context, feed.buffer.data(), feed.buffer.size(), error);
    } else {
      got = feed.atOffsets() ? ::pread(feed.source.fd, feed.buffer.data(), feed.buffer.size(),
                                       static_cast<off_t>(feed.position))
                             : ::read(feed.source.fd, feed.buffer.data(), feed.buffer.size());
      error = errno;
    }
    if (got < 0 && feed.source.pull == nullptr && error == EINTR) continue;
    if (got < 0) {
      archive_set_error(archive, error != 0 ? error : EIO, "%s", "read error");
      return ARCHIVE_FATAL;
    }
    *out = feed.buffer.data();
    feed.position += static_cast<std::uint64_t>(got);
    return got;
  }
}

la_int64_t seekFeed(struct archive*, void* context, la_int64_t offset, int whence) {
  Feed& feed = *static_cast<Feed*>(context);
  const la_int64_t base = whence == SEEK_SET   ? 0
                          : whence == SEEK_CUR ? static_cast<la_int64_t>(feed.position)
                                               : static_cast<la_int64_t>(feed.size);
  if ((offset < 0 && -offset > base) || (offset > 0 && offset > INT64_MAX - base)) {
    return ARCHIVE_FATAL;
  }
  feed.position = static_cast<std::uint64_t>(base + offset);
  return base + offset;
}

la_int64_t skipFeed(struct archive*, void* context, la_int64_t request) {
  Feed& feed = *static_cast<Feed*>(context);
  if (!feed.atOffsets() || request <= 0) {
    return 0;  // libarchive reads through what is not wanted
  }
  const std::uint64_t left = feed.size > feed.position ? feed.size - feed.position : 0;
  const std::uint64_t skipped = std::min(left, static_cast<std::uint64_t>(request));
  feed.position += skipped;
  return static_cast<la_int64_t>(skipped);
}

// The formats each kind may hold: a compressed stream holds one file, or
// one of the archives.
void supportFormats(struct archive* archive, Kind kind, bool atOffsets) {
  switch (kind) {
    case Kind::Zip:
      if (atOffsets) {
        archive_read_support_format_zip_seekable(archive);
      } else {
        archive_read_support_format_zip_streamable(archive);
      }
      return;
    case Kind::Tar: archive_read_support_format_tar(archive); return;
    case Kind::Cpio: archive_read_support_format_cpio(archive); return;
    case Kind::Iso9660: archive_read_support_format_iso9660(archive); return;
    case Kind::Gzip:
    case Kind::Bzip2:
    case Kind::Xz:
    case Kind::Zstd:
      archive_read_support_filter_gzip(archive);
      archive_read_support_filter_bzip2(archive);
      archive_read_support_filter_xz(archive);
      archive_read_support_filter_zstd(archive);
      archive_read_support_format_tar(archive);
      archive_read_support_format_cpio(archive);
      archive_read_support_format_zip_streamable(archive);
      archive_read_support_format_iso9660(archive);
      archive_read_support_format_raw(archive);
      return;
    case Kind::None: return;
  }
}

// libarchive turns a name stored as UTF-8 into the thread's character set,
// and fails in the C locale the program runs in; in C.UTF-8 (for this
// thread, while the walk reads a header) it gives the stored bytes, and
// names stored in no declared set are given as they are.
class Utf8Names {
 public:
  Utf8Names() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {
    if (locale_ != locale_t{}) previous_ = uselocale(locale_);
  }
  ~Utf8Names() {
    if (locale_ != locale_t{}) {
      uselocale(previous_);
      freelocale(locale_);
    }
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t locale_;
  locale_t previous_{};
};

}  // namespace

Archive::Archive(saveset::Input& input, Kind kind) : feed_(std::make_unique<Feed>()) {
  Feed& feed = *feed_;
  feed.source = input.source();
  if (feed.memory()) {
    feed.size = feed.source.read.size();
  } else if (feed.atOffsets()) {
    struct stat status {};
    feed.size = fstat(feed.source.fd, &status) == 0 && status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size)
                                                                           : 0;
  }
  archive_ = archive_read_new();
  if (archive_ == nullptr) {
    fault_ = "out of memory";
    done_ = true;
    return;
  }
  // Memory that may be read at offsets is read like a file.
  const bool seekable = feed.atOffsets();
  supportFormats(archive_, kind, seekable);
  if (seekable) {
    archive_read_set_seek_callback(archive_, seekFeed);
  }
  if (archive_read_open2(archive_, feed_.get(), nullptr, readFeed, seekable ? skipFeed : nullptr, nullptr) !=
      ARCHIVE_OK) {
    setFault(fault_);
    done_ = true;
  }
}

Archive::~Archive() {
  if (archive_ != nullptr) archive_read_free(archive_);
}

void Archive::setFault(std::optional<std::string>& to) const { to = printable(archive_error_string(archive_)); }

std::optional<Member> Archive::next() {
  const Utf8Names names;
  while (!done_) {
    struct archive_entry* entry = nullptr;
    const int status = archive_read_next_header(archive_, &entry);
    if (status == ARCHIVE_EOF) {
      opened_ = true;
      break;
    }
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      setFault(fault_);
      break;
    }
    opened_ = true;
    if (archive_format(archive_) == ARCHIVE_FORMAT_RAW) {
      // One file: done once it is read; the rest of the stream is not
      // decompressed to find that nothing follows.
      singleStream_ = true;
      done_ = true;
      return Member{};
    }
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    const char* name = archive_entry_pathname(entry);
    if (name == nullptr) name = archive_entry_pathname_utf8(entry);
    return Member{name != nullptr ? std::string(name) : std::string("?")};
  }
  done_ = true;
  return std::nullopt;
}

std::ptrdiff_t Archive::pull(void* context, std::uint8_t* to, std::size_t count, int& error) {
  Archive& self = *static_cast<Archive*>(context);
  const la_ssize_t got = archive_read_data(self.archive_, to, count);
  if (got < 0) {
    self.setFault(self.dataFault_);
    error = EIO;
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

saveset::PullSource Archive::data() { return {&Archive::pull, this}; }

std::optional<std::string> Archive::takeDataFault() { return std::exchange(dataFault_, std::nullopt); }

}  // namespace bckinfo::container
