#include "container/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

#include "container/magic.h"
#include "platform/platform.h"

#ifdef BCKINFO_OPENS_LIBRARIES
#include <atomic>
#include <mutex>
#endif

namespace bckinfo::container {
namespace {

// The functions of libarchive that the program calls, always through this
// table. A dynamic build loads the library when the first container is
// met, not at start-up: with the libraries it needs in turn it would double
// the time a run of one saveset takes to start; without it, a container is
// known but not read (see Archive::load()). A static build has it linked
// in, and a static program opens no library.
#define BCKINFO_LIBARCHIVE_FUNCTIONS(X) \
  X(archive_entry_filetype) \
  X(archive_entry_is_encrypted) \
  X(archive_entry_pathname) \
  X(archive_entry_pathname_utf8) \
  X(archive_entry_size) \
  X(archive_entry_size_is_set) \
  X(archive_errno) \
  X(archive_error_string) \
  X(archive_format) \
  X(archive_read_data) \
  X(archive_read_free) \
  X(archive_read_new) \
  X(archive_read_next_header) \
  X(archive_read_open2) \
  X(archive_read_set_format_option) \
  X(archive_read_set_seek_callback) \
  X(archive_read_support_filter_bzip2) \
  X(archive_read_support_filter_gzip) \
  X(archive_read_support_filter_xz) \
  X(archive_read_support_filter_zstd) \
  X(archive_read_support_format_cpio) \
  X(archive_read_support_format_iso9660) \
  X(archive_read_support_format_raw) \
  X(archive_read_support_format_tar) \
  X(archive_read_support_format_zip_seekable) \
  X(archive_read_support_format_zip_streamable) \
  X(archive_set_error)

struct LibArchive {
#define BCKINFO_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
  BCKINFO_LIBARCHIVE_FUNCTIONS(BCKINFO_FUNCTION_POINTER)
#undef BCKINFO_FUNCTION_POINTER
};

#ifndef BCKINFO_OPENS_LIBRARIES

const LibArchive* loaded() {
#define BCKINFO_LINKED_FUNCTION(name) .name = &::name,
  static constexpr LibArchive functions{BCKINFO_LIBARCHIVE_FUNCTIONS(BCKINFO_LINKED_FUNCTION)};
#undef BCKINFO_LINKED_FUNCTION
  return &functions;
}

std::optional<std::string> loadLibrary() { return std::nullopt; }

#else

// Loaded once for all threads, by the first that needs it. A load that
// fails is not remembered: the library may be missing, but the memory to
// map it into may also be taken for the moment (by the threads that read
// ahead, under a low ulimit -v), and the next operand tries again.
struct Loading {
  std::mutex mutex;
  std::atomic<const LibArchive*> library{nullptr};
  LibArchive functions;
};

Loading& loading() {
  static Loading state;
  return state;
}

const LibArchive* loaded() { return loading().library.load(std::memory_order_acquire); }

std::optional<std::string> loadLibrary() {
  Loading& state = loading();
  if (loaded() != nullptr) return std::nullopt;
  const std::lock_guard lock(state.mutex);
  if (loaded() != nullptr) return std::nullopt;
  std::string why;
  void* library = platform::openLibrary("archive", 13, why);
  if (library == nullptr) return why;
  LibArchive& functions = state.functions;
#define BCKINFO_RESOLVE(name)                                                                    \
  functions.name = reinterpret_cast<decltype(&::name)>(platform::librarySymbol(library, #name)); \
  if (functions.name == nullptr) {                                                               \
    platform::closeLibrary(library);                                                             \
    return std::string("libarchive has no " #name);                                              \
  }
  BCKINFO_LIBARCHIVE_FUNCTIONS(BCKINFO_RESOLVE)
#undef BCKINFO_RESOLVE
  state.library.store(&functions, std::memory_order_release);
  return std::nullopt;
}

#endif

const LibArchive& la() { return *loaded(); }


// Of a file read at offsets, each read callback brings this much: about
// what a member's summary needs of its compressed data, so that the bytes
// read over a zip of many savesets stay a small part of it.
constexpr std::size_t kReadUnit = 16384;

std::string printable(const char* text) {
  std::string out = text != nullptr ? text : "";
  std::replace_if(out.begin(), out.end(), [](char c) { return c < ' ' || c > '~'; }, '?');
  return out;
}

}  // namespace

// Where libarchive's reads come from: the operand's byte source, read
// from its start, which a stream still holds.
struct Archive::Feed {
  explicit Feed(bytes::Source& from) : source(from) {}
  bytes::Source& source;
  std::uint64_t position = 0;  // of the next byte handed over
  std::uint64_t size = 0;      // read at offsets: the source's size
  bool opened = false;         // a member was found: what was read will not be asked again
  // Read at offsets: the start that was read before the archive was known
  // (a zip's first member is read after its central directory, at the
  // end), and a read's bytes put after it.
  std::vector<std::uint8_t> start;
  std::vector<std::uint8_t> piece;
};

namespace {

using Feed = Archive::Feed;

// Of a stream, what libarchive read is held for a reader after it until a
// member is found (bytes that only begin like an archive are read again as
// what they are), but no more than this.
constexpr std::uint64_t kMostHeldUnopened = 1024 * 1024;

// Each read hands libarchive the bytes from the position to the next
// multiple of kReadUnit (or the end), whatever they come from, so that it
// sees the same pieces, and says the same of damage, from memory, a file
// and a pipe. They stay where the source holds them until the next read.
la_ssize_t readFeed(struct archive* archive, void* context, const void** out) {
  Feed& feed = *static_cast<Feed*>(context);
  const std::uint64_t boundary = (feed.position / kReadUnit + 1) * kReadUnit;
  if (feed.source.seekable() || feed.opened || feed.position > kMostHeldUnopened) feed.source.release(feed.position);
  const std::size_t want = static_cast<std::size_t>(boundary - feed.position);
  if (feed.position < feed.start.size()) {
    const std::size_t from = static_cast<std::size_t>(feed.position);
    const std::size_t have = std::min(want, feed.start.size() - from);
    feed.piece.assign(feed.start.begin() + static_cast<std::ptrdiff_t>(from),
                      feed.start.begin() + static_cast<std::ptrdiff_t>(from + have));
    const bytes::Bytes rest = have < want ? feed.source.at(feed.position + have, want - have) : bytes::Bytes();
    if (have + rest.size() < want && feed.source.error() != 0) {
      la().archive_set_error(archive, feed.source.error(), "%s", "read error");
      return ARCHIVE_FATAL;
    }
    feed.piece.insert(feed.piece.end(), rest.begin(), rest.end());
    *out = feed.piece.data();
    feed.position += feed.piece.size();
    return static_cast<la_ssize_t>(feed.piece.size());
  }
  const bytes::Bytes got = feed.source.at(feed.position, want);
  if (got.size() < want && feed.source.error() != 0) {
    la().archive_set_error(archive, feed.source.error(), "%s", "read error");
    return ARCHIVE_FATAL;
  }
  *out = got.data();
  feed.position += got.size();
  return static_cast<la_ssize_t>(got.size());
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
  if (!feed.source.seekable() || request <= 0) {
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
        la().archive_read_support_format_zip_seekable(archive);
      } else {
        la().archive_read_support_format_zip_streamable(archive);
      }
      return;
    case Kind::Tar: la().archive_read_support_format_tar(archive); return;
    case Kind::Cpio: la().archive_read_support_format_cpio(archive); return;
    case Kind::Iso9660: la().archive_read_support_format_iso9660(archive); return;
    case Kind::Gzip:
    case Kind::Bzip2:
    case Kind::Xz:
    case Kind::Zstd:
      la().archive_read_support_filter_gzip(archive);
      la().archive_read_support_filter_bzip2(archive);
      la().archive_read_support_filter_xz(archive);
      la().archive_read_support_filter_zstd(archive);
      la().archive_read_support_format_tar(archive);
      la().archive_read_support_format_cpio(archive);
      la().archive_read_support_format_zip_streamable(archive);
      la().archive_read_support_format_iso9660(archive);
      la().archive_read_support_format_raw(archive);
      return;
    case Kind::None: return;
  }
}

// Where the system's libarchive would take the names an archive stores in
// no declared character set in a code page of its own (Windows), they are
// read as UTF-8, as POSIX gives them.
void nameCharset(struct archive* archive, Kind kind) {
  if (platform::kArchiveUndeclaredNamesCharset == nullptr) return;
  if (kind == Kind::Zip || kind == Kind::Tar || kind == Kind::Cpio) {
    const std::string module(kindName(kind));
    la().archive_read_set_format_option(archive, module.c_str(), "hdrcharset",
                                        platform::kArchiveUndeclaredNamesCharset);
  }
}

}  // namespace

Archive::Archive(bytes::Source& source, Kind kind) : feed_(std::make_unique<Feed>(source)) {
  Feed& feed = *feed_;
  feed.size = source.size().value_or(0);
  if (const bytes::Bytes read = source.fromStart(); source.seekable() && source.taken() > 0 && read.size() <= kReadUnit) {
    feed.start.assign(read.begin(), read.end());
  }
  if (std::optional<std::string> why = load()) {
    fault_ = std::move(why);
    done_ = true;
    return;
  }
  archive_ = la().archive_read_new();
  if (archive_ == nullptr) {
    fault_ = "out of memory";
    outOfMemory_ = true;
    done_ = true;
    return;
  }
  // Memory that may be read at offsets is read like a file.
  const bool seekable = source.seekable();
  supportFormats(archive_, kind, seekable);
  nameCharset(archive_, kind);
  if (seekable) {
    la().archive_read_set_seek_callback(archive_, seekFeed);
  }
  if (la().archive_read_open2(archive_, feed_.get(), nullptr, readFeed, seekable ? skipFeed : nullptr, nullptr) ==
      ARCHIVE_OK) {
    return;
  }
  // A zip cut short has lost its central directory, the end that the read
  // at offsets starts from: its entries are then read one after another,
  // as from a pipe, so that those before the cut are still reported.
  if (seekable && kind == Kind::Zip) {
    la().archive_read_free(archive_);
    archive_ = la().archive_read_new();
    feed.position = 0;
    if (archive_ != nullptr) {
      supportFormats(archive_, kind, false);
      nameCharset(archive_, kind);
      if (la().archive_read_open2(archive_, feed_.get(), nullptr, readFeed, nullptr, nullptr) == ARCHIVE_OK) return;
    }
  }
  if (archive_ == nullptr) {
    fault_ = "out of memory";
    outOfMemory_ = true;
  } else {
    setFault(fault_);
  }
  done_ = true;
}

std::optional<std::string> Archive::load() {
  std::optional<std::string> why = loadLibrary();
  if (why) *why = printable(why->c_str());
  return why;
}

Archive::~Archive() {
  if (archive_ != nullptr) la().archive_read_free(archive_);
}

void Archive::setFault(std::optional<std::string>& to) {
  to = printable(la().archive_error_string(archive_));
  outOfMemory_ = outOfMemory_ || la().archive_errno(archive_) == ENOMEM;
}

std::optional<Member> Archive::next() {
  const platform::ArchiveNameLocale names;
  memberSize_.reset();
  while (!done_) {
    struct archive_entry* entry = nullptr;
    const int status = la().archive_read_next_header(archive_, &entry);
    if (status == ARCHIVE_EOF) {
      opened_ = true;
      break;
    }
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      setFault(fault_);
      break;
    }
    opened_ = true;
    feed_->opened = true;
    if (la().archive_format(archive_) == ARCHIVE_FORMAT_RAW) {
      // One file: done once it is read; the rest of the stream is not
      // decompressed to find that nothing follows.
      singleStream_ = true;
      done_ = true;
      return Member{{}, false};
    }
    if (la().archive_entry_filetype(entry) != AE_IFREG) continue;
    const la_int64_t size = la().archive_entry_size(entry);
    memberSize_ = la().archive_entry_size_is_set(entry) != 0 && size >= 0
                      ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(size))
                      : std::nullopt;
    const char* name = platform::kArchiveNamesUtf8First ? la().archive_entry_pathname_utf8(entry)
                                                        : la().archive_entry_pathname(entry);
    if (name == nullptr) {
      name = platform::kArchiveNamesUtf8First ? la().archive_entry_pathname(entry)
                                              : la().archive_entry_pathname_utf8(entry);
    }
    return Member{name != nullptr ? std::string(name) : std::string("?"), la().archive_entry_is_encrypted(entry) > 0};
  }
  done_ = true;
  return std::nullopt;
}

std::ptrdiff_t Archive::pull(std::uint8_t* to, std::size_t count, int& error) {
  const la_ssize_t got = la().archive_read_data(archive_, to, count);
  if (got < 0) {
    setFault(dataFault_);
    error = EIO;
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

std::optional<std::string> Archive::takeDataFault() { return std::exchange(dataFault_, std::nullopt); }

}  // namespace bckinfo::container
