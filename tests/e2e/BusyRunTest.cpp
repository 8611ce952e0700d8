// The real Verif.exe while its product folder is busy: the waiting window keeps answering
// and repainting while the run waits for another one, and one folder is one lock, whatever
// path reaches it.

#include "product/ProductRules.h"
#include "tests/e2e/UpdateLayout.h"
#include "tests/e2e/VerifDriver.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Folders.h"
#include "tests/support/OtherLockHolder.h"
#include "tests/support/Paths.h"
#include "tests/support/ProgramImage.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(BusyRun, WindowAnswersAndRepaintsWhileTheRunWaitsForTheFolder) {
    ProductFolder product("Produit");
    ASSERT_TRUE(CopyOneFile(VerifExe(), product / "Verif.exe"));
    ASSERT_TRUE(CopyOneFile(OldLauncher(), product / "lanceur.exe"));
    LayOutUpdate(product);
    // The program's own lock on its product folder.
    OtherLockHolder other(FolderLockPrefix, product.Path(), 4500);
    ASSERT_TRUE(other.Held());

    RunHooks hooks;
    // The run is past its first tick and waits for the folder.
    hooks.coverAfterMilliseconds = 1800;
    const RunResult run = RunVerif(product / "Verif.exe", product.Path(), Act::PressOk, hooks);
    other.Join();
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(run.dialogs.size(), 1u) << "the run that waited did not install the update";
    EXPECT_EQ(run.dialogs[0].text, kUpdateMessage);
    ExpectUpdateInstalled(product);
    const std::vector<LauncherRun> launched = WaitForLauncherRuns(product.Path(), 1);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].build, "new");

    // The run waited for the other's whole hold, answering all along: a window that stops
    // answering for 5 s is "Not responding" to Windows. The bound is loose for a busy
    // machine; the benchmark reports the figure.
    EXPECT_GE(MillisecondsFrom(other.Released(), launched[0].started), 0);
    const long long silence = LongestSilence(run, launched[0].started);
    EXPECT_GE(silence, 0);
    EXPECT_LT(silence, 1500) << "the window went silent while the run waited";

    // Uncovered during the wait, the label is drawn again before the wait is over.
    const UncoverSeen& uncover = run.uncover;
    ASSERT_TRUE(uncover.labelSeenBefore) << "the label's text was never seen on the screen";
    ASSERT_TRUE(uncover.labelHidden) << "the cover did not hide the label";
    ASSERT_GT(MillisecondsFrom(uncover.uncovered, other.Released()), 0)
        << "uncovered only once the wait was over: the check says nothing";
    ASSERT_GE(uncover.repaintMilliseconds, 0) << "the label never came back";
    EXPECT_LT(uncover.uncovered + uncover.repaintMilliseconds * kMillisecond, other.Released())
        << "repainted only once the wait was over";
}

// At a logoff, a run that waits for another run's lock stops waiting and copies nothing:
// Windows may end the process as soon as WM_ENDSESSION returns, and would otherwise wait
// for the other run, or end this one in the middle of its copy.
TEST(BusyRun, SessionEndWhileTheRunWaitsForTheFolderCopiesNothing) {
    ProductFolder product("Produit");
    ASSERT_TRUE(CopyOneFile(VerifExe(), product / "Verif.exe"));
    ASSERT_TRUE(CopyOneFile(OldLauncher(), product / "lanceur.exe"));
    LayOutUpdate(product);
    OtherLockHolder other(FolderLockPrefix, product.Path(), 8000);
    ASSERT_TRUE(other.Held());

    // The session ends once the run is past its first tick and waits for the folder: the
    // driver ends it when the test's own mark is made, a moment after the start.
    TempFolder marks("verif-e2e-mark");
    RunHooks hooks;
    hooks.interruptWhenMade = marks.Path() + "session-ends";
    hooks.interruption = Interruption::SessionEnd;
    std::thread marker([&] {
        Sleep(2500);
        WriteTextFile(hooks.interruptWhenMade, "now");
    });
    const RunResult run = RunVerif(product / "Verif.exe", product.Path(), Act::PressOk, hooks);
    marker.join();
    const unsigned long long released = other.Released();
    ASSERT_NE(run.interrupted, 0u) << "the session never ended";
    ASSERT_NE(run.sessionEnded, 0u) << "WM_ENDSESSION never returned";
    EXPECT_TRUE(run.sessionAgreed);
    EXPECT_LT(MillisecondsFrom(run.interrupted, run.sessionEnded), 3000)
        << "the end of the session waited for the other run";
    EXPECT_EQ(released, 0u) << "the other run let go before the session's end was over";
    ExpectUpdateStillPending(product);
    other.Join();
}

// The Unix path of a Windows path, as Wine's own kernel32 maps it (letter case and all);
// empty where that is not to be had.
std::string UnixPathOf(const std::string& windowsPath) {
    using Map = char* (*)(const wchar_t*);
    const auto map = reinterpret_cast<Map>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* unixPath = map != nullptr ? map(Wide(windowsPath).c_str()) : nullptr;
    if (unixPath == nullptr) {
        return std::string();
    }
    std::string path(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return path;
}

// Runs a Unix program (Wine starts those too) and waits until done() holds. The end is judged
// by what the program did, since the handle Wine gives for a Unix process does not report it.
template <class Done>
bool RunUnix(const std::string& program, const std::string& arguments, Done done) {
    ChildProcess process;
    if (!process.Start(program, arguments)) {
        return false;
    }
    for (int i = 0; i < 500 && !done(); ++i) {
        Sleep(10);
    }
    return done();
}

// The same product folder through another path: Wine's Z: drive, which is the Unix root,
// and a symbolic link (Wine makes none itself: CreateSymbolicLinkW succeeds and makes
// nothing, so the link is made by Unix's ln).
TEST(BusyRun, TwoStartsThroughTwoPathsOfOneFolderInstallTheUpdateOnce) {
    // The launcher is padded and its checksum made right again, so its bytes match its sum.
    const std::string largeLauncher =
        WithPeChecksum(ReadTextFile(NewLauncher()) + PatternBytes(64u << 20, 16));
    const struct {
        const char* form;
        bool link;
    } cases[] = {{"the Z: form", false}, {"a symbolic link", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        ProductFolder product("Produit");
        ASSERT_TRUE(CopyOneFile(VerifExe(), product / "Verif.exe"));
        ASSERT_TRUE(CopyOneFile(OldLauncher(), product / "lanceur.exe"));
        LayOutUpdate(product);
        ASSERT_TRUE(WriteTextFile(product / "Download\\lanceur.exe", largeLauncher));
        const std::string unixPath = UnixPathOf(product.Path());
        ASSERT_FALSE(unixPath.empty()) << "no Unix path for " << product.Path();

        std::string other;
        TempFolder links("verif-e2e-link");
        const std::string link = links.Path() + "Produit";
        if (c.link) {
            ASSERT_TRUE(RunUnix("Z:\\bin\\ln", "-s " + unixPath + " " + UnixPathOf(link),
                                [&] { return PathExists(link + "\\Verif.exe"); }));
            other = link + "\\";
        } else {
            other = FromBuildMachine(unixPath);
        }
        ASSERT_TRUE(PathExists(other + "Verif.exe")) << other;

        RunResult first, second;
        std::thread through(
            [&] { first = RunVerif(product / "Verif.exe", product.Path(), Act::PressOk); });
        second = RunVerif(other + "Verif.exe", product.Path(), Act::PressOk);
        through.join();
        if (c.link) {
            // The link goes first, since the scratch folder's removal would go through it.
            RunUnix("Z:\\bin\\rm", UnixPathOf(link), [&] { return !PathExists(link); });
        }

        ASSERT_TRUE(first.exited && second.exited);
        EXPECT_EQ(first.exitCode, 0u);
        EXPECT_EQ(second.exitCode, 0u);
        EXPECT_EQ(first.dialogs.size() + second.dialogs.size(), 1u)
            << "the update was reported twice, or not at all";
        EXPECT_TRUE(ReadTextFile(product / "lanceur.exe") == largeLauncher)
            << "not the new launcher";
        EXPECT_FALSE(PathExists(product / "Download\\lanceur.exe"));
        // Each run starts the launcher; the one that waited finds the new one in place.
        const std::vector<LauncherRun> launched = WaitForLauncherRuns(product.Path(), 2);
        ASSERT_EQ(launched.size(), 2u);
        EXPECT_EQ(launched[0].build, "new");
        EXPECT_EQ(launched[1].build, "new");
    }
}

} // namespace
