// Names that mean the process's own descriptors, which only the run may
// open, at its turn: by their text, and through symbolic links to them.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "scratch_folder.h"

namespace bckinfo::platform {
namespace {

TEST(OwnDescriptorNames, AreToldByTheirTextOnceDotsAndSlashesAreTakenOut) {
  const struct {
    const char* name;
    const char* workingDirectory;
    bool own;
  } cases[] = {
      {"/dev/stdin", "/home", true},
      {"/dev/fd/3", "/home", true},
      {"/dev/fd", "/home", true},
      {"//proc/./self/fd/5", "/home", true},
      {"/proc/thread-self/fd/3", "/home", true},
      {"/dev/../dev/./stderr", "/home", true},
      {"../../../../proc/self/fd/4", "/a/b", true},
      {"stdin", "/dev", true},
      {"self/fd/0", "/proc", true},
      {"dev/fd/1", "/", true},
      {"/dev/stdin/../null", "/home", false},
      {"/dev/null", "/home", false},
      {"/dev/fdx", "/home", false},
      {"/procx/self", "/home", false},
      {"/home/proc/self/fd/3", "/home", false},
      {"stdin", "/home/dev", false},
      {"a.bck", "/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(namesOwnDescriptors(c.name, c.workingDirectory), c.own) << c.name << " in " << c.workingDirectory;
  }
}

class OwnDescriptorLinks : public ::testing::Test {
 protected:
  void SetUp() override { scratch.write("a.bck", {'x'}); }
  void link(const std::string& name, const std::string& target) const {
    ASSERT_EQ(symlink(target.c_str(), (folder + "/" + name).c_str()), 0) << name;
  }
  testing::ScratchFolder scratch;
  const std::string& folder = scratch.path;
};

// A link that leads, link by link, to such a name is no file to open
// ahead of its turn, whatever it opens now; any other is what stat() says.
TEST_F(OwnDescriptorLinks, ALinkToOneIsOpenedAtItsTurn) {
  link("stdin", "/dev/stdin");
  link("fd", "/proc/self/fd/0");
  link("up", "../../../../../../../../proc/self/fd/0");
  link("chain", "fd");
  link("chain-of-three", "chain");
  link("file", "a.bck");
  link("to-file-link", "file");
  link("dangling", "missing");
  link("folder", ".");
  const struct {
    const char* name;
    FileKind kind;
    int error;
  } cases[] = {
      {"stdin", FileKind::Other, 0},         {"fd", FileKind::Other, 0},
      {"up", FileKind::Other, 0},            {"chain", FileKind::Other, 0},
      {"chain-of-three", FileKind::Other, 0}, {"file", FileKind::Regular, 0},
      {"to-file-link", FileKind::Regular, 0}, {"a.bck", FileKind::Regular, 0},
      {"folder", FileKind::Directory, 0},    {"dangling", FileKind::Other, ENOENT},
  };
  // Standard input a regular file, as stat() sees it through the links.
  const std::string input = folder + "/a.bck";
  ASSERT_NE(std::freopen(input.c_str(), "rb", stdin), nullptr);
  for (const bool relative : {false, true}) {
    // Relative: each link's target is read from the working directory.
    ASSERT_EQ(chdir(relative ? folder.c_str() : "/"), 0);
    for (const auto& c : cases) {
      const std::string name = relative ? std::string(c.name) : folder + "/" + c.name;
      SCOPED_TRACE(name);
      const FileStatus status = statusAheadOfTurn(name.c_str(), relative ? folder : "/");
      EXPECT_EQ(status.error, c.error);
      if (c.error == 0) {
        EXPECT_EQ(status.kind, c.kind);
      }
    }
  }
  ASSERT_EQ(chdir("/"), 0);
}

}  // namespace
}  // namespace bckinfo::platform
