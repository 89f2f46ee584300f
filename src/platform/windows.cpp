// Windows, through the C library's descriptors and the wide (UTF-16) file
// calls, so that any name the user can type opens, long ones too.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h:
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace bckinfo::platform {
namespace {

std::wstring wideFrom(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  wide.pop_back();  // the terminating zero
  return wide;
}

std::string utf8From(const wchar_t* wide, int length) {
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, length, text.data(), bytes, nullptr, nullptr);
  return text;
}

// The name as the wide calls take it: beyond MAX_PATH, as a whole path
// with the \\?\ prefix, which has no length limit.
std::wstring systemName(std::wstring wide) {
  if (wide.size() < MAX_PATH - 12 || wide.starts_with(L"\\\\?\\")) {
    return wide;
  }
  const DWORD need = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (need == 0) return wide;
  std::wstring full(need, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return wide;
  full.resize(got);
  if (full.starts_with(L"\\\\")) {
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return L"\\\\?\\" + full;
}
std::wstring systemName(const char* name) { return systemName(wideFrom(name)); }

int errnoFrom(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    default:
      return EIO;
  }
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Text for a console goes in UTF-16, which shows every character whatever
// the console's code page. A UTF-8 sequence cut at the end of one write
// waits here for the rest.
struct ConsoleCarry {
  char bytes[4];
  std::size_t count = 0;
};
ConsoleCarry consoleCarry[3];

std::size_t completeUtf8Prefix(const char* text, std::size_t count) {
  std::size_t back = 0;
  while (back < count && back < 3 && (static_cast<unsigned char>(text[count - 1 - back]) & 0xc0) == 0x80) ++back;
  if (back == count) return count;
  const auto lead = static_cast<unsigned char>(text[count - 1 - back]);
  const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
  return length > back + 1 ? count - 1 - back : count;
}

bool writeConsole(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    const int part = static_cast<int>(std::min<std::size_t>(text.size(), 1 << 20));
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), part, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), part, wide.data(), length);
    DWORD written = 0;
    if (length > 0 && WriteConsoleW(handle, wide.data(), static_cast<DWORD>(length), &written, nullptr) == 0) {
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(part));
  }
  return true;
}

std::ptrdiff_t writeToConsole(int fd, HANDLE handle, const char* from, std::size_t count) {
  ConsoleCarry& carry = consoleCarry[fd];
  std::string text(carry.bytes, carry.count);
  text.append(from, count);
  const std::size_t complete = completeUtf8Prefix(text.data(), text.size());
  carry.count = text.size() - complete;
  std::memcpy(carry.bytes, text.data() + complete, carry.count);
  text.resize(complete);
  if (!writeConsole(handle, text)) {
    errno = errnoFrom(GetLastError());
    return -1;
  }
  return static_cast<std::ptrdiff_t>(count);
}

// Windows says a path is not found where a file stands in place of one of
// its folders; POSIX says ENOTDIR, and so does this.
int notFoundError(const std::wstring& name) {
  for (std::size_t end = name.find_first_of(L"\\/"); end != std::wstring::npos;
       end = name.find_first_of(L"\\/", end + 1)) {
    if (end == 0 || name[end - 1] == L':' || name[end - 1] == L'\\' || name[end - 1] == L'/') continue;
    const DWORD attributes = GetFileAttributesW(name.substr(0, end).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) break;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
  }
  return ENOENT;
}

std::vector<std::string> argumentTexts;
std::vector<char*> argumentPointers;

// Operands with wildcards. A Windows shell hands them over as typed, and
// each program expands them itself: * stands for any run of characters
// and ? for one, in the last component of a name alone, matched without
// regard to case as Windows matches names. The names that match take the
// operand's place in name order, each with the folder as typed; an operand
// that matches nothing stays as it is, and so does a name without them.
// The names are matched here rather than by FindFirstFile's own pattern,
// which also matches a name by its short 8.3 alias.
bool hasWildcard(std::wstring_view text) { return text.find_first_of(L"*?") != std::wstring_view::npos; }

std::wstring upperCase(std::wstring_view text) {
  std::wstring upper(text);
  if (!upper.empty()) {
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()), upper.data(),
                  static_cast<int>(upper.size()), nullptr, nullptr, 0);
  }
  return upper;
}

// Whether name matches pattern, both upper-cased: each * is given up to
// the shortest run that lets the rest match, widened one character at a
// time should the rest fail.
bool matchesWildcards(std::wstring_view pattern, std::wstring_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::wstring_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = n;
    } else if (star != std::wstring_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  return p == pattern.size();
}

std::vector<std::wstring> expandedOperand(const std::wstring& operand) {
  // A name with the \\?\ prefix has a ? of its own.
  const std::size_t prefix = operand.starts_with(L"\\\\?\\") ? 4 : 0;
  const std::size_t cut = operand.find_last_of(L"\\/:");
  const std::size_t last = cut == std::wstring::npos || cut < prefix ? prefix : cut + 1;
  const std::wstring folder = operand.substr(0, last);
  const std::wstring pattern = upperCase(std::wstring_view(operand).substr(last));
  if (!hasWildcard(pattern) || hasWildcard(std::wstring_view(folder).substr(prefix))) return {operand};

  struct Match {
    std::wstring upper, name;
  };
  std::vector<Match> found;
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileExW(systemName(folder + L"*").c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring_view name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring upper = upperCase(name);
      if (matchesWildcards(pattern, upper)) found.push_back({std::move(upper), folder + entry.cFileName});
    } while (FindNextFileW(search, &entry) != 0);
    FindClose(search);
  }
  if (found.empty()) return {operand};
  std::sort(found.begin(), found.end(),
            [](const Match& a, const Match& b) { return a.upper != b.upper ? a.upper < b.upper : a.name < b.name; });
  std::vector<std::wstring> names;
  for (Match& match : found) names.push_back(std::move(match.name));
  return names;
}

// "bckinfo" for C:\Tools\bckinfo.exe, as the name the program was started by.
std::string programNameFrom(std::string path) {
  const std::size_t slash = path.find_last_of("\\/:");
  if (slash != std::string::npos) path.erase(0, slash + 1);
  if (path.size() > 4 && _stricmp(path.c_str() + path.size() - 4, ".exe") == 0) path.resize(path.size() - 4);
  return path;
}

// A descriptor that is not open is an error to report, as on POSIX, not a
// reason for the C library to end the program.
void ignoreInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned, std::uintptr_t) {}

}  // namespace

// Windows threads commit their stacks as they grow; the reserve is no
// limit a user sets.
void prepareThreads() {}

void ownDescriptorTable() {}

void prepareStandardStreams() {
  _set_invalid_parameter_handler(ignoreInvalidParameter);
  for (int fd : {kStandardInput, kStandardOutput, kStandardError}) {
    if (handleOf(fd) != INVALID_HANDLE_VALUE) _setmode(fd, _O_BINARY);
  }
}

Arguments programArguments(int argc, char* argv[]) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    return {argc, argv};
  }
  argumentTexts.clear();
  for (int i = 0; i < count; ++i) {
    argumentTexts.push_back(utf8From(wide[i], static_cast<int>(std::wcslen(wide[i]))));
  }
  LocalFree(wide);
  if (!argumentTexts.empty()) argumentTexts[0] = programNameFrom(argumentTexts[0]);
  argumentPointers.clear();
  for (std::string& text : argumentTexts) argumentPointers.push_back(text.data());
  argumentPointers.push_back(nullptr);
  return {static_cast<int>(argumentTexts.size()), argumentPointers.data()};
}

std::span<char* const> expandedOperands(std::span<char* const> operands) {
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  texts.clear();
  for (const char* operand : operands) {
    for (const std::wstring& name : expandedOperand(wideFrom(operand))) {
      texts.push_back(utf8From(name.data(), static_cast<int>(name.size())));
    }
  }
  pointers.clear();
  for (std::string& text : texts) pointers.push_back(text.data());
  return pointers;
}

FileStatus statusOf(const char* name) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(systemName(name).c_str(), GetFileExInfoStandard, &data) == 0) {
    return {.error = errnoFrom(GetLastError())};
  }
  FileStatus status;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    status.kind = FileKind::Directory;
  } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
    status.kind = FileKind::Other;
  } else {
    status.kind = FileKind::Regular;
    status.size = static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  }
  return status;
}

// Each name is looked at on its own here.
bool listDirectory(const char*, ListedEntry, void*) { return false; }

int listTreeDirectory(const char* path, bool followLink, TreeListing& listing) {
  // The folder itself, not what a junction or a link in its place points
  // at (unless followLink): its volume and file index are its identity.
  const std::wstring name = systemName(path);
  const HANDLE folder =
      CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
  if (folder == INVALID_HANDLE_VALUE) return errnoFrom(GetLastError());
  BY_HANDLE_FILE_INFORMATION information{};
  const bool told = GetFileInformationByHandle(folder, &information) != 0;
  const DWORD toldError = told ? 0 : GetLastError();
  CloseHandle(folder);
  if (!told) return errnoFrom(toldError);
  if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return ENOTDIR;
  if (!followLink && (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) return ENOTDIR;
  const DirectoryIdentity identity{information.dwVolumeSerialNumber,
                                   static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 |
                                       information.nFileIndexLow};
  if (!listing.enter(identity)) return 0;
  std::wstring pattern = name;
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : errnoFrom(error);
  }
  int error = 0;
  do {
    const wchar_t* entry = found.cFileName;
    if (entry[0] == L'.' && (entry[1] == L'\0' || (entry[1] == L'.' && entry[2] == L'\0'))) continue;
    const DWORD attributes = found.dwFileAttributes;
    // A reparse point (a symbolic link, a junction, a mount point) is
    // never followed; a device never shows in a listing.
    const EntryKind kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::Link
                           : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? EntryKind::Directory
                           : (attributes & FILE_ATTRIBUTE_DEVICE)      ? EntryKind::Other
                                                                       : EntryKind::Regular;
    listing.entry(utf8From(entry, static_cast<int>(std::wcslen(entry))).c_str(), kind);
  } while (FindNextFileW(search, &found) != 0);
  if (const DWORD last = GetLastError(); last != ERROR_NO_MORE_FILES) error = errnoFrom(last);
  FindClose(search);
  return error;
}

FileStatus statusOf(int fd) {
  struct _stat64 status {};
  if (_fstat64(fd, &status) != 0) return {.error = errno};
  FileStatus result;
  if ((status.st_mode & _S_IFMT) == _S_IFREG) {
    result.kind = FileKind::Regular;
    result.size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  } else if ((status.st_mode & _S_IFMT) == _S_IFDIR) {
    result.kind = FileKind::Directory;
  }
  return result;
}

int openForReading(const char* name, bool, int& error) {
  // A directory cannot be opened as a file here; it is told by its
  // attributes, as POSIX tells it by EISDIR.
  const std::wstring wide = systemName(name);
  const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd >= 0) {
    error = 0;
    return fd;
  }
  error = errno;
  // A name Windows cannot have (one with a wildcard that matched nothing,
  // say) is a name no file has.
  if (error == EINVAL && GetLastError() == ERROR_INVALID_NAME) error = ENOENT;
  if (error == EACCES) {
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) error = EISDIR;
  } else if (error == ENOENT) {
    error = notFoundError(wide);
  }
  return -1;
}

void closeFile(int fd) { _close(fd); }

std::ptrdiff_t readSome(int fd, void* to, std::size_t count) {
  return _read(fd, to, static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX)));
}

std::ptrdiff_t readAt(int fd, void* to, std::size_t count, std::uint64_t offset) {
  const HANDLE handle = handleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    errno = ESPIPE;
    return -1;
  }
  // A read at an offset on a handle opened for reading in turn moves its
  // file pointer too, which pread() leaves alone: it is put back, so that
  // the reads in turn after it go on from where they were.
  LARGE_INTEGER was{};
  const bool pointerKnown = SetFilePointerEx(handle, LARGE_INTEGER{}, &was, FILE_CURRENT) != 0;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const BOOL read = ReadFile(handle, to, static_cast<DWORD>(std::min<std::size_t>(count, INT_MAX)), &got, &at);
  const DWORD error = read == 0 ? GetLastError() : 0;
  if (pointerKnown) SetFilePointerEx(handle, was, nullptr, FILE_BEGIN);
  if (read == 0) {
    if (error == ERROR_HANDLE_EOF) return 0;
    errno = errnoFrom(error);
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t writeSome(int fd, const void* from, std::size_t count) {
  const HANDLE handle = handleOf(fd);
  if (fd >= 0 && fd <= kStandardError && isConsole(handle)) {
    return writeToConsole(fd, handle, static_cast<const char*>(from), count);
  }
  const int written = _write(fd, from, static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX)));
  if (written < 0) {
    // A pipe whose reader has gone: the C library says EINVAL.
    const DWORD error = GetLastError();
    if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED) errno = EPIPE;
  }
  return written;
}

bool isTerminal(int fd) { return isConsole(handleOf(fd)); }

std::size_t terminalColumns(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO information{};
  if (GetConsoleScreenBufferInfo(handleOf(fd), &information) == 0) return 0;
  const int columns = information.srWindow.Right - information.srWindow.Left + 1;
  return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

bool terminalTakesUtf8() { return true; }

std::ptrdiff_t readAtIfCached(int, void*, std::size_t, std::uint64_t) {
  errno = EOPNOTSUPP;
  return -1;
}

void adviseWillNeed(int, std::uint64_t, std::uint64_t) {}

int openUncached(int) { return -1; }

int openAgain(int) { return -1; }

std::uint64_t offsetOf(int fd) {
  const long long at = _lseeki64(fd, 0, SEEK_CUR);
  return at > 0 ? static_cast<std::uint64_t>(at) : 0;
}

bool standardInputOpen() {
  // A process started without standard input has no handle, or one that
  // names nothing.
  const HANDLE handle = handleOf(kStandardInput);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || handle == reinterpret_cast<HANDLE>(-2)) return false;
  SetLastError(NO_ERROR);
  return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

// The C library's own table of descriptors holds 2048, handed out up to
// that with no holes to probe for: the limit less the three standard ones
// stands for them.
std::size_t freeDescriptors(std::size_t wanted) { return std::min<std::size_t>(wanted, std::size_t{2048} - 3); }

bool addressSpaceLimited() { return false; }

const char* errorText(int error) { return std::strerror(error); }
int errorNumber(int error) { return error; }

std::string workingDirectory() {
  std::vector<wchar_t> here(MAX_PATH + 1);
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(here.size()), here.data());
    if (length == 0) return std::string();
    if (length < here.size()) return utf8From(here.data(), static_cast<int>(length));
    here.resize(length + 1);
  }
}

// Windows has no names for the process's own descriptors.
bool namesOwnDescriptors(std::string_view, std::string_view) { return false; }

FileStatus statusAheadOfTurn(const char* name, std::string_view) { return statusOf(name); }

void* openLibrary(const char* name, int version, std::string& error) {
  // MSYS2's name for the library, then that of a build of its own.
  const std::wstring versioned = wideFrom(("lib" + std::string(name) + "-" + std::to_string(version) + ".dll").c_str());
  const std::wstring plain = wideFrom((std::string(name) + ".dll").c_str());
  HMODULE library = LoadLibraryW(versioned.c_str());
  if (library == nullptr) {
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    error = length > 0 ? utf8From(text, static_cast<int>(length)) : "Windows error " + std::to_string(code);
    if (text != nullptr) LocalFree(text);
    while (!error.empty() && (error.back() == '\n' || error.back() == '\r' || error.back() == ' ')) error.pop_back();
    library = LoadLibraryW(plain.c_str());
  }
  return static_cast<void*>(library);
}

void* librarySymbol(void* library, const char* symbol) {
  const FARPROC function = GetProcAddress(static_cast<HMODULE>(library), symbol);
  void* address = nullptr;
  static_assert(sizeof address == sizeof function);
  std::memcpy(&address, &function, sizeof address);
  return address;
}

void closeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

// libarchive converts names by the process's code page here, with no
// locale of the thread's to set.
ArchiveNameLocale::ArchiveNameLocale() = default;
ArchiveNameLocale::~ArchiveNameLocale() = default;

int createNewFile(const char* directory, NewFile& file) {
  file = NewFile{};
  file.directory = directory;
  // A file where the directory should be: as POSIX says it, not "no such file".
  const DWORD attributes = GetFileAttributesW(systemName(directory).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    file.temporary = ".bckinfo-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + ".part";
    const std::wstring path = systemName((file.directory + "\\" + file.temporary).c_str());
    file.fd = _wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (file.fd >= 0) return 0;
    if (errno == ENOENT && attempt == 0 && _wmkdir(systemName(directory).c_str()) == 0) continue;
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int copyRange(int, std::uint64_t, int, std::uint64_t, std::uint64_t) { return ENOSYS; }

void startWriteBack(int, std::uint64_t, std::uint64_t) {}

int writeAt(int fd, const void* from, std::size_t count, std::uint64_t offset) {
  const HANDLE handle = handleOf(fd);
  const auto* bytes = static_cast<const std::uint8_t*>(from);
  while (count > 0) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    if (!WriteFile(handle, bytes, piece, &written, &at) || written == 0) {
      return GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
    }
    bytes += written;
    count -= written;
    offset += written;
  }
  return 0;
}

int nameNewFile(NewFile& file, const std::string& name) {
  if (file.fd >= 0) {
    // Flushed and closed once: a file open here cannot be moved.
    if (_commit(file.fd) != 0) return errno;
    _close(file.fd);
    file.fd = -1;
  }
  const std::wstring from = systemName((file.directory + "\\" + file.temporary).c_str());
  const std::wstring to = systemName((file.directory + "\\" + name).c_str());
  // Without MOVEFILE_REPLACE_EXISTING a file of that name is never replaced.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    file.named = true;
    return 0;
  }
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : EIO;
}

void discardNewFile(NewFile& file) {
  if (file.fd >= 0) _close(file.fd);
  file.fd = -1;
  if (!file.named && !file.temporary.empty()) {
    _wunlink(systemName((file.directory + "\\" + file.temporary).c_str()).c_str());
  }
  file.temporary.clear();
}

}  // namespace bckinfo::platform
