// What a directory's listing tells of the operands in it: a kind it gives
// is the kind stat() gives, and where it cannot say, the operand stays
// unknown and is looked at alone.
#include "cli/listed_kinds.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace bckinfo::cli {
namespace {

class ListedKindsTest : public ::testing::Test {
 protected:
  void file(const std::string& name) const { std::ofstream(folder + "/" + name) << "x"; }

  // The kinds learnt for names, each given as operand folder/name (or as
  // written, when it starts with '@').
  std::vector<ListedKinds::Kind> learn(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      texts.push_back(name[0] == '@' ? name.substr(1) : folder + "/" + name);
    }
    for (std::string& text : texts) operands.push_back(text.data());
    ListedKinds kinds(operands);
    const std::atomic<bool> stop{false};
    kinds.learn(stop);
    std::vector<ListedKinds::Kind> learnt;
    for (std::size_t i = 0; i < operands.size(); ++i) learnt.push_back(kinds.kindOf(i));
    return learnt;
  }

  bckinfo::testing::ScratchFolder scratch;
  const std::string& folder = scratch.path;
  std::vector<std::string> texts;
  std::vector<char*> operands;
};

TEST_F(ListedKindsTest, AListedKindIsWhatTheFileIsAndTheRestStayUnknown) {
  for (int i = 0; i < 20; ++i) file("s" + std::to_string(i) + ".bck");
  ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("s0.bck", (folder + "/link").c_str()), 0);
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back("s" + std::to_string(i) + ".bck");
  const std::vector<std::pair<std::string, ListedKinds::Kind>> cases = {
      {"sub", ListedKinds::kDirectory},
      {"fifo", ListedKinds::kOther},
      {"link", ListedKinds::kUnknown},       // a link is followed by stat(), not by a listing
      {"missing", ListedKinds::kUnknown},    // not listed at all
      {"s1.bck", ListedKinds::kRegular},     // a name given twice
      {"sub/", ListedKinds::kUnknown},       // no plain name last
      {"sub/..", ListedKinds::kUnknown},
      {"S1.BCK", ListedKinds::kUnknown},     // spelt otherwise than listed
  };
  for (const auto& [name, kind] : cases) names.push_back(name);
  const std::vector<ListedKinds::Kind> learnt = learn(names);
  // A file system that leaves kinds out of its listings leaves all unknown.
  if (learnt[0] == ListedKinds::kUnknown) {
    for (const ListedKinds::Kind kind : learnt) EXPECT_EQ(kind, ListedKinds::kUnknown);
    GTEST_SKIP() << "this file system's listings tell no kinds";
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(learnt[static_cast<std::size_t>(i)], ListedKinds::kRegular) << i;
  for (std::size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(learnt[20 + k], cases[k].second) << cases[k].first;
}

TEST_F(ListedKindsTest, AFolderOfFewOperandsIsNotListed) {
  for (int i = 0; i < 20; ++i) file("s" + std::to_string(i) + ".bck");
  std::vector<std::string> names;
  for (std::size_t i = 0; i + 1 < ListedKinds::kOperandsListed; ++i) names.push_back("s" + std::to_string(i) + ".bck");
  for (const ListedKinds::Kind kind : learn(names)) EXPECT_EQ(kind, ListedKinds::kUnknown);
}

TEST_F(ListedKindsTest, RelativeNamesAreListedInTheWorkingFolder) {
  for (int i = 0; i < 20; ++i) file("s" + std::to_string(i) + ".bck");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  std::vector<std::string> names;
  for (const std::string start : {"", "./"}) {
    for (int i = 0; i < 20; ++i) names.push_back("@" + start + "s" + std::to_string(i) + ".bck");
  }
  const std::vector<ListedKinds::Kind> learnt = learn(names);
  std::filesystem::current_path(before);
  if (learnt[0] == ListedKinds::kUnknown) GTEST_SKIP() << "this file system's listings tell no kinds";
  for (const ListedKinds::Kind kind : learnt) EXPECT_EQ(kind, ListedKinds::kRegular);
}

}  // namespace
}  // namespace bckinfo::cli
