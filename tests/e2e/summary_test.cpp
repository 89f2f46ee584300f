// The saveset summary, byte for byte, as the binary prints it.
#include "e2e_helpers.h"

namespace bckinfo::testing {
namespace {


TEST(Summary, BothWorkedExamplesInOneRun) {
  ScratchFolder folder;
  // The image save is followed by a record that is no volume summary
  // record, so no volume section follows its summary.
  SavesetSpec users = usersImageSaveSummary();
  users.records.push_back({.RTYPE = 3, .items = {textItem(1, "NOT A VOLUME")}});
  users.fileSize = 32256;
  folder.write("users.bck", saveset(users));
  folder.write("data.bck", saveset(vaxEncryptedSaveSummary()));
  expectRun(runBckinfo(folder, {"users.bck", "data.bck"}),
            kBanner + "users.bck:\n" + kUsersImageSaveSummaryText + "data.bck:\n" + kVaxEncryptedSaveSummaryText, "", 0);
  expectRun(runBckinfo(folder, {"-q", "users.bck", "data.bck"}), kUsersImageSaveSummaryText + kVaxEncryptedSaveSummaryText, "", 0);
}

TEST(Summary, TheShippedSamplesAreWhatTheBuilderMakes) {
  // The README shows this run; the samples themselves are checked against
  // the builder by the samples.up_to_date test.
  ScratchFolder folder;
  std::vector<std::string> names;
  for (const Sample& sample : shippedSamples()) {
    folder.write(sample.fileName, saveset(sample.spec));
    names.push_back(sample.fileName);
  }
  RunResult r = runBckinfo(folder, names);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("users-vol2.bck:\n" + kUsersImageSaveSummaryText + "\nVolume attributes' for relative volume 2\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("data-encrypted.bck:\n" + kVaxEncryptedSaveSummaryText), std::string::npos);
  EXPECT_TRUE(r.out.ends_with(kVaxEncryptedSaveSummaryText));
}

}  // namespace
}  // namespace bckinfo::testing
