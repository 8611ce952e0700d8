// The real Verif.exe when Windows or another program interrupts it in the middle of a large
// update (a quit, the end of the session), and a build of it whose windows cannot be made.
// Whatever comes, the update is installed whole, and the user is told and the launcher
// started unless the session itself ends.

#include "tests/e2e/UpdateLayout.h"
#include "tests/e2e/VerifDriver.h"
#include "tests/support/FileTree.h"
#include "tests/support/Files.h"
#include "tests/support/Folders.h"
#include "tests/support/Paths.h"
#include "tests/support/ProgramImage.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The launcher's temporary copy, made new as its copy begins. The driver watches for it to
// be made, which it cannot miss, however briefly the copy lasts on a fast disk or however
// seldom a loaded machine lets the driver look.
const char kLauncherCopy[] = "lanceur.exe.verif-tmp";

// A temporary file beside the installed launcher: its copy is under way.
bool LauncherCopyUnderWay(const ProductFolder& product) {
    WIN32_FIND_DATAA found = {};
    const HANDLE find = FindFirstFileA((product / "lanceur.exe.*tmp").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(find);
    return true;
}

// A product with the old launcher installed and a pending update whose launcher is large
// enough (64 MiB of padding that its checksum covers) to be interrupted while it is copied;
// the download's bytes are kept beside the product, in largeLauncher.
struct LargeUpdate {
    LargeUpdate(const std::string& verif) {
        EXPECT_TRUE(CopyOneFile(verif, product / "Verif.exe")) << verif;
        EXPECT_TRUE(CopyOneFile(OldLauncher(), product / "lanceur.exe"));
        LayOutUpdate(product);
        const std::string bytes =
            WithPeChecksum(ReadTextFile(NewLauncher()) + PatternBytes(64u << 20, 7));
        EXPECT_TRUE(WriteTextFile(largeLauncher, bytes));
        EXPECT_TRUE(CopyOneFile(largeLauncher, product / "Download\\lanceur.exe"));
    }

    ProductFolder product;
    TempFolder work{"verif-e2e-cwd"};
    std::string largeLauncher = work.Path() + "lanceur-large.exe";
};

std::vector<std::string> BuildsStarted(const ProductFolder& product, std::size_t count) {
    std::vector<std::string> builds;
    for (const LauncherRun& run : WaitForLauncherRuns(product.Path(), count)) {
        builds.push_back(run.build);
    }
    return builds;
}

// A quit held back while the work ran used to be posted again before the dialog, whose own
// loop then ended on it: the user never read that the update was installed.
TEST(InterruptedRun, QuitDuringTheCopyWaitsForTheDialogAndTheLauncher) {
    LargeUpdate update(VerifExe());
    RunHooks hooks;
    hooks.interruptWhenMade = update.product / kLauncherCopy;
    hooks.interruption = Interruption::Quit;
    hooks.readMilliseconds = 500;
    const RunResult run =
        RunVerif(update.product / "Verif.exe", update.work.Path(), Act::PressOk, hooks);
    ASSERT_TRUE(run.started);
    ASSERT_NE(run.interrupted, 0u) << "the launcher's copy never began";
    ASSERT_TRUE(run.exited) << "still running after 20 s";
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(run.dialogs.size(), 1u) << "the quit took the dialog away";
    EXPECT_EQ(run.dialogs[0].text, kUpdateMessage);
    EXPECT_GT(run.dialogs[0].seen, run.interrupted);
    EXPECT_TRUE(run.dialogs[0].shownUntilOk) << "the quit closed the dialog before OK";
    ExpectUpdateInstalled(update.product, update.largeLauncher);
    EXPECT_EQ(BuildsStarted(update.product, 1), std::vector<std::string>{"new"});
}

// Windows may end the process as soon as WM_ENDSESSION returns: it returns once the update
// is installed, never in the middle of the copy.
TEST(InterruptedRun, SessionEndDuringTheCopyWaitsForTheUpdate) {
    LargeUpdate update(VerifExe());
    RunHooks hooks;
    hooks.interruptWhenMade = update.product / kLauncherCopy;
    hooks.interruption = Interruption::SessionEnd;
    const RunResult run =
        RunVerif(update.product / "Verif.exe", update.work.Path(), Act::PressOk, hooks);
    ASSERT_TRUE(run.started);
    ASSERT_NE(run.interrupted, 0u) << "the launcher's copy never began";
    ASSERT_NE(run.sessionEnded, 0u);
    EXPECT_TRUE(run.sessionAgreed);
    ExpectUpdateInstalled(update.product, update.largeLauncher);
    EXPECT_FALSE(LauncherCopyUnderWay(update.product)) << "a temporary copy was left";
}

// Out of desktop heap, or on a desktop that refuses windows, the form has no window: the
// update is still installed on the first tick, the dialog still shows, without an owner, and
// the launcher still starts. This build of the program makes every window of its own fail.
TEST(InterruptedRun, WithoutAWindowTheWorkIsDoneAllTheSame) {
    LargeUpdate update(FromBuildMachine(VERIF_NO_WINDOW_EXE));
    const RunResult run = RunVerif(update.product / "Verif.exe", update.work.Path(), Act::PressOk);
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.exited) << "still running after 20 s";
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_FALSE(run.form.found) << "a waiting window was made";
    ASSERT_EQ(run.dialogs.size(), 1u);
    EXPECT_EQ(run.dialogs[0].text, kUpdateMessage);
    EXPECT_GE(MillisecondsFrom(run.created, run.dialogs[0].seen), 950) << "no first second";
    ExpectUpdateInstalled(update.product, update.largeLauncher);
    EXPECT_EQ(BuildsStarted(update.product, 1), std::vector<std::string>{"new"});
}

} // namespace
