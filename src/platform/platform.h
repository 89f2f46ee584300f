#pragma once

// What differs between the systems the program runs on, behind one set of
// calls: files opened by name and read (at offsets too), the standard
// streams, the descriptor limit, and a pause in a spin wait. posix.cpp
// serves Linux, the BSDs and macOS; windows.cpp serves Windows.
//
// Files are the C library's integer descriptors on both. Every call that
// can fail returns the error number (an errno value) or sets errno as its
// POSIX counterpart does; names are UTF-8 on every system.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#endif

namespace bckinfo::platform {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Whether the program can start threads: not as a WebAssembly module built
// without them (the page's), where every read is done in turn.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool kThreads = false;
#else
inline constexpr bool kThreads = true;
#endif

// Sets up the standard streams before anything is read or written: on
// Windows they carry bytes unchanged (no CRLF, no end at a 0x1a byte).
void prepareStandardStreams();

// Gives the threads the program starts (those that read ahead, those that
// check blocks) a stack of what they need rather than the process's
// default of megabytes: under a limit on address space (ulimit -v) a
// pool of them then leaves room for the run's own buffers.
void prepareThreads();
// Gives the calling thread a table of descriptors of its own, a copy of
// the process's, where the system can (Linux): the files it then opens
// and closes take no lock that the other threads' opens wait on. Threads
// that open many files in turn gain most; their descriptors are not seen
// by other threads, nor theirs by it. Does nothing elsewhere.
void ownDescriptorTable();

// The program's arguments as UTF-8, whatever the system hands main().
// Lives as long as the program.
struct Arguments {
  int count;
  char** values;
};
Arguments programArguments(int argc, char* argv[]);

// The names the operands stand for. A Windows shell hands a wildcard over
// as typed, and each program expands it itself: there an operand with *
// or ? in its last component is the names that match it, in name order,
// and one that matches nothing stays as typed. Elsewhere the shell has
// expanded them already, and the operands are returned as they are. Only
// operands are expanded: an option's argument (--repair DIR) is taken as
// typed. Lives until the next call.
std::span<char* const> expandedOperands(std::span<char* const> operands);

enum class FileKind { Regular, Directory, Other };
struct FileStatus {
  int error = 0;  // 0: the other fields hold
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;  // regular files
};
// What name is, following links, as stat() tells.
FileStatus statusOf(const char* name);
// What an open descriptor is, as fstat() tells.
FileStatus statusOf(int fd);

// A directory's entries and what each is, as the listing itself tells,
// with no stat() of each: seen(name, kind) for each entry until it
// returns false, kind null where the listing does not say (a link, a
// file system that leaves it out). False: the directory could not be
// read, or listings tell no kinds here (Windows), and nothing was seen.
using ListedEntry = bool (*)(void* context, const char* name, const FileKind* kind);
bool listDirectory(const char* path, ListedEntry seen, void* context);

// One directory of a tree walk. listTreeDirectory() opens it (through a
// link in its last part only when followLink), tells enter() what it is,
// and, if enter() returns true, tells entry() each of its entries but "."
// and "..", with its kind from the listing, or, where the listing leaves
// it out, from a look at the entry itself that follows no link. A link is
// never followed: it is a Link.
enum class EntryKind : std::uint8_t { Regular, Directory, Link, Other };
struct DirectoryIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
class TreeListing {
 public:
  virtual bool enter(const DirectoryIdentity& identity) = 0;
  virtual void entry(const char* name, EntryKind kind) = 0;

 protected:
  ~TreeListing() = default;
};
// Returns 0, or the error number of the open or of a read part way (the
// entries read before it were told).
int listTreeDirectory(const char* path, bool followLink, TreeListing& listing);

// Opens name for reading bytes as they are, not passed on to programs the
// process starts. aheadOfTurn: a FIFO put in its place does not hold up
// the open, and a terminal does not become the controlling one. Returns
// the descriptor, or -1 with error set.
int openForReading(const char* name, bool aheadOfTurn, int& error);
void closeFile(int fd);

// As read(), pread() and write(): the count of bytes moved, 0 at the end,
// -1 with errno set. readAt fails on what cannot seek (ESPIPE).
std::ptrdiff_t readSome(int fd, void* to, std::size_t count);
std::ptrdiff_t readAt(int fd, void* to, std::size_t count, std::uint64_t offset);
std::ptrdiff_t writeSome(int fd, const void* from, std::size_t count);
// As readAt, but only what is in memory already: -1 with errno EAGAIN when
// the read would wait for the disk, EOPNOTSUPP where that cannot be asked.
std::ptrdiff_t readAtIfCached(int fd, void* to, std::size_t count, std::uint64_t offset);
// Tells the system that length bytes at offset will be read soon; a hint
// that may do nothing.
void adviseWillNeed(int fd, std::uint64_t offset, std::uint64_t length);
// A descriptor of its own on the file fd reads, whose reads go past the
// page cache, straight from the disk into the buffer (O_DIRECT): for a
// file read in large requests where its pages are not in memory. -1 where
// the system or the file system has none. Such reads need offsets,
// counts and buffers aligned to kUncachedAlignment.
int openUncached(int fd);
constexpr std::size_t kUncachedAlignment = 4096;
// A descriptor of its own on the file fd reads, through the page cache as
// fd, but with a file description (and so the system's read-ahead of the
// file) of its own: for reads of the file on other threads that should
// not change how the system reads ahead for fd's. -1 where there is none.
int openAgain(int fd);

// Where the file offset of fd stands; 0 when it has none (a pipe).
std::uint64_t offsetOf(int fd);

// Whether fd is an interactive terminal (a console on Windows).
bool isTerminal(int fd);
// How many characters a line of the terminal fd holds; 0 when it cannot
// be told.
std::size_t terminalColumns(int fd);
// Whether text for the terminal is to be UTF-8 (from the locale on POSIX;
// always on Windows, where the console is written in UTF-16).
bool terminalTakesUtf8();
// Whether descriptor 0 is open at all.
bool standardInputOpen();

// How many descriptors below the limit are free, counting no further than
// wanted.
std::size_t freeDescriptors(std::size_t wanted);

// Whether the process's address space is limited (ulimit -v).
bool addressSpaceLimited();

// A file written into a directory under a name of its own, and given the
// name it is for only once it is whole and on the disk, so that no reader
// ever sees it part written and no file of that name is ever replaced.
//
//   NewFile file;
//   if (createNewFile(directory, file) == 0) { writeAt(...); nameNewFile(file, name); }
//   discardNewFile(file);  // whatever happened: removes it unless it was named
struct NewFile {
  int fd = -1;
  std::string directory;
  std::string temporary;  // its name in the directory until it is named
  bool named = false;
};
// Creates a new file, exclusively, in directory (created first when it is
// missing and its parent is not, as mkdir makes it). Returns 0 or the error number.
int createNewFile(const char* directory, NewFile& file);
// Writes count bytes at offset. Returns 0 or the error number (EFBIG past
// a limit on file size, ENOSPC, EDQUOT: the signal for a file too large
// is ignored while the program writes).
int writeAt(int fd, const void* from, std::size_t count, std::uint64_t offset);
// Copies count bytes at fromOffset in from to toOffset in to, inside the
// system (copy_file_range: within one file system, with no bytes through
// the program). Returns 0, or the error number; ENOSYS, EXDEV, EINVAL or
// EOPNOTSUPP when the system will not copy between these two files, and
// then nothing has been written.
int copyRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset, std::uint64_t count);
// Starts writing the count bytes at offset of a file out to the disk, and
// returns without waiting for them: the flush before it is named then has
// little left to wait for. Nothing where the system has no such call.
void startWriteBack(int fd, std::uint64_t offset, std::uint64_t count);
// Flushes the file to the disk, then gives it name in its directory,
// never replacing a file of that name (EEXIST then), and flushes the
// directory. Returns 0 or the error number.
int nameNewFile(NewFile& file, const std::string& name);
// Closes the file, and removes it unless it was named.
void discardNewFile(NewFile& file);

// An error number as reports give it: its text, and its number for
// JSON. Those of the system's C library, but in the page's WebAssembly
// module, whose C library numbers and words errors as no system the tool
// runs on does (EIO is 29 there, and "I/O error"): it gives those of
// Linux, so that its reports are the command line's byte for byte.
const char* errorText(int error);
int errorNumber(int error);

// The working directory, empty when it cannot be told.
std::string workingDirectory();

// Whether name means one of the process's own descriptors, or what the
// process or the calling thread is: /dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd and what is in it, /proc and what is in it, as its text tells
// once repeated slashes, "." and ".." are taken out (a relative name read
// from workingDirectory). What such a name opens differs between threads
// with descriptor tables of their own, and from one moment to the next.
// No name means one on Windows.
bool namesOwnDescriptors(std::string_view name, std::string_view workingDirectory);
// What name is, as statusOf(name) tells, to a thread that would open it
// ahead of its turn: Other, as for a device, where name is a symbolic link
// that leads, link by link, to a name namesOwnDescriptors() tells (the
// folders on the way taken as their names say). No more system calls than
// statusOf() but for a link.
FileStatus statusAheadOfTurn(const char* name, std::string_view workingDirectory);

// A shared library opened while the program runs, for what it can do
// without (libarchive, opened when the first archive is met rather than at
// every start): openLibrary("archive", 13, error) opens the system's name
// for version 13 of it (libarchive.so.13, libarchive.13.dylib,
// libarchive-13.dll), else its name with no version, which only a
// development package may install. Null when neither opens, and error the
// loader's words on the first. Only a program linked to shared libraries
// opens any (built with BCKINFO_OPENS_LIBRARIES): a static one has linked
// in what it uses, and its C library may have no loader to open them with.
void* openLibrary(const char* name, int version, std::string& error);
// The address of a function of the library; null when it has none.
void* librarySymbol(void* library, const char* symbol);
void closeLibrary(void* library);

// Names of archive members as libarchive gives them. While one of these
// lives, the calling thread's character set is UTF-8 where threads have
// locales of their own (POSIX): libarchive then gives a name stored as
// UTF-8 as it is, and one stored in no declared set byte for byte, where
// in the C locale the program runs in it fails on the first. On Windows,
// libarchive keeps names as UTF-16 and its plain form is the ANSI code
// page's: there its UTF-8 form is the one to take (kArchiveNamesUtf8First),
// and a name stored in no declared set is to be read as UTF-8
// (kArchiveUndeclaredNamesCharset), not in the OEM code page, so that it
// comes out as on POSIX; a name that is then no UTF-8 cannot be had.
class ArchiveNameLocale {
 public:
  ArchiveNameLocale();
  ~ArchiveNameLocale();
  ArchiveNameLocale(const ArchiveNameLocale&) = delete;
  ArchiveNameLocale& operator=(const ArchiveNameLocale&) = delete;

 private:
  void* previous_ = nullptr;
};
#ifdef _WIN32
inline constexpr bool kArchiveNamesUtf8First = true;
inline constexpr const char* kArchiveUndeclaredNamesCharset = "UTF-8";
#else
inline constexpr bool kArchiveNamesUtf8First = false;
inline constexpr const char* kArchiveUndeclaredNamesCharset = nullptr;
#endif

// Tells the processor that this thread is spinning, where it has a way to
// be told; a spin that is only a loop elsewhere.
inline void pauseInSpin() {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
  _mm_pause();
#elif (defined(__aarch64__) || (defined(__ARM_ARCH) && __ARM_ARCH >= 7)) && defined(__GNUC__)
  __asm__ __volatile__("yield");
#endif
}

}  // namespace bckinfo::platform
