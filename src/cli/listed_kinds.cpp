#include "cli/listed_kinds.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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

// One directory's listing, matched against the names of its operands: an
// open-addressed table of them, made in one allocation and searched with
// no allocation, since it is made and searched for thousands of names.
struct Listing {
  std::vector<std::pair<std::string_view, std::size_t>> operands;  // name, operand
  std::vector<std::uint32_t> slots;                                 // an index into operands, + 1; 0: free
  std::size_t mask = 0;
  std::atomic<ListedKinds::Kind>* kinds;
  const std::atomic<bool>* stop;
  std::size_t entriesLeft;

  void index() {
    std::size_t size = 2;
    while (size < 2 * operands.size()) size *= 2;
    slots.assign(size, 0);
    mask = size - 1;
    for (std::size_t k = 0; k < operands.size(); ++k) {
      std::size_t slot = std::hash<std::string_view>{}(operands[k].first) & mask;
      while (slots[slot] != 0) slot = (slot + 1) & mask;
      slots[slot] = static_cast<std::uint32_t>(k + 1);
    }
  }
};

bool noteEntry(void* context, const char* name, const platform::FileKind* kind) {
  Listing& listing = *static_cast<Listing*>(context);
  if (kind != nullptr) {
    const std::string_view entry = name;
    // Every operand of that name: one may be given more than once.
    for (std::size_t slot = std::hash<std::string_view>{}(entry) & listing.mask; listing.slots[slot] != 0;
         slot = (slot + 1) & listing.mask) {
      const auto& [operandName, operand] = listing.operands[listing.slots[slot] - 1];
      if (operandName == entry) listing.kinds[operand].store(kindFrom(*kind), std::memory_order_relaxed);
    }
  }
  return --listing.entriesLeft > 0 && !listing.stop->load(std::memory_order_relaxed);
}

}  // namespace

ListedKinds::ListedKinds(std::span<char* const> operands)
    : operands_(operands), kinds_(std::make_unique<std::atomic<Kind>[]>(operands.size())) {}

void ListedKinds::learn(const std::atomic<bool>& stop) {
  // The operands of each directory, in the order the directories first
  // come, which is the order the pool needs them in. Most runs name one
  // directory throughout, or a few in turn.
  std::unordered_map<std::string_view, std::vector<std::pair<std::string_view, std::size_t>>> byDirectory;
  std::vector<std::string_view> directories;
  std::string_view last;
  std::vector<std::pair<std::string_view, std::size_t>>* lastOperands = nullptr;
  for (std::size_t i = 0; i < operands_.size(); ++i) {
    std::string_view directory;
    std::string_view name;
    if (!splitName(operands_[i], directory, name)) continue;
    if (lastOperands == nullptr || directory != last) {
      auto [entry, added] = byDirectory.try_emplace(directory);
      if (added) directories.push_back(directory);
      last = directory;
      lastOperands = &entry->second;
    }
    lastOperands->emplace_back(name, i);
  }
  for (const std::string_view directory : directories) {
    std::vector<std::pair<std::string_view, std::size_t>>& inIt = byDirectory[directory];
    if (inIt.size() < kOperandsListed || inIt.size() >= UINT32_MAX) continue;
    Listing listing{std::move(inIt), {}, 0, kinds_.get(), &stop, 0};
    listing.entriesLeft = listing.operands.size() * kEntriesPerOperand + kEntriesSpared;
    listing.index();
    platform::listDirectory(std::string(directory).c_str(), noteEntry, &listing);
    if (stop.load(std::memory_order_relaxed)) return;
  }
}

}  // namespace bckinfo::cli
