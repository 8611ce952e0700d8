// The shell is handed full paths only: a relative one would be completed from the current
// folder or the search path, and a stranger's "lanceur.exe" there would be started.

#include "platform/Shell.h"

#include "tests/support/Files.h"
#include "tests/support/Folders.h"
#include "tests/support/Paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The stub launcher as Wine sees the build's file.
std::string StubLauncher() {
    return FromBuildMachine(LANCEUR_OLD_EXE);
}

// A folder holding a copy of the stub launcher is the current folder while a test runs, since
// that is what a relative path would find.
class CurrentFolderWithLauncher : public testing::Test {
  protected:
    void SetUp() override {
        const std::string stub = StubLauncher();
        ASSERT_TRUE(CopyOneFile(stub, folder_.Path() + "lanceur.exe"));
        ASSERT_TRUE(MakeFolder(folder_.Path() + "Download"));
        ASSERT_TRUE(CopyOneFile(stub, folder_.Path() + "Download\\lanceur.exe"));
        GetCurrentDirectoryA(MAX_PATH, previous_);
        ASSERT_TRUE(SetCurrentDirectoryA(folder_.Path().c_str()));
    }
    void TearDown() override { SetCurrentDirectoryA(previous_); }

    // Whether a stub started from the folder recorded its start, within a second and a half.
    bool LauncherRan(const std::string& subfolder) const {
        const std::string record = folder_.Path() + subfolder + "lanceur-ran.txt";
        for (int i = 0; i < 30; ++i) {
            if (PathExists(record)) {
                return true;
            }
            Sleep(50);
        }
        return false;
    }

    TempFolder folder_{"verif-shell"};
    char previous_[MAX_PATH] = {};
};

} // namespace

TEST_F(CurrentFolderWithLauncher, RefusesARelativePathWithoutLookingForIt) {
    for (const char* relative :
         {"lanceur.exe", "Download\\lanceur.exe", "C:lanceur.exe", "\\lanceur.exe", ""}) {
        SCOPED_TRACE(relative);
        EXPECT_LE(ShellExecuteDefault(relative), kShellExecuteHighestFailure);
    }
    EXPECT_FALSE(LauncherRan("")) << "a relative path was completed from the current folder";
    EXPECT_FALSE(LauncherRan("Download\\"));
}

TEST_F(CurrentFolderWithLauncher, StartsAFullPath) {
    EXPECT_GT(ShellExecuteDefault((folder_.Path() + "lanceur.exe").c_str()),
              kShellExecuteHighestFailure);
    EXPECT_TRUE(LauncherRan(""));
}

// Past MAX_PATH the shell is given the path's short form, where there is one, and a missing
// file has none. (Wine's shell starts such a form only from a process that has shown no window:
// the waiting window's program gets the error dialog instead, as end-to-end tests show.)
TEST_F(CurrentFolderWithLauncher, StartsALongPathByItsShortForm) {
    std::string folder = folder_.Path() + "long";
    while (folder.size() < MAX_PATH + 20) {
        folder += "\\" + std::string(50, 'd');
    }
    ASSERT_TRUE(MakeFolder(folder));
    const std::string launcher = folder + "\\lanceur.exe";
    EXPECT_LE(ShellExecuteDefault(launcher.c_str()), kShellExecuteHighestFailure)
        << "no file there";

    ASSERT_TRUE(CopyOneFile(StubLauncher(), launcher));
    EXPECT_GT(ShellExecuteDefault(launcher.c_str()), kShellExecuteHighestFailure);
    bool ran = false;
    for (int i = 0; i < 100 && !ran; ++i) {
        ran = PathExists(folder + "\\lanceur-ran.txt");
        Sleep(50);
    }
    EXPECT_TRUE(ran) << "the short form was not started";
}
