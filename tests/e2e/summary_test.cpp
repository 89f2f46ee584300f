// The saveset summary, byte for byte, as the binary prints it.
#include "e2e_helpers.h"

namespace bckinfo::testing {
namespace {

const std::string kUsersSummary =
    "Save set:          USERS.BCK, volume 2\n"
    "Written by:        SYSTEM\n"
    "UIC:               [000001,000004]\n"
    "Date:              15-JUL-2004 14:32:05.67\n"
    "Command:           BACKUP/IMAGE DKA100: MKA500:USERS.BCK/SAVE_SET\n"
    "Operating system:  OpenVMS Alpha version V7.3-2\n"
    "BACKUP version:    V7.3-2\n"
    "CPU ID register:   0a000006\n"
    "Node name:         ALPHA1\n"
    "Written on:        _MKA500:\n"
    "Block size:        32256\n"
    "Group size:        10\n"
    "Buffer count:      3\n"
    "\n"
    "Image save of volume set\n"
    "Volume set name: USERSET\n"
    "Number of volumes: 2\n"
    "Saveset Compressed\n";

const std::string kDataSummary =
    "Save set:          DATA.BCK\n"
    "Written by:        OPERATOR\n"
    "UIC:               [000200,000001]\n"
    "Date:              01-MAR-1999 08:05:00.00\n"
    "Command:           ******\n"
    "Operating system:  OpenVMS VAX \n"
    "BACKUP version:    V6.2\n"
    "Node name:         VAXA\n"
    "Block size:        8192\n"
    "Group size:        10\n"
    "Buffer count:      3\n"
    "Saveset Encrypted\n";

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
            kBanner + "users.bck:\n" + kUsersSummary + "data.bck:\n" + kDataSummary, "", 0);
  expectRun(runBckinfo(folder, {"-q", "users.bck", "data.bck"}), kUsersSummary + kDataSummary, "", 0);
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
  EXPECT_NE(r.out.find("users-vol2.bck:\n" + kUsersSummary + "\nVolume attributes' for relative volume 2\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("data-encrypted.bck:\n" + kDataSummary), std::string::npos);
  EXPECT_TRUE(r.out.ends_with(kDataSummary));
}

}  // namespace
}  // namespace bckinfo::testing
