// The file names of --repair's copies, from the outside bytes of SSNAME.
#include <gtest/gtest.h>

#include <string>

#include "repair/safe_name.h"

namespace bckinfo::testing {
namespace {

// The length comes from size(), so a zero byte in the text would not cut it short.
saveset::Bytes bytesOf(const std::string& text) {
  return saveset::Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

TEST(SafeName, EachRuleMakesOneSingleFileNameEverySystemTakes) {
  // Several results depend on rules working together. ".." shrinks to one dot, which goes as a
  // trailing dot before the leading-dot rule could make it "_", so the operand's name steps in.
  // "X.BCK/" has nothing behind its delimiter, so nothing is cut off and the slash itself becomes
  // "_".
  const struct {
    const char* rule;
    std::string ssname;
    std::string name;
    // Cases that leave it out are first volumes, which get no "#" suffix. A "#" in the SSNAME
    // itself becomes "_", so "SAVE.BCK#2" can only come from volume 2 of SAVE.BCK.
    std::uint16_t volume = 1;
  } cases[] = {
      {"a plain name", "A1032.A", "A1032.A"},
      {"the VMS version kept", "SAVE.BCK;1", "SAVE.BCK;1"},
      {"a device and directory go", "DKA0:[SAVES]FULL.BCK", "FULL.BCK"},
      {"a path's directories go", "../../etc/passwd", "passwd"},
      {"a Windows path's too", "C:\\dir\\x.bck", "x.bck"},
      {"a name that is a delimiter's last byte keeps the rest", "X.BCK/", "X.BCK_"},
      {"a run of dots is one", "A..B...C", "A.B.C"},
      {"dots alone are no name", "..", "OPERAND.BCK"},
      {"a leading dot", ".profile", "_profile"},
      {"a leading dash", "-rf", "_rf"},
      {"control bytes", std::string("A\x01\x1b[2JB\x7f", 8), "A__[2JB_"},
      {"bytes beyond ASCII", "\xc3\xa9t\xc3\xa9", "__t__"},
      {"blanks", "MY SAVE SET", "MY_SAVE_SET"},
      {"what Windows refuses", "a*b?c\"d<e|g#h", "a_b_c_d_e_g_h"},
      {"a device name", "CON", "_CON"},
      {"a device name in another case, with an extension", "nul.bck", "_nul.bck"},
      {"COM and LPT with a digit", "COM1", "_COM1"},
      {"LPT9.TXT", "LPT9.TXT", "_LPT9.TXT"},
      {"not a device name", "CONSOLE", "CONSOLE"},
      {"a trailing dot", "SAVE.", "SAVE"},
      {"trailing dots and a blank", "SAVE. .", "SAVE._"},
      {"empty", "", "OPERAND.BCK"},
      {"at most 240 bytes", std::string(300, 'A'), std::string(240, 'A')},
      {"a later volume", "SAVE.BCK", "SAVE.BCK#2", 2},
      {"a first volume cannot take a later one's name", "SAVE.BCK#2", "SAVE.BCK_2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    // The operand is given with a folder, so the cases that fall back to it also show that its
    // directory is cut off.
    EXPECT_EQ(repair::safeName(bytesOf(c.ssname), "dir/OPERAND.BCK", c.volume), c.name);
  }
  // The fallback follows the same rules, and when nothing is left of it either:
  EXPECT_EQ(repair::safeName({}, ".."), "saveset");
  EXPECT_EQ(repair::safeName({}, "-x"), "_x");
}

TEST(SafeName, ANameTakenIsTriedAgainNumbered) {
  // The first try is the name unchanged; numbers start at 2 and go behind the extension.
  EXPECT_EQ(repair::numberedName("SAVE.BCK", 1), "SAVE.BCK");
  EXPECT_EQ(repair::numberedName("SAVE.BCK", 2), "SAVE.BCK.2");
  EXPECT_EQ(repair::numberedName("SAVE.BCK", 10), "SAVE.BCK.10");
}

}  // namespace
}  // namespace bckinfo::testing
