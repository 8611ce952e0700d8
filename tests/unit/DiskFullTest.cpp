// Replacing the launcher on a disk without room for the new one. The product folder is a
// 1 MiB file system that a CTest fixture mounts (see small-volume.sh); VERIF_SMALL_PRODUCT
// names it.

#include "update/PriorityUpdate.h"

#include "tests/support/FileTree.h"
#include "tests/support/Files.h"
#include "tests/support/Folders.h"
#include "tests/support/Paths.h"
#include "tests/support/ProgramImage.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::uint64_t kKiB = 1024;

// A launcher download of about size bytes, whole by its headers.
std::string Program(std::uint64_t size, unsigned seed) {
    ProgramShape shape;
    shape.sectionBytes = static_cast<std::size_t>(size / 2);
    shape.seed = seed;
    return ProgramImage(shape);
}

class DiskFullTest : public testing::Test {
  protected:
    void SetUp() override {
        const char* product = std::getenv("VERIF_SMALL_PRODUCT");
        if (product == nullptr || *product == '\0') {
            GTEST_SKIP() << "VERIF_SMALL_PRODUCT is not set: run this test through ctest, "
                            "whose fixture mounts the 1 MiB file system it needs";
        }
        std::string folder = FromBuildMachine(product);
        if (folder.back() != '\\') {
            folder += '\\';
        }
        std::uint64_t total = 0, free = 0;
        if (!VolumeBytes(folder, &total, &free) || total > 1024 * kKiB) {
            GTEST_SKIP() << "no 1 MiB file system at " << folder
                         << ": mounting one was refused here (it needs root or CAP_SYS_ADMIN; "
                            "see the output of disk_full_mount)";
        }
        if (!VolumeBytes(folder + "Download", &total, &free) || free < 2048 * kKiB) {
            GTEST_SKIP() << "no roomy file system at " << folder << "Download";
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

// CopyFileA fills the disk and leaves a 1 MiB file that is neither launcher, and the run
// then starts it.
TEST_F(DiskFullTest, OldLauncherStaysWholeAndTheDownloadWaits) {
    const std::string installed = PatternBytes(700 * kKiB, 1);
    const std::string tooBig = Program(1300 * kKiB, 2);
    WriteTextFile(product_ + "lanceur.exe", installed);
    WriteTextFile(product_ + "Download\\lanceur.exe", tooBig);
    const FileTree before = ReadTree(product_);
    ASSERT_EQ(before.at("lanceur.exe"), installed);

    const UpdateResult full = InstallPriorityUpdate(product_.c_str());

    EXPECT_EQ(TreeDifferences(before, ReadTree(product_)), "");
    EXPECT_EQ(full.status, UpdateStatus::kCopyFailed);
    EXPECT_EQ(full.error, static_cast<unsigned long>(ERROR_DISK_FULL));

    // The same disk takes a download that fits beside the old launcher: the refusal above
    // was for want of room, not for anything else in this folder.
    const std::string fits = Program(200 * kKiB, 3);
    WriteTextFile(product_ + "Download\\lanceur.exe", fits);

    const UpdateResult fitting = InstallPriorityUpdate(product_.c_str());

    FileTree expected = before;
    expected["lanceur.exe"] = fits;
    expected.erase("Download\\lanceur.exe");
    EXPECT_EQ(TreeDifferences(expected, ReadTree(product_)), "");
    EXPECT_EQ(fitting.status, UpdateStatus::kInstalled);
}

} // namespace
