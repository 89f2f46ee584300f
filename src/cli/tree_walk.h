#pragma once

// The regular files of a directory tree, in the order LC_ALL=C sort gives
// their paths: the entries of each directory in byte order of their names,
// a directory's as if its name ended in '/', depth first. They are handed
// out a batch at a time, so that what the walk holds stays bounded by the
// batch and the listings of the directories it is in.
//
// Inside the tree no link is followed, nothing but regular files and
// directories is handed out or entered (a FIFO, a socket or a device is
// passed over, never opened), a directory already entered (a bind mount,
// a loop) is not entered again, and with oneFileSystem no directory on
// another file system than the tree's top is entered.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"

namespace bckinfo::cli {

class TreeWalk {
 public:
  explicit TreeWalk(bool oneFileSystem) : oneFileSystem_(oneFileSystem) {}

  // Begins the walk of the directory root (a link to it is followed).
  // Returns 0, or the error number of its listing.
  int begin(std::string_view root);

  struct Batch {
    std::string paths;            // each path ends in a zero byte
    std::vector<char*> files;     // into paths
    std::optional<std::string> failedPath;  // a directory that could not be read, after the files
    int error = 0;                          // and why
  };
  // The next files, at most most of them, up to a directory that could not
  // be read, if one comes. Returns false once the walk is over.
  bool next(Batch& batch, std::size_t most);

 private:
  struct Entry {
    std::uint32_t name;    // offset of its name in names; a directory's ends in '/'
    std::uint32_t length;  // of its name
    platform::EntryKind kind;
  };
  struct Level {
    std::string path;  // with a '/' at the end
    std::string names;
    std::vector<Entry> entries;
    std::size_t next = 0;

    std::string_view nameOf(const Entry& entry) const { return std::string_view(names).substr(entry.name, entry.length); }
  };
  struct IdentityHash {
    std::size_t operator()(const platform::DirectoryIdentity& id) const {
      return std::hash<std::uint64_t>{}(id.inode * 0x9e3779b97f4a7c15u ^ id.device);
    }
  };
  struct IdentityEqual {
    bool operator()(const platform::DirectoryIdentity& a, const platform::DirectoryIdentity& b) const {
      return a.device == b.device && a.inode == b.inode;
    }
  };

  // Lists the directory path (ending in '/') onto the stack; returns 0 when
  // it was listed or is not to be entered, else the error number.
  int enter(std::string path, bool top);

  bool oneFileSystem_;
  std::uint64_t device_ = 0;  // the top's
  std::vector<Level> levels_;
  std::unordered_set<platform::DirectoryIdentity, IdentityHash, IdentityEqual> entered_;
};

}  // namespace bckinfo::cli
