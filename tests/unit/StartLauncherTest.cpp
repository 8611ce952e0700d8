// The launcher's start through the shell, with the stub launcher that records each start.

#include "launch/StartLauncher.h"

#include "product/ProgramMark.h"

#include "tests/support/Files.h"
#include "tests/support/Folders.h"
#include "tests/support/Paths.h"
#include "tests/support/ProductFolder.h"
#include "tests/support/ProgramImage.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string StubLauncher() {
    return FromBuildMachine(LANCEUR_OLD_EXE);
}

// The stub appends a line to lanceur-ran.txt once it runs; the shell does not wait for it.
bool LauncherRanWithin(const std::string& folder, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        if (!ReadTextFile(folder + "lanceur-ran.txt").empty()) {
            return true;
        }
        Sleep(20);
    }
    return false;
}

// A launcher path of MAX_PATH characters or more is handed to the shell by its short form,
// since the shell starts nothing from such a path. (Wine's shell, once this process has
// started a program, may not find the next one by its short form, or start the last one
// again: the deep folder comes first, and no other test here starts one by its short form.)
TEST(StartLauncher, StartsTheProductsLauncherOnceItIsThere) {
    const struct {
        std::size_t launcherLength; // 0: a short folder
        const char* fault;
    } cases[] = {
        {MAX_PATH, "a launcher path of exactly MAX_PATH characters handed to the shell as it is: "
                   "a product in a deep folder never starts"},
        {0, "the launcher not started, or a missing one reported as started"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string tail = "lanceur.exe";
        const ProductFolder product("Produit",
                                    c.launcherLength == 0 ? 0 : c.launcherLength - tail.size() - 1);
        if (c.launcherLength != 0) {
            ASSERT_EQ((product / tail).size(), c.launcherLength);
        }
        const LaunchResult missing = StartLauncher(product.Path().c_str());
        EXPECT_FALSE(missing.started);

        ASSERT_TRUE(CopyOneFile(StubLauncher(), product / tail)) << StubLauncher();
        const LaunchResult started = StartLauncher(product.Path().c_str());
        EXPECT_TRUE(started.started);
        EXPECT_TRUE(LauncherRanWithin(product.Path(), 10000));
    }
}

// The shell would open a folder window, or start this program again, and report a start.
// Neither is a start of the launcher, so none may be reported.
TEST(StartLauncher, StartsNoFolderAndNeverThisProgram) {
    const std::string thisProgram =
        WithImageVersion(ReadTextFile(StubLauncher()), kThisProgramMark);
    const struct {
        const char* launcher;
        std::string bytes; // none: a folder
    } cases[] = {
        {"a folder named lanceur.exe is opened", ""},
        {"this program is started as its own launcher", thisProgram},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.launcher);
        TempFolder product("verif-launch");
        if (c.bytes.empty()) {
            ASSERT_TRUE(MakeFolder(product.Path() + "lanceur.exe"));
        } else {
            WriteTextFile(product.Path() + "lanceur.exe", c.bytes);
        }
        const LaunchResult result = StartLauncher(product.Path().c_str());
        EXPECT_FALSE(result.started);
        EXPECT_FALSE(LauncherRanWithin(product.Path(), 1000));
    }
}

// A folder that is not absolute would let the shell search the current folder and the
// search path for any "lanceur.exe".
TEST(StartLauncher, NeverSearchesForTheLauncher) {
    TempFolder current("verif-launch-cwd");
    ASSERT_TRUE(CopyOneFile(StubLauncher(), current.Path() + "lanceur.exe"));
    char previous[MAX_PATH] = {};
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(current.Path().c_str()));

    for (const char* folder : {"", ".\\", "C:"}) {
        SCOPED_TRACE(folder);
        const LaunchResult result = StartLauncher(folder);
        EXPECT_FALSE(result.started);
    }
    EXPECT_FALSE(LauncherRanWithin(current.Path(), 1000));
    SetCurrentDirectoryA(previous);
}

} // namespace
