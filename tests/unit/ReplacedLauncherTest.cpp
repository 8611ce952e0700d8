// The launcher that an install replaces, kept beside the new one until it has started: what
// its removal, its restore and a later run's look at a leftover do to the product folder,
// in real folders.

#include "update/PriorityUpdate.h"

#include "tests/support/DebugLines.h"
#include "tests/support/FileTree.h"
#include "tests/support/Files.h"
#include "tests/support/Folders.h"
#include "tests/support/Paths.h"
#include "tests/support/ProductFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kOld = ReadTextFile(FromBuildMachine(LANCEUR_OLD_EXE));
const std::string kNew = ReadTextFile(FromBuildMachine(LANCEUR_NEW_EXE));

class ReplacedLauncherTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(MakeFolder(product_ + "Download"));
        ASSERT_TRUE(WriteTextFile(product_ + "lanceur.exe", kOld));
    }

    // A launcher download installed as Verif.exe installs it, the replaced one kept.
    void Install() {
        ASSERT_TRUE(WriteTextFile(product_ + "Download\\lanceur.exe", kNew));
        ASSERT_EQ(InstallPriorityUpdate(product_.c_str(), &replaced_).status,
                  UpdateStatus::kInstalled);
        ASSERT_TRUE(replaced_.IsHeld());
    }

    FileTree Files(const std::string& launcher) const {
        FileTree tree = {{"Download", kFolderEntry}};
        if (!launcher.empty()) {
            tree["lanceur.exe"] = launcher;
        }
        return tree;
    }

    ProductFolder folder_;
    const std::string product_ = folder_.Path();
    KeptFile replaced_;
};

TEST_F(ReplacedLauncherTest, AStartThatHoldsRemovesTheKeptLauncher) {
    Install();
    EXPECT_EQ(ReadTextFile(product_ + "lanceur.exe.verif-old"), kOld);
    const DebugLines debug;
    RemoveReplacedLauncher(replaced_);
    EXPECT_EQ(TreeDifferences(Files(kNew), ReadTree(product_)), "");
    EXPECT_EQ(debug.LinesWith("old one removed").size(), 1u);
}

TEST_F(ReplacedLauncherTest, ALauncherThatDidNotStartGivesWayAndIsRemembered) {
    Install();
    const DebugLines debug;
    EXPECT_EQ(RestoreReplacedLauncher(product_.c_str(), replaced_).status,
              RestoreStatus::kRestored);
    FileTree expected = Files(kOld);
    expected["lanceur.exe.verif-failed"] = kNew;
    EXPECT_EQ(TreeDifferences(expected, ReadTree(product_)), "");
    EXPECT_EQ(debug.LinesWith("old one restored").size(), 1u);

    // The same bytes again are refused; other bytes are installed, and end the memory.
    ASSERT_TRUE(WriteTextFile(product_ + "Download\\lanceur.exe", kNew));
    EXPECT_EQ(InstallPriorityUpdate(product_.c_str()).status, UpdateStatus::kDidNotStart);
    const std::string other = kNew + std::string(100, 'x');
    ASSERT_TRUE(WriteTextFile(product_ + "Download\\lanceur.exe", other));
    EXPECT_EQ(InstallPriorityUpdate(product_.c_str()).status, UpdateStatus::kInstalled);
    EXPECT_EQ(TreeDifferences(Files(other), ReadTree(product_)), "");
}

// Another program may rename the kept file away while it is held, and put another file under
// its name: that file is not the launcher replaced.
TEST_F(ReplacedLauncherTest, AKeptNameGivenToAnotherFileIsNeverPutBack) {
    Install();
    const std::string kept = product_ + "lanceur.exe.verif-old";
    ASSERT_TRUE(MoveFileW(LongForm(kept).c_str(), LongForm(product_ + "moved.bin").c_str()));
    ASSERT_TRUE(WriteTextFile(kept, "another file"));
    const DebugLines debug;
    EXPECT_EQ(RestoreReplacedLauncher(product_.c_str(), replaced_).status, RestoreStatus::kChanged);
    EXPECT_EQ(ReadTextFile(product_ + "lanceur.exe"), kNew);
    EXPECT_EQ(ReadTextFile(kept), "another file");
    EXPECT_EQ(debug.LinesWith("not restored").size(), 1u);
}

// What a run cut short left, as the next run finds it with an update's Download folder.
TEST_F(ReplacedLauncherTest, ALaterRunSettlesWhatACutRunLeft) {
    const struct {
        const char* fault;
        std::string launcher, kept, failed; // the files there; "" when none
        std::string launcherAfter;
        const char* line;
    } cases[] = {
        {"a kept launcher left beside a whole one stays", kNew, kOld, "", kNew,
         "update: nothing pending"},
        {"a restore cut before its rename is not finished", kNew, kOld, kNew, kOld,
         "a cut restore finished"},
        {"a kept file that is no program is put back", "", "not a program", "", "",
         "update: nothing pending"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const auto lay = [&](const char* name, const std::string& bytes) {
            const std::string path = product_ + name;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
            if (!bytes.empty()) {
                WriteTextFile(path, bytes);
            }
        };
        lay("lanceur.exe", c.launcher);
        lay("lanceur.exe.verif-old", c.kept);
        lay("lanceur.exe.verif-failed", c.failed);
        const DebugLines debug;
        EXPECT_EQ(InstallPriorityUpdate(product_.c_str()).status, UpdateStatus::kNothingPending);
        FileTree expected = Files(c.launcherAfter);
        if (!c.failed.empty()) {
            expected["lanceur.exe.verif-failed"] = c.failed;
        }
        EXPECT_EQ(TreeDifferences(expected, ReadTree(product_)), "");
        EXPECT_EQ(debug.LinesWith(c.line).size(), 1u) << c.line;
    }
}

// Another run that holds its kept launcher is trying its new one now, and decides itself.
TEST_F(ReplacedLauncherTest, AKeptLauncherThatAnotherRunHoldsIsLeftToIt) {
    Install();
    const DebugLines debug;
    EXPECT_EQ(InstallPriorityUpdate(product_.c_str()).status, UpdateStatus::kNothingPending);
    EXPECT_EQ(ReadTextFile(product_ + "lanceur.exe.verif-old"), kOld);
    EXPECT_EQ(debug.LinesWith("kept launcher in use").size(), 1u);
    RemoveReplacedLauncher(replaced_);
    EXPECT_EQ(TreeDifferences(Files(kNew), ReadTree(product_)), "");
}

} // namespace
