#include "cli/listed_kinds.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bckinfo::cli {
namespace {

// The directory an operand names its file in, and the file's name there;
// false where the last part is no plain name ("a/", "a/..", "-").
bool splitName(std::string_view operand, std::string_view& directory, std::string_view& name) {
  const std::size_t slash = operand.rfind('/');
  name = slash == std::string_view::npos ? operand : operand.substr(slash + 1);
  if (slash == std::string_view::npos) {
    directory = ".";
  } else {
    directory = slash == 0 ? operand.substr(0, 1) : operand.substr(0, slash);
  }
  return !name.empty() && name != "." && name != ".." && operand != "-";
}

ListedKinds::Kind kindFrom(platform::FileKind kind) {
  switch (kind) {
    case platform::FileKind::Regular:
      return ListedKinds::kRegular;
    case platform::FileKind::Directory:
      return ListedKinds::kDirectory;
    case platform::FileKind::Other:
      break;
  }
  return ListedKinds::kOther;
}

// One directory's listing, matched against the names of its operands.
struct Listing {
  std::unordered_multimap<std::string_view, std::size_t> operands;  // name, operand
  std::atomic<ListedKinds::Kind>* kinds;
  const std::atomic<bool>* stop;
  std::size_t entriesLeft;
};

bool noteEntry(void* context, const char* name, const platform::FileKind* kind) {
  Listing& listing = *static_cast<Listing*>(context);
  if (kind != nullptr) {
    const auto [first, last] = listing.operands.equal_range(name);
    for (auto it = first; it != last; ++it) {
      listing.kinds[it->second].store(kindFrom(*kind), std::memory_order_relaxed);
    }
  }
  return --listing.entriesLeft > 0 && !listing.stop->load(std::memory_order_relaxed);
}

}  // namespace

ListedKinds::ListedKinds(std::span<char* const> operands)
    : operands_(operands), kinds_(std::make_unique<std::atomic<Kind>[]>(operands.size())) {}

void ListedKinds::learn(const std::atomic<bool>& stop) {
  // The operands of each directory, in the order the directories first
  // come, which is the order the pool needs them in.
  std::unordered_map<std::string_view, std::vector<std::size_t>> byDirectory;
  std::vector<std::string_view> directories;
  for (std::size_t i = 0; i < operands_.size(); ++i) {
    std::string_view directory;
    std::string_view name;
    if (!splitName(operands_[i], directory, name)) continue;
    auto [entry, added] = byDirectory.try_emplace(directory);
    if (added) directories.push_back(directory);
    entry->second.push_back(i);
  }
  for (const std::string_view directory : directories) {
    const std::vector<std::size_t>& inIt = byDirectory[directory];
    if (inIt.size() < kOperandsListed) continue;
    Listing listing{{}, kinds_.get(), &stop, inIt.size() * kEntriesPerOperand + kEntriesSpared};
    listing.operands.reserve(inIt.size());
    for (const std::size_t i : inIt) {
      std::string_view unused;
      std::string_view name;
      splitName(operands_[i], unused, name);
      listing.operands.emplace(name, i);
    }
    platform::listDirectory(std::string(directory).c_str(), noteEntry, &listing);
    if (stop.load(std::memory_order_relaxed)) return;
  }
}

}  // namespace bckinfo::cli
