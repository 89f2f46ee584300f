// Linux, the BSDs and macOS: POSIX calls alone, and nothing Linux has
// without them.

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#ifdef BCKINFO_OPENS_LIBRARIES
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "platform/platform.h"

static_assert(sizeof(off_t) >= 8, "files beyond 2 GiB need a 64-bit off_t (_FILE_OFFSET_BITS=64)");

namespace bckinfo::platform {
namespace {

FileStatus statusFrom(const struct stat& status) {
  FileStatus result;
  result.kind = S_ISREG(status.st_mode)   ? FileKind::Regular
                : S_ISDIR(status.st_mode) ? FileKind::Directory
                                          : FileKind::Other;
  result.size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  return result;
}

// The locale LC_CTYPE takes from the environment, as setlocale() looks.
const char* localeName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

// A name such as en_US.UTF-8, C.utf8 or de_DE.UTF-8@euro.
bool utf8Name(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string codeset;
  for (char c : name.substr(dot + 1, name.find('@', dot) - dot - 1)) {
    if (c != '-') codeset += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return codeset == "utf8";
}

// What the entry name of the directory fd is, not following a link.
EntryKind kindAt(int fd, const char* name) {
  struct stat status {};
  if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
  return S_ISREG(status.st_mode)   ? EntryKind::Regular
         : S_ISDIR(status.st_mode) ? EntryKind::Directory
         : S_ISLNK(status.st_mode) ? EntryKind::Link
                                   : EntryKind::Other;
}

}  // namespace

void prepareStandardStreams() {}

void prepareThreads() {
#if defined(__GLIBC__)
  // The deepest a thread goes is a report's writer over one record, a few
  // KiB of frames (more under a sanitizer): 1 MiB leaves ample room.
  constexpr std::size_t kThreadStack = 1024 * 1024;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) == 0) {
    if (pthread_attr_setstacksize(&attributes, kThreadStack) == 0) pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
  }
#endif
}

#if defined(__SANITIZE_THREAD__)
#define BCKINFO_SHARED_DESCRIPTORS 1  // ThreadSanitizer takes a descriptor number for one file process-wide
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BCKINFO_SHARED_DESCRIPTORS 1
#endif
#endif

void ownDescriptorTable() {
#if defined(__linux__) && !defined(BCKINFO_SHARED_DESCRIPTORS)
  // Failing leaves the thread sharing the process's table, as it was.
  (void)unshare(CLONE_FILES);
#endif
}

Arguments programArguments(int argc, char* argv[]) { return {argc, argv}; }

std::span<char* const> expandedOperands(std::span<char* const> operands) { return operands; }

FileStatus statusOf(const char* name) {
  struct stat status {};
  if (stat(name, &status) != 0) return {.error = errno};
  return statusFrom(status);
}

FileStatus statusOf(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return {.error = errno};
  return statusFrom(status);
}

bool listDirectory(const char* path, ListedEntry seen, void* context) {
#if defined(DT_REG) && defined(DT_DIR) && defined(DT_UNKNOWN) && defined(DT_LNK)
  DIR* directory = opendir(path);
  if (directory == nullptr) return false;
  while (const dirent* entry = readdir(directory)) {
    FileKind kind = FileKind::Other;
    const FileKind* known = &kind;
    if (entry->d_type == DT_REG) {
      kind = FileKind::Regular;
    } else if (entry->d_type == DT_DIR) {
      kind = FileKind::Directory;
    } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      known = nullptr;
    }
    if (!seen(context, entry->d_name, known)) break;
  }
  closedir(directory);
  return true;
#else
  (void)path, (void)seen, (void)context;
  return false;
#endif
}

int listTreeDirectory(const char* path, bool followLink, TreeListing& listing) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW));
  if (fd < 0) return errno;
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  if (!listing.enter({static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)})) {
    ::close(fd);
    return 0;
  }
  DIR* directory = fdopendir(fd);
  if (directory == nullptr) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  int error = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(directory);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    EntryKind kind = EntryKind::Other;
#if defined(DT_REG) && defined(DT_DIR) && defined(DT_UNKNOWN) && defined(DT_LNK)
    switch (entry->d_type) {
      case DT_REG:
        kind = EntryKind::Regular;
        break;
      case DT_DIR:
        kind = EntryKind::Directory;
        break;
      case DT_LNK:
        kind = EntryKind::Link;
        break;
      case DT_UNKNOWN:
        kind = kindAt(dirfd(directory), name);
        break;
      default:
        break;
    }
#else
    kind = kindAt(dirfd(directory), name);
#endif
    listing.entry(name, kind);
  }
  closedir(directory);
  return error;
}

int openForReading(const char* name, bool aheadOfTurn, int& error) {
  const int flags = aheadOfTurn ? O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY : O_RDONLY | O_CLOEXEC;
  const int fd = ::open(name, flags);
  error = fd < 0 ? errno : 0;
  return fd < 0 ? -1 : fd;
}

void closeFile(int fd) { ::close(fd); }

std::ptrdiff_t readSome(int fd, void* to, std::size_t count) { return ::read(fd, to, count); }

std::ptrdiff_t readAt(int fd, void* to, std::size_t count, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    errno = EOVERFLOW;
    return -1;
  }
  return ::pread(fd, to, count, static_cast<off_t>(offset));
}

std::ptrdiff_t writeSome(int fd, const void* from, std::size_t count) { return ::write(fd, from, count); }

bool isTerminal(int fd) { return isatty(fd) == 1; }

std::size_t terminalColumns(int fd) {
  winsize size{};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

bool terminalTakesUtf8() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) {
    // The locale is not installed here, or not in a form this C library
    // reads (a static binary meets the locale files of another one): its
    // name still says what the terminal takes.
    return utf8Name(localeName());
  }
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

std::uint64_t offsetOf(int fd) {
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  return at > 0 ? static_cast<std::uint64_t>(at) : 0;
}

std::ptrdiff_t readAtIfCached(int fd, void* to, std::size_t count, std::uint64_t offset) {
#if defined(__linux__) && defined(RWF_NOWAIT)
  iovec part{to, count};
  return ::preadv2(fd, &part, 1, static_cast<off_t>(offset), RWF_NOWAIT);
#else
  (void)fd, (void)to, (void)count, (void)offset;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

void adviseWillNeed(int fd, std::uint64_t offset, std::uint64_t length) {
#if defined(POSIX_FADV_WILLNEED)
  ::posix_fadvise(fd, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
#else
  (void)fd, (void)offset, (void)length;
#endif
}

namespace {

// fd's file opened again with flags beside O_RDONLY, in a file description
// of its own, or -1.
int reopen(int fd, int flags) {
#if defined(__linux__)
  // The name of fd's file as the system holds it (in this thread's table
  // of descriptors, which may be its own): the same file, even renamed or
  // removed since, in a file description of its own. Only the same
  // regular file will do.
  const std::string name = "/proc/thread-self/fd/" + std::to_string(fd);
  const int again = ::open(name.c_str(), O_RDONLY | flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat was{}, is{};
  if (again >= 0 && (::fstat(fd, &was) != 0 || ::fstat(again, &is) != 0 || !S_ISREG(is.st_mode) ||
                     was.st_dev != is.st_dev || was.st_ino != is.st_ino)) {
    ::close(again);
    return -1;
  }
  return again;
#else
  (void)fd, (void)flags;
  return -1;
#endif
}

}  // namespace

int openUncached(int fd) {
#if defined(__linux__) && defined(O_DIRECT)
  return reopen(fd, O_DIRECT);
#else
  (void)fd;
  return -1;
#endif
}

int openAgain(int fd) { return reopen(fd, 0); }

bool standardInputOpen() { return fcntl(kStandardInput, F_GETFD) >= 0; }

namespace {

// Descriptors this process may have open at once; SIZE_MAX when there is
// no limit.
std::size_t descriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur > std::numeric_limits<std::size_t>::max()) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace

std::size_t freeDescriptors(std::size_t wanted) {
  const std::size_t most = descriptorLimit();
  std::size_t free = 0;
  for (std::size_t fd = 0; fd < most && free < wanted; ++fd) {
    if (fcntl(static_cast<int>(fd), F_GETFD) < 0 && errno == EBADF) ++free;
  }
  return free;
}

bool addressSpaceLimited() {
  struct rlimit limit {};
  return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

#if defined(__EMSCRIPTEN__)
namespace {

// Linux's number and text for each error the page's module can meet.
struct LinuxError {
  int error;
  int number;
  const char* text;
};
constexpr LinuxError kLinuxErrors[] = {
    {EPERM, 1, "Operation not permitted"},
    {ENOENT, 2, "No such file or directory"},
    {EINTR, 4, "Interrupted system call"},
    {EIO, 5, "Input/output error"},
    {ENXIO, 6, "No such device or address"},
    {EBADF, 9, "Bad file descriptor"},
    {EAGAIN, 11, "Resource temporarily unavailable"},
    {ENOMEM, 12, "Cannot allocate memory"},
    {EACCES, 13, "Permission denied"},
    {EBUSY, 16, "Device or resource busy"},
    {EEXIST, 17, "File exists"},
    {EXDEV, 18, "Invalid cross-device link"},
    {ENODEV, 19, "No such device"},
    {ENOTDIR, 20, "Not a directory"},
    {EISDIR, 21, "Is a directory"},
    {EINVAL, 22, "Invalid argument"},
    {ENFILE, 23, "Too many open files in system"},
    {EMFILE, 24, "Too many open files"},
    {ETXTBSY, 26, "Text file busy"},
    {EFBIG, 27, "File too large"},
    {ENOSPC, 28, "No space left on device"},
    {ESPIPE, 29, "Illegal seek"},
    {EROFS, 30, "Read-only file system"},
    {EMLINK, 31, "Too many links"},
    {ENAMETOOLONG, 36, "File name too long"},
    {ENOSYS, 38, "Function not implemented"},
    {ENOTEMPTY, 39, "Directory not empty"},
    {ELOOP, 40, "Too many levels of symbolic links"},
    {EOVERFLOW, 75, "Value too large for defined data type"},
    {EOPNOTSUPP, 95, "Operation not supported"},
    {EDQUOT, 122, "Disk quota exceeded"},
};

const LinuxError* linuxError(int error) {
  for (const LinuxError& row : kLinuxErrors) {
    if (row.error == error) return &row;
  }
  return nullptr;
}

}  // namespace

const char* errorText(int error) {
  const LinuxError* row = linuxError(error);
  return row != nullptr ? row->text : std::strerror(error);
}
int errorNumber(int error) {
  const LinuxError* row = linuxError(error);
  return row != nullptr ? row->number : error;
}
#else
const char* errorText(int error) { return std::strerror(error); }
int errorNumber(int error) { return error; }
#endif

std::string workingDirectory() {
  char here[4096];
  return getcwd(here, sizeof here) != nullptr ? std::string(here) : std::string();
}

// The locale is made once and kept for the program's life: a zip of many
// members would otherwise make and free one for each.
ArchiveNameLocale::ArchiveNameLocale() {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (utf8 != locale_t{}) previous_ = uselocale(utf8);
}

ArchiveNameLocale::~ArchiveNameLocale() {
  if (previous_ != nullptr) uselocale(static_cast<locale_t>(previous_));
}

namespace {

// An absolute path without repeated slashes, "." and ".." parts, as far
// as its text tells (no link is followed).
std::string lexicallyNormal(std::string_view path) {
  std::string normal;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      normal.resize(normal.rfind('/') == std::string::npos ? 0 : normal.rfind('/'));
    } else {
      normal.append("/").append(part);
    }
  }
  return normal.empty() ? "/" : normal;
}

// The most links followed from one name, as Linux follows (ELOOP beyond).
constexpr int kMostLinksFollowed = 40;

}  // namespace

bool namesOwnDescriptors(std::string_view name, std::string_view workingDirectory) {
  const bool absolute = name.starts_with('/');
  // Text that cannot come to /dev or /proc is passed at once: this is
  // asked of every operand of a run.
  const bool mayNameOne = name.find("dev") != std::string_view::npos || name.find("proc") != std::string_view::npos ||
                          (!absolute && (workingDirectory == "/" || workingDirectory.starts_with("/dev") ||
                                         workingDirectory.starts_with("/proc")));
  if (!mayNameOne) return false;
  const std::string path =
      lexicallyNormal(absolute ? std::string(name) : std::string(workingDirectory).append("/").append(name));
  return path == "/dev/stdin" || path == "/dev/stdout" || path == "/dev/stderr" || path == "/dev/fd" ||
         path.starts_with("/dev/fd/") || path == "/proc" || path.starts_with("/proc/");
}

FileStatus statusAheadOfTurn(const char* name, std::string_view workingDirectory) {
  struct stat status {};
  if (lstat(name, &status) != 0) return {.error = errno};
  if (!S_ISLNK(status.st_mode)) return statusFrom(status);
  // Each link's target, read from the link's own folder where it is
  // relative; the first name that is no link ends the chain.
  std::string at = name;
  for (int followed = 0; followed < kMostLinksFollowed; ++followed) {
    char target[4096];
    const ssize_t length = readlink(at.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) break;
    const std::string_view to(target, static_cast<std::size_t>(length));
    const std::size_t slash = at.rfind('/');
    at = to.starts_with('/') || slash == std::string::npos ? std::string(to)
                                                            : at.substr(0, slash + 1).append(to);
    if (namesOwnDescriptors(at, workingDirectory)) return {.kind = FileKind::Other};
  }
  return statusOf(name);
}

#ifdef BCKINFO_OPENS_LIBRARIES

void* openLibrary(const char* name, int version, std::string& error) {
#if defined(__APPLE__)
  const std::string versioned = "lib" + std::string(name) + "." + std::to_string(version) + ".dylib";
  const std::string plain = "lib" + std::string(name) + ".dylib";
#else
  const std::string versioned = "lib" + std::string(name) + ".so." + std::to_string(version);
  const std::string plain = "lib" + std::string(name) + ".so";
#endif
  void* library = dlopen(versioned.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : "unknown error";
    library = dlopen(plain.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  return library;
}

void* librarySymbol(void* library, const char* symbol) { return dlsym(library, symbol); }

void closeLibrary(void* library) { dlclose(library); }

#else

void* openLibrary(const char*, int, std::string& error) {
  error = "this program is linked statically";
  return nullptr;
}

void* librarySymbol(void*, const char*) { return nullptr; }

void closeLibrary(void*) {}

#endif

int createNewFile(const char* directory, NewFile& file) {
  file = NewFile{};
  file.directory = directory;
  // A file too large for a limit (ulimit -f) is a write that fails, not
  // the end of the run.
  std::signal(SIGXFSZ, SIG_IGN);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    file.temporary = ".bckinfo-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".part";
    const std::string path = file.directory + "/" + file.temporary;
    file.fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (file.fd >= 0) return 0;
    if (errno == ENOENT && attempt == 0 && mkdir(directory, 0777) == 0) continue;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int writeAt(int fd, const void* from, std::size_t count, std::uint64_t offset) {
  const auto* bytes = static_cast<const std::uint8_t*>(from);
  while (count > 0) {
    const ssize_t n = pwrite(fd, bytes, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : ENOSPC;
    bytes += n;
    count -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return 0;
}

int copyRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset, std::uint64_t count) {
#if defined(__linux__)
  bool begun = false;
  while (count > 0) {
    auto in = static_cast<off_t>(fromOffset), out = static_cast<off_t>(toOffset);
    const ssize_t n = copy_file_range(from, &in, to, &out, static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 30)), 0);
    if (n < 0 && errno == EINTR) continue;
    // Once begun, a refusal is a failure like any other.
    if (n < 0) return begun && (errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP) ? EIO : errno;
    if (n == 0) return EIO;  // the input ended before its bytes
    begun = true;
    count -= static_cast<std::uint64_t>(n);
    fromOffset += static_cast<std::uint64_t>(n);
    toOffset += static_cast<std::uint64_t>(n);
  }
  return 0;
#else
  (void)from, (void)fromOffset, (void)to, (void)toOffset, (void)count;
  return ENOSYS;
#endif
}

void startWriteBack(int fd, std::uint64_t offset, std::uint64_t count) {
#if defined(__linux__)
  // Only a start: the flush before the name is what makes the bytes safe.
  (void)sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd, (void)offset, (void)count;
#endif
}

int nameNewFile(NewFile& file, const std::string& name) {
  if (fsync(file.fd) != 0) return errno;
  const int dir = open(file.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno;
  int error = 0;
#if defined(__EMSCRIPTEN__)
  // The page's module writes its copies into a folder of its own in
  // memory (MEMFS), which has no hard links and no atomic rename that
  // keeps a file in place. No other program sees that folder and the
  // module runs on one thread, its calls in turn: nothing can take the
  // name between the look and the rename, so a rename into a name seen
  // free replaces nothing.
  struct stat there {};
  if (fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
    error = EEXIST;
  } else if (errno != ENOENT) {
    error = errno;
  } else if (renameat(dir, file.temporary.c_str(), dir, name.c_str()) != 0) {
    error = errno;
  }
#elif defined(__linux__) && defined(RENAME_NOREPLACE)
  if (renameat2(dir, file.temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE) != 0) {
    error = errno;
    if (error == EINVAL || error == ENOSYS) error = -1;  // the file system cannot: a link, then
  }
#else
  error = -1;
#endif
  if (error == -1) {
    error = linkat(dir, file.temporary.c_str(), dir, name.c_str(), 0) == 0 ? 0 : errno;
    if (error == 0) unlinkat(dir, file.temporary.c_str(), 0);
  }
  if (error == 0) {
    file.named = true;
    if (fsync(dir) != 0) error = errno;
  }
  close(dir);
  return error;
}

void discardNewFile(NewFile& file) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  if (!file.named && !file.temporary.empty()) unlink((file.directory + "/" + file.temporary).c_str());
  file.temporary.clear();
}

}  // namespace bckinfo::platform
