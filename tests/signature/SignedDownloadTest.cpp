// The real Verif.exe given a signed launcher download over an unsigned launcher: there is
// no publisher to match, so the signature only has to show the download whole.

#include "tests/e2e/VerifDriver.h"
#include "tests/signature/SignedProduct.h"
#include "tests/support/Files.h"
#include "tests/support/Paths.h"
#include "tests/support/PendingUpdate.h"
#include "tests/support/ProductFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each case goes through a whole run of the program in its own process: lay out, start, press OK,
// then compare the files left on disk and the launcher that was started.
TEST(SignedDownload, OverAnUnsignedLauncherIsInstalledOnlyWhenItsDigestHolds) {
    ASSERT_FALSE(StubsFolder().empty()) << "VERIF_SIGNED_STUBS names no folder";
    const std::string oldLauncher = ReadTextFile(FromBuildMachine(LANCEUR_OLD_EXE));
    const struct {
        const char* download;
        bool installed;
        const char* fault;
    } cases[] = {
        {"download-a", true, "a signed download over an unsigned launcher is refused"},
        {"download-a-altered", false, "a download changed after it was signed is installed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.download) + ": " + c.fault);
        const std::string download = ReadTextFile(Stub(c.download));
        ASSERT_FALSE(download.empty());
        // Made anew for each case, so the altered download meets the unsigned old launcher and not
        // the signed one that the first case installed.
        ProductFolder product;
        PendingUpdate update;
        update.installedLauncher = oldLauncher;
        update.downloadedLauncher = download;
        ASSERT_TRUE(LayOutPendingUpdate(product.Path(), update));
        ASSERT_TRUE(CopyOneFile(FromBuildMachine(VERIF_EXE), product / "Verif.exe"));

        const RunResult run = RunVerif(product / "Verif.exe", product.Path(), Act::PressOk);

        ASSERT_TRUE(run.exited);
        // An installed update shows one dialog, which PressOk answers; a refused one must show
        // none.
        EXPECT_EQ(run.dialogs.size(), c.installed ? 1u : 0u);
        EXPECT_EQ(ReadTextFile(product / "lanceur.exe"), c.installed ? download : oldLauncher);
        // A refused download stays where it was, and only an installed one gives up its name.
        EXPECT_EQ(PathExists(product / "Download\\lanceur.exe"), !c.installed);
        std::vector<std::string> builds;
        for (const LauncherRun& started : WaitForLauncherRuns(product.Path(), 1)) {
            builds.push_back(started.build);
        }
        // A launcher must start either way: "new" after download-a, "old" after
        // download-a-altered. Comparing the whole list also fails on an empty one or a second
        // start.
        EXPECT_EQ(builds, std::vector<std::string>{c.installed ? "new" : "old"});
    }
}

} // namespace
