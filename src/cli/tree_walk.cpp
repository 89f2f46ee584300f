/*
 * Walks a tree depth first with a stack of levels instead of recursion. begin() clears the state
 * and lists the root; next() takes entries from the level at the back, drops that level once used
 * up, and calls enter() for a directory, which puts a new level on top. The platform listing calls
 * back into Listing, which settles whether the directory is entered and collects its names.
 */
#include "cli/tree_walk.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

namespace bckinfo::cli {
namespace {

// The path a listing is asked for: without the '/' that ends it, which
// would follow a link in its place, unless that is all there is.
std::string withoutEndSlash(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return std::string(path);
}

}  // namespace

int TreeWalk::enter(std::string path, bool top) {
  struct Listing final : platform::TreeListing {
    TreeWalk& walk;
    Level level;
    bool top;
    bool entered = false;
    bool tooLarge = false;

    Listing(TreeWalk& walk, std::string path, bool top) : walk(walk), top(top) { level.path = std::move(path); }
    bool enter(const platform::DirectoryIdentity& identity) override {
      // The top's device is stored before the comparison below, so the top itself passes it.
      if (top) walk.device_ = identity.device;
      if (walk.oneFileSystem_ && identity.device != walk.device_) return false;
      entered = walk.entered_.insert(identity).second;
      return entered;
    }
    void entry(const char* name, platform::EntryKind kind) override {
      if (kind != platform::EntryKind::Regular && kind != platform::EntryKind::Directory) return;
      const std::string_view text = name;
      const std::size_t length = text.size() + (kind == platform::EntryKind::Directory ? 1 : 0);
      // Offsets are 32 bits wide: for a directory "lib" (length 4) the limit is 4294967290 bytes
      // of names. Past it the entry is dropped, and enter() returns EOVERFLOW.
      if (level.names.size() > std::numeric_limits<std::uint32_t>::max() - length - 1) {
        tooLarge = true;
        return;
      }
      level.entries.push_back({static_cast<std::uint32_t>(level.names.size()), static_cast<std::uint32_t>(length), kind});
      level.names.append(text);
      if (kind == platform::EntryKind::Directory) level.names.push_back('/');
    }
  } listing(*this, std::move(path), top);

  const int error = platform::listTreeDirectory(withoutEndSlash(listing.level.path).c_str(), top, listing);
  if (!listing.entered) return error;
  Level& level = listing.level;
  // The '/' counts in the order: "a-b", "a.txt", "a/", "a0".
  std::sort(level.entries.begin(), level.entries.end(),
            [&level](const Entry& a, const Entry& b) { return level.nameOf(a) < level.nameOf(b); });
  // Pushed even after an error, so that what was listed is still walked.
  levels_.push_back(std::move(level));
  return error != 0 ? error : listing.tooLarge ? EOVERFLOW : 0;
}

int TreeWalk::begin(std::string_view root) {
  levels_.clear();
  entered_.clear();
  std::string path(root);
  if (path.empty() || path.back() != '/') path.push_back('/');
  return enter(std::move(path), true);
}

bool TreeWalk::next(Batch& batch, std::size_t most) {
  batch.paths.clear();
  batch.files.clear();
  batch.failedPath.reset();
  batch.error = 0;
  std::vector<std::size_t> starts;
  while (!levels_.empty() && starts.size() < most) {
    Level& top = levels_.back();
    if (top.next == top.entries.size()) {
      levels_.pop_back();
      continue;
    }
    // Advanced before enter(), so a directory that fails is not tried again by the next call.
    const Entry& entry = top.entries[top.next++];
    const std::string_view name = top.nameOf(entry);
    if (entry.kind == platform::EntryKind::Regular) {
      starts.push_back(batch.paths.size());
      batch.paths.append(top.path).append(name).push_back('\0');
      continue;
    }
    // A copy, because enter() may reallocate levels_ and leave top, entry and name dangling.
    std::string path = top.path + std::string(name);
    if (const int error = enter(path, false); error != 0) {
      batch.failedPath = withoutEndSlash(path);
      batch.error = error;
      break;
    }
  }
  // Pointers are made only now, since paths may move while it grows; "d/a" and "d/b" start at 0
  // and 4.
  for (const std::size_t start : starts) batch.files.push_back(batch.paths.data() + start);
  return !batch.files.empty() || batch.failedPath || !levels_.empty();
}

}  // namespace bckinfo::cli
