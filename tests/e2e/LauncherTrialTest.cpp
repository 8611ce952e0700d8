// The real Verif.exe installing launchers that Windows will not start, or that start: the
// new launcher is on trial for the half second after its start. One that Windows could
// not load, that crashed at once or that the shell refused gives way to the launcher it
// replaced, which is started instead; the user is told once, and the same download is
// refused from then on. One that ran, whatever its exit code, stays, and the kept launcher
// goes.

#include "tests/e2e/VerifDriver.h"
#include "tests/support/FileTree.h"
#include "tests/support/Files.h"
#include "tests/support/Folders.h"
#include "tests/support/Paths.h"
#include "tests/support/ProductFolder.h"
#include "tests/support/ProgramImage.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string StubBytes(const char* buildPath) {
    return ReadTextFile(FromBuildMachine(buildPath));
}

std::uint32_t Read32(const std::string& image, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, image.data() + at, sizeof value);
    return value;
}

void Write32(std::string& image, std::size_t at, std::uint32_t value) {
    std::memcpy(&image[at], &value, sizeof value);
}

// Where the stub's 32-bit headers keep what the edits below change.
struct Layout {
    explicit Layout(const std::string& image)
        : pe(PeHeadersAt(image)), optional(pe + 24),
          sections(optional + (image[pe + 20] & 0xFF) + ((image[pe + 21] & 0xFF) << 8)),
          count((image[pe + 6] & 0xFF) + ((image[pe + 7] & 0xFF) << 8)) {}

    // The file offset of an address of the image, or 0 when no section's raw data holds it.
    std::size_t FileOffsetOf(const std::string& image, std::uint32_t rva) const {
        for (std::size_t at = sections; at < sections + 40 * count; at += 40) {
            const std::uint32_t address = Read32(image, at + 12), raw = Read32(image, at + 16);
            if (rva >= address && rva < address + raw) {
                return Read32(image, at + 20) + (rva - address);
            }
        }
        return 0;
    }

    std::size_t pe, optional, sections, count;
};

// The stub importing a DLL that no Windows has: the loader ends it with 0xC0000135.
std::string ImportingAMissingDll(std::string stub) {
    const std::size_t at = stub.find("msvcrt.dll");
    if (at != std::string::npos) {
        stub.replace(at, 10, "msvcrq.dll");
    }
    return stub;
}

// The stub with the bytes of its import table zeroed, as a download with a hole there
// would be: nothing is bound, and its first call through the table faults.
std::string WithZeroedImports(std::string stub) {
    const Layout layout(stub);
    const std::uint32_t rva = Read32(stub, layout.optional + 104);
    const std::uint32_t size = Read32(stub, layout.optional + 108);
    const std::size_t at = layout.FileOffsetOf(stub, rva);
    if (at != 0) {
        stub.replace(at, size, std::string(size, '\0'));
    }
    return stub;
}

// The stub with its second section moved to an address that its section alignment does not
// allow: the loader maps no such image, and the shell says it is no program for here.
std::string WithAMisalignedSection(std::string stub) {
    const Layout layout(stub);
    const std::size_t second = layout.sections + 40;
    Write32(stub, second + 12, Read32(stub, second + 12) + 0x100);
    return stub;
}

// A product with Verif.exe and the old stub installed, and a launcher download.
class TrialProduct {
  public:
    explicit TrialProduct(const std::string& download) : download_(download) {
        CopyOneFile(FromBuildMachine(VERIF_EXE), folder_ / "Verif.exe");
        WriteTextFile(folder_ / "lanceur.exe", StubBytes(LANCEUR_OLD_EXE));
        MakeFolder(folder_ / "Download");
        Download();
    }

    std::string operator/(const std::string& relative) const { return folder_ / relative; }
    const std::string& Path() const { return folder_.Path(); }
    // The downloader puts the same download there again.
    void Download() const { WriteTextFile(folder_ / "Download\\lanceur.exe", download_); }

    RunResult Run() const { return RunVerif(folder_ / "Verif.exe", Path(), Act::PressOk); }

    // Which stubs were started, in order.
    std::vector<std::string> BuildsStarted(std::size_t count) const {
        std::vector<std::string> builds;
        for (const LauncherRun& run : WaitForLauncherRuns(Path(), count)) {
            builds.push_back(run.build);
        }
        return builds;
    }

    // The product's files but for the launcher's record and Verif.exe.
    FileTree Files() const {
        FileTree tree = ReadTree(Path());
        tree.erase("Verif.exe");
        tree.erase("lanceur-ran.txt");
        tree.erase("lanceur-stays.txt");
        return tree;
    }

  private:
    ProductFolder folder_;
    std::string download_;
};

std::vector<std::string> CaptionsOf(const RunResult& run) {
    std::vector<std::string> captions;
    for (const DialogSeen& dialog : run.dialogs) {
        captions.push_back(dialog.caption);
    }
    return captions;
}

const char kRestored[] = "La nouvelle version de \"lanceur.exe\" (TABLEAU DE BORD) n'a pas pu "
                         "démarrer : la version précédente a été rétablie.";

TEST(LauncherTrial, ALauncherWindowsCannotStartGivesWayToTheOneItReplaced) {
    const std::string stub = StubBytes(LANCEUR_NEW_EXE);
    const struct {
        const char* fault;
        std::string download;
    } cases[] = {
        {"a launcher importing a missing DLL stays installed", ImportingAMissingDll(stub)},
        {"a launcher with a zeroed import table stays installed", WithZeroedImports(stub)},
        {"a launcher the shell refuses stays installed", WithAMisalignedSection(stub)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_NE(c.download, stub) << "the edit found nothing to change";
        TrialProduct product(c.download);
        const std::string old = ReadTextFile(product / "lanceur.exe");

        const RunResult first = product.Run();
        ASSERT_TRUE(first.exited);
        EXPECT_EQ(first.exitCode, 0u);
        ASSERT_EQ(CaptionsOf(first), (std::vector<std::string>{"Information", "Avertissement"}));
        EXPECT_EQ(first.dialogs[1].text, kRestored);
        FileTree expected = {{"Download", kFolderEntry},
                             {"lanceur.exe", old},
                             {"lanceur.exe.verif-failed", c.download}};
        EXPECT_EQ(TreeDifferences(expected, product.Files()), "");
        EXPECT_EQ(product.BuildsStarted(1), std::vector<std::string>{"old"});

        // The downloader, which sees the old launcher still there, downloads it again.
        product.Download();
        const RunResult second = product.Run();
        ASSERT_TRUE(second.exited);
        EXPECT_TRUE(second.dialogs.empty()) << "a dialog: " << second.dialogs[0].text;
        expected["Download\\lanceur.exe"] = c.download;
        EXPECT_EQ(TreeDifferences(expected, product.Files()), "");
        EXPECT_EQ(product.BuildsStarted(2), (std::vector<std::string>{"old", "old"}));
    }
}

TEST(LauncherTrial, ALauncherThatRanStaysAndTheKeptOneGoes) {
    const std::string stub = StubBytes(LANCEUR_NEW_EXE);
    const struct {
        const char* fault;
        bool staysRunning;
    } cases[] = {
        {"a launcher that ended at once with code 0 was restored", false},
        {"a launcher still running at the pause's end was restored", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        TrialProduct product(stub);
        if (c.staysRunning) {
            WriteTextFile(product / "lanceur-stays.txt", "");
        }
        const RunResult run = product.Run();
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(CaptionsOf(run), std::vector<std::string>{"Information"});
        const FileTree expected = {{"Download", kFolderEntry}, {"lanceur.exe", stub}};
        EXPECT_EQ(TreeDifferences(expected, product.Files()), "");
        EXPECT_EQ(product.BuildsStarted(1), std::vector<std::string>{"new"});
        if (c.staysRunning) {
            // The stub still runs from the folder, which is removed with it.
            Sleep(2500);
        }
    }
}

} // namespace
