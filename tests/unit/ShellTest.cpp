// The shell is handed full paths only: a relative one would be completed from the current
// folder or the search path, and a stranger's "lanceur.exe" there would be started.

#include "platform/Shell.h"

#include "tests/support/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The stub launcher as Wine sees the build's file.
std::string StubLauncher() {
    std::string path = std::string("Z:") + LANCEUR_OLD_EXE;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// A folder holding a copy of the stub launcher, made the current folder for the test's
// length: what a relative path would find.
class CurrentFolderWithLauncher : public testing::Test {
  protected:
    void SetUp() override {
        const std::string stub = StubLauncher();
        ASSERT_TRUE(CopyFileA(stub.c_str(), (folder_.Path() + "lanceur.exe").c_str(), FALSE));
        ASSERT_TRUE(MakeFolder(folder_.Path() + "Download"));
        ASSERT_TRUE(
            CopyFileA(stub.c_str(), (folder_.Path() + "Download\\lanceur.exe").c_str(), FALSE));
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
        EXPECT_LE(ShellExecuteDefault(relative), kShellExecuteLastError);
    }
    EXPECT_FALSE(LauncherRan("")) << "a relative path was completed from the current folder";
    EXPECT_FALSE(LauncherRan("Download\\"));
}

TEST_F(CurrentFolderWithLauncher, StartsAFullPath) {
    EXPECT_GT(ShellExecuteDefault((folder_.Path() + "lanceur.exe").c_str()),
              kShellExecuteLastError);
    EXPECT_TRUE(LauncherRan(""));
}

// Past MAX_PATH the shell is not given the path at all; without a file there, there is no
// short form either.
TEST(Shell, RefusesALongPathWithoutAShortForm) {
    std::string path = "C:\\verif-shell-missing";
    while (path.size() < MAX_PATH + 20) {
        path += "\\dossier";
    }
    EXPECT_LE(ShellExecuteDefault((path + "\\lanceur.exe").c_str()), kShellExecuteLastError);
}
