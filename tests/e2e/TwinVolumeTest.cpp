// The real Verif.exe in a product folder whose Download folder is a volume of its own. Under
// Wine the files of two such volumes can have one identity (volume serial 0 and the same
// inode), as files of two cloned volumes can on Windows, or of a file system that gives no
// IDs: a download with the installed file's identity is still another file, and only a
// second name of one file is that file. VERIF_TWIN_PRODUCT names the folder, which a CTest
// fixture mounts (twin-volumes.sh) with the installed launcher and its download, and one
// image and its download, laid out to have one identity each.

#include "tests/e2e/UpdateLayout.h"
#include "tests/e2e/VerifDriver.h"
#include "tests/support/FileTree.h"
#include "tests/support/Files.h"
#include "tests/support/Folders.h"
#include "tests/support/Paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The image whose target and download the fixture gave one identity.
constexpr int kTwinImage = 1;

class TwinVolumeTest : public testing::Test {
  protected:
    void SetUp() override {
        const char* product = std::getenv("VERIF_TWIN_PRODUCT");
        if (product == nullptr || *product == '\0') {
            GTEST_SKIP() << "VERIF_TWIN_PRODUCT is not set: run this test through ctest, "
                            "whose fixture mounts the two file systems it needs";
        }
        std::string folder = FromBuildMachine(product);
        if (folder.back() != '\\') {
            folder += '\\';
        }
        const std::string image =
            std::string(kImages[kTwinImage].folder) + kImages[kTwinImage].file;
        const std::string launcherId = VolumeAndIndexOf(folder + "lanceur.exe");
        const std::string imageId = VolumeAndIndexOf(folder + image);
        if (launcherId.empty() ||
            launcherId != VolumeAndIndexOf(folder + "Download\\lanceur.exe") || imageId.empty() ||
            imageId != VolumeAndIndexOf(folder + "Download\\" + kImages[kTwinImage].file)) {
            GTEST_SKIP()
                << "no two volumes at " << folder
                << " whose files have one identity: mounting them was refused here "
                   "(it needs root or CAP_SYS_ADMIN; see the output of twin_volumes_mount)";
        }
        product_ = folder; // only now is it ours to empty afterwards
    }
    void TearDown() override {
        if (!product_.empty()) {
            RemoveTree(product_); // the mount points themselves stay
        }
    }

    std::string product_;
};

// The new launcher was taken for the installed one under a second name: the run removed it
// without installing it and started the old launcher, with no dialog; and an image whose
// target is read-only was taken for installed and its download removed.
TEST_F(TwinVolumeTest, DownloadWithTheInstalledFilesIdentityIsInstalled) {
    // The fixture's files are written over, which keeps their identities.
    ASSERT_TRUE(CopyOneFile(VerifExe(), product_ + "Verif.exe"));
    ASSERT_TRUE(WriteTextFile(product_ + "lanceur.exe", ReadTextFile(OldLauncher())));
    ASSERT_TRUE(WriteTextFile(product_ + "Download\\lanceur.exe", ReadTextFile(NewLauncher())));
    for (const auto& image : kImages) {
        ASSERT_TRUE(MakeFolder(product_ + image.folder));
        ASSERT_TRUE(
            WriteTextFile(product_ + image.folder + image.file, std::string("old ") + image.file));
        ASSERT_TRUE(
            WriteTextFile(product_ + "Download\\" + image.file, std::string("new ") + image.file));
    }
    const std::string readOnly = product_ + kImages[kTwinImage].folder + kImages[kTwinImage].file;
    ASSERT_TRUE(SetReadOnly(readOnly));
    FileTree expected = ReadTree(product_);

    const RunResult run = RunVerif(product_ + "Verif.exe", product_, Act::PressOk);

    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(run.dialogs.size(), 1u) << "the update was not announced";
    EXPECT_EQ(run.dialogs[0].text, kUpdateMessage);
    expected["lanceur.exe"] = ReadTextFile(NewLauncher());
    expected.erase("Download\\lanceur.exe");
    for (int row = 0; row < static_cast<int>(std::size(kImages)); ++row) {
        // The read-only target stays, and so does its download, which can never go in.
        if (row != kTwinImage) {
            expected[std::string(kImages[row].folder) + kImages[row].file] =
                std::string("new ") + kImages[row].file;
            expected.erase(std::string("Download\\") + kImages[row].file);
        }
    }
    // The launcher records its run after Verif.exe has started it, maybe after its exit.
    const std::vector<LauncherRun> runs = WaitForLauncherRuns(product_, 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].build, "new");
    expected["lanceur-ran.txt"] = ReadTextFile(product_ + "lanceur-ran.txt");
    EXPECT_EQ(TreeDifferences(expected, ReadTree(product_)), "");
    EXPECT_TRUE(IsReadOnly(readOnly));
}

} // namespace
