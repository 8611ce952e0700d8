// The real Verif.exe against updates that a hostile world leaves: a launcher download that
// is no whole program or no launcher at all, a run killed in the middle of a large update,
// two runs started at once, an image that another program holds. Whatever happens, the
// product keeps a launcher that starts, and the user hears of an update once.

#include "tests/e2e/VerifDriver.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FileTree.h"
#include "tests/support/Files.h"
#include "tests/support/Folders.h"
#include "tests/support/Holders.h"
#include "tests/support/Paths.h"
#include "tests/support/ProductFolder.h"
#include "tests/support/ProgramImage.h"
#include "tests/support/UpdateImages.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

std::string StubBytes(const char* buildPath) {
    return ReadTextFile(FromBuildMachine(buildPath));
}

// A product folder with Verif.exe and the old stub launcher installed, older images in
// place, and in Download the given launcher download and new images of imageBytes each.
// A large update pads the new stub (it still runs) and its images with seeded bytes.
class InstalledProduct {
  public:
    InstalledProduct(const std::string& launcherDownload, std::size_t imageBytes)
        : path_(folder_.Path()), oldLauncher_(StubBytes(LANCEUR_OLD_EXE)),
          newLauncher_(launcherDownload) {
        MakeFolder(path_ + "Download");
        CopyOneFile(FromBuildMachine(VERIF_EXE), path_ + "Verif.exe");
        WriteTextFile(path_ + "lanceur.exe", oldLauncher_);
        WriteTextFile(path_ + "Download\\lanceur.exe", newLauncher_);
        unsigned seed = 100;
        for (const auto& image : kImages) {
            MakeFolder(path_ + image.folder);
            WriteTextFile(path_ + image.folder + image.file, "old " + std::string(image.file));
            WriteTextFile(path_ + "Download\\" + image.file, PatternBytes(imageBytes, ++seed));
        }
        before_ = ReadTree(path_);
    }

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + relative; }
    const std::string& OldLauncher() const { return oldLauncher_; }
    const std::string& NewLauncher() const { return newLauncher_; }

    // Takes the folder as it is now for the layout, once a test has changed it.
    void Arranged() { before_ = ReadTree(path_); }

    // The product as it was laid out, with what the launcher recorded of its runs.
    FileTree Untouched() const { return WithRecord(before_); }

    // The whole update in place, Download empty, and nothing else beside.
    FileTree Installed() const {
        FileTree installed = before_;
        installed["lanceur.exe"] = newLauncher_;
        installed.erase("Download\\lanceur.exe");
        for (const auto& image : kImages) {
            installed[std::string(image.folder) + image.file] =
                before_.at(std::string("Download\\") + image.file);
            installed.erase(std::string("Download\\") + image.file);
        }
        return WithRecord(installed);
    }

  private:
    FileTree WithRecord(FileTree tree) const {
        const std::string record = ReadTextFile(path_ + "lanceur-ran.txt");
        if (!record.empty()) {
            tree["lanceur-ran.txt"] = record;
        }
        return tree;
    }

    ProductFolder folder_;
    std::string path_;
    std::string oldLauncher_, newLauncher_;
    FileTree before_;
};

// The builds that the launcher recorded of its runs, once count have (or a deadline passed):
// the shell does not wait for the launcher, nor does Verif.exe past its pause.
std::vector<std::string> BuildsStarted(const InstalledProduct& product, std::size_t count) {
    std::vector<std::string> builds;
    for (const LauncherRun& run : WaitForLauncherRuns(product.Path(), count)) {
        builds.push_back(run.build);
    }
    return builds;
}

TEST(HostileUpdate, BrokenLauncherDownloadIsNeverInstalled) {
    const std::string program = StubBytes(LANCEUR_NEW_EXE);
    ASSERT_GT(program.size(), 4096u);
    const struct {
        const char* fault;
        std::string download;
    } cases[] = {
        {"an empty download replaces the launcher", ""},
        {"the first half of a program replaces the launcher",
         program.substr(0, program.size() / 2)},
        {"a web server's error page replaces the launcher",
         "<html><head><title>404 Not Found</title></head><body>Not Found</body></html>\r\n"},
        // What a downloader that sets the size first leaves when it is cut off: the launcher
        // would crash at every start, and the old one would be gone.
        {"a program zeroed after its headers replaces the launcher",
         program.substr(0, 0x400) + std::string(program.size() - 0x400, '\0')},
        // This is a packaging mistake: installed, it would start itself at every start, for ever.
        {"this program replaces the launcher", StubBytes(VERIF_EXE)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        InstalledProduct product(c.download, 3000);
        const RunResult run = RunVerif(product / "Verif.exe", product.Path(), Act::PressOk);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_TRUE(run.dialogs.empty()) << "a dialog: " << run.dialogs[0].caption;
        EXPECT_EQ(BuildsStarted(product, 1), std::vector<std::string>{"old"});
        EXPECT_EQ(TreeDifferences(product.Untouched(), ReadTree(product.Path())), "");
    }
}

// Runs Verif.exe and ends it with TerminateProcess, as a crash or a forced logoff would, as
// soon as moment() is true. False when the run ended, or the deadline came, first.
bool KillWhen(const std::string& exe, const std::function<bool()>& moment) {
    ChildProcess run;
    if (!run.Start(exe)) {
        return false;
    }
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 20000 && !run.Wait(0)) {
        if (moment()) {
            return run.Terminate(9);
        }
        Sleep(1); // A tight loop of file system calls would slow every Wine process down.
    }
    run.Terminate(9);
    return false;
}

// A temporary file beside the files of folder, whatever its name: a copy under way.
bool CopyUnderWayIn(const std::string& folder) {
    WIN32_FIND_DATAA found = {};
    const HANDLE find = FindFirstFileA((folder + "*tmp").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(find);
    return true;
}

unsigned long long SizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        return 0;
    }
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// A large update: the copies take long enough to be cut at each of these moments. The
// padding is part of what the checksum covers, as a linker would have written it.
std::string LargeLauncher() {
    return WithPeChecksum(StubBytes(LANCEUR_NEW_EXE) + PatternBytes(64u << 20, 7));
}
constexpr std::size_t kLargeImage = 16u << 20;

TEST(HostileUpdate, RunKilledDuringALargeUpdateLeavesAWholeLauncherAndTheNextRunFinishes) {
    const std::string launcher = LargeLauncher();
    const struct {
        const char* moment;
        std::function<bool(const InstalledProduct&)> reached;
    } moments[] = {
        {"while the launcher is copied",
         [](const InstalledProduct& p) { return CopyUnderWayIn(p.Path()); }},
        {"once the launcher is replaced",
         [](const InstalledProduct& p) {
             return SizeOf(p / "lanceur.exe") == p.NewLauncher().size();
         }},
        {"while an image is copied",
         [](const InstalledProduct& p) { return CopyUnderWayIn(p / kImages[0].folder); }},
        {"once the first image is installed",
         [](const InstalledProduct& p) { return !PathExists(p / "Download\\" + kImages[0].file); }},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.moment);
        InstalledProduct product(launcher, kLargeImage);
        if (!KillWhen(product / "Verif.exe", [&] { return m.reached(product); })) {
            ADD_FAILURE() << "the run was never seen at that moment";
            continue;
        }
        const std::string afterKill = ReadTextFile(product / "lanceur.exe");
        EXPECT_TRUE(afterKill == product.OldLauncher() || afterKill == product.NewLauncher())
            << "a torn launcher of " << afterKill.size() << " bytes";

        // The run that replaced the launcher was to say so; the next one finishes the
        // update, and announces only a launcher it replaces itself.
        const RunResult next = RunVerif(product / "Verif.exe", product.Path(), Act::PressOk);
        ASSERT_TRUE(next.exited);
        EXPECT_EQ(next.exitCode, 0u);
        EXPECT_EQ(next.dialogs.size(), afterKill == product.OldLauncher() ? 1u : 0u);
        if (!next.dialogs.empty()) {
            EXPECT_EQ(next.dialogs[0].caption, "Information");
        }
        EXPECT_EQ(BuildsStarted(product, 1), std::vector<std::string>{"new"});
        EXPECT_EQ(TreeDifferences(product.Installed(), ReadTree(product.Path())), "");
    }
}

// A double double-click: two runs a moment apart on one pending update.
TEST(HostileUpdate, TwoRunsAtOnceInstallTheUpdateOnce) {
    const std::string launcher = LargeLauncher();
    for (const DWORD apart : {0u, 30u, 120u}) {
        SCOPED_TRACE("started " + std::to_string(apart) + " ms apart");
        InstalledProduct product(launcher, 4u << 20);
        RunResult first, second;
        std::thread other(
            [&] { first = RunVerif(product / "Verif.exe", product.Path(), Act::PressOk); });
        Sleep(apart);
        second = RunVerif(product / "Verif.exe", product.Path(), Act::PressOk);
        other.join();

        ASSERT_TRUE(first.exited && second.exited);
        EXPECT_EQ(first.exitCode, 0u);
        EXPECT_EQ(second.exitCode, 0u);
        EXPECT_EQ(first.dialogs.size() + second.dialogs.size(), 1u)
            << "the update was reported twice, or not at all";
        // Each run starts the launcher; the one that waited starts the new one too.
        EXPECT_EQ(BuildsStarted(product, 2), (std::vector<std::string>{"new", "new"}));
        EXPECT_EQ(TreeDifferences(product.Installed(), ReadTree(product.Path())), "");
    }
}

// An image viewer holds an image open without write sharing: each start installs what it
// can, and the user is told of the update once; the start after the viewer closes finishes
// it without a word.
TEST(HostileUpdate, ImageHeldOverSeveralStartsGivesOneDialog) {
    InstalledProduct product(StubBytes(LANCEUR_NEW_EXE), 3000);
    const std::string held = product / kImages[1].folder + kImages[1].file;
    std::vector<std::size_t> dialogs;
    {
        HeldFile viewer(held, HeldFile::kInUse);
        ASSERT_TRUE(viewer.Held());
        for (int start = 0; start < 3; ++start) {
            const RunResult run = RunVerif(product / "Verif.exe", product.Path(), Act::PressOk);
            ASSERT_TRUE(run.exited);
            dialogs.push_back(run.dialogs.size());
        }
        EXPECT_EQ(ReadTextFile(product / "lanceur.exe"), product.NewLauncher());
        EXPECT_TRUE(PathExists(product / "Download\\lanceur.exe")) << "the update was dropped";
    }
    const RunResult last = RunVerif(product / "Verif.exe", product.Path(), Act::PressOk);
    ASSERT_TRUE(last.exited);
    dialogs.push_back(last.dialogs.size());

    EXPECT_EQ(dialogs, (std::vector<std::size_t>{1, 0, 0, 0}));
    EXPECT_EQ(BuildsStarted(product, 4), (std::vector<std::string>{"new", "new", "new", "new"}));
    EXPECT_EQ(TreeDifferences(product.Installed(), ReadTree(product.Path())), "");
}

// Whatever an earlier version left in the launcher's place, this program never starts
// itself: the user is told that the launcher cannot be started.
TEST(HostileUpdate, LauncherThatIsThisProgramIsNeverStarted) {
    InstalledProduct product(StubBytes(LANCEUR_NEW_EXE), 3000);
    RemoveTree(product / "Download");
    WriteTextFile(product / "lanceur.exe", StubBytes(VERIF_EXE));
    const RunResult run = RunVerif(product / "Verif.exe", product.Path(), Act::PressOk);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(run.dialogs.size(), 1u) << "no word that the launcher was not started";
    EXPECT_EQ(run.dialogs[0].text, "Impossible de trouver : \"" + product / "lanceur.exe" + "\"!");
}

// Second names of other files among the update's names, as any user can make them on NTFS
// (hard links). Only a name goes: every other name keeps its file and every byte. Wine
// shows a symbolic link to a file as the file itself and deletes that file through the
// link, where Windows takes the link away, so symbolic links are left out of these cases.

// Files outside the product folder, and names in it that are also theirs.
class OutsideFiles {
  public:
    // Makes name a second name of a new file outside that holds bytes.
    bool Link(const std::string& name, const std::string& bytes) {
        const std::string outside = folder_.Path() + std::to_string(++count_) + ".bin";
        return WriteTextFile(outside, bytes) && MakeHardLink(name, outside);
    }
    // Moves the file at name outside and leaves name as a second name of it.
    bool MoveOut(const std::string& name) {
        const std::string bytes = ReadTextFile(name);
        return DeleteFileA(name.c_str()) && Link(name, bytes);
    }
    FileTree Read() const { return ReadTree(folder_.Path()); }
    // The files outside whose read-only attribute is not readOnly, one a line.
    std::string NotReadOnly(bool readOnly) const {
        std::string wrong;
        for (const auto& file : Read()) {
            if (IsReadOnly(folder_.Path() + file.first) != readOnly) {
                wrong += file.first + "\n";
            }
        }
        return wrong;
    }

  private:
    TempFolder folder_{"verif-outside"};
    int count_ = 0;
};

std::string TemporaryOf(const std::string& target) {
    return target + ".verif-tmp";
}

// Read-only or not: a read-only name where a copy goes refused every update for ever, and
// a read-only file outside must keep its attribute.
TEST(HostileNames, SecondNamesOfFilesOutsideKeepEveryByte) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only names" : "writable names");
        InstalledProduct product(StubBytes(LANCEUR_NEW_EXE), 3000);
        OutsideFiles outside;
        const std::string downloads[] = {product / "Download\\lanceur.exe",
                                         product / "Download\\" + kImages[1].file};
        for (const std::string& download : downloads) {
            ASSERT_TRUE(outside.MoveOut(download));
            ASSERT_TRUE(!readOnly || SetReadOnly(download)) << download;
        }
        product.Arranged();
        // What a run cut short would leave, planted before the run.
        const std::string leftovers[] = {
            TemporaryOf(product / "lanceur.exe"),
            TemporaryOf(product / kImages[2].folder + kImages[2].file)};
        for (unsigned seed = 0; seed < 2; ++seed) {
            ASSERT_TRUE(outside.Link(leftovers[seed], PatternBytes(9000, seed + 1)));
            ASSERT_TRUE(!readOnly || SetReadOnly(leftovers[seed])) << leftovers[seed];
        }
        const FileTree outsideBefore = outside.Read();

        const RunResult run = RunVerif(product / "Verif.exe", product.Path(), Act::PressOk);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.dialogs.size(), 1u);
        EXPECT_EQ(TreeDifferences(outsideBefore, outside.Read()), "") << "outside the product";
        EXPECT_EQ(outside.NotReadOnly(readOnly), "") << "outside files whose attribute changed";
        EXPECT_EQ(BuildsStarted(product, 1), std::vector<std::string>{"new"});
        EXPECT_EQ(TreeDifferences(product.Installed(), ReadTree(product.Path())), "");
    }
}

// Planted once the run is under way, after its clean-up of leftovers: each image's copy
// finds a second name of another file where its temporary file goes.
TEST(HostileNames, TemporaryNamePlantedDuringTheRunIsNotWrittenThrough) {
    InstalledProduct product(LargeLauncher(), 3000);
    OutsideFiles outside;
    std::atomic<bool> ended{false}, planted{false};
    FileTree outsideBefore;
    std::thread planter([&] {
        const DWORD start = GetTickCount();
        while (!ended && GetTickCount() - start < 20000 && !CopyUnderWayIn(product.Path())) {
            Sleep(1);
        }
        bool all = !ended;
        unsigned seed = 0;
        for (const auto& image : kImages) {
            all = all && outside.Link(TemporaryOf(product / image.folder + image.file),
                                      PatternBytes(9000, ++seed));
        }
        outsideBefore = outside.Read();
        planted = all;
    });
    const RunResult run = RunVerif(product / "Verif.exe", product.Path(), Act::PressOk);
    ended = true;
    planter.join();
    ASSERT_TRUE(planted) << "the launcher's copy was never seen under way";
    ASSERT_TRUE(run.exited);

    EXPECT_EQ(run.dialogs.size(), 1u);
    EXPECT_EQ(TreeDifferences(outsideBefore, outside.Read()), "") << "outside the product";
    EXPECT_EQ(TreeDifferences(product.Installed(), ReadTree(product.Path())), "");
}

// The download is the installed file under a second name: the update is in place already,
// and one run finishes it, with nothing left pending.
TEST(HostileNames, DownloadThatIsTheInstalledFileIsFinishedInOneRun) {
    const int kLauncher = -1;
    const struct {
        const char* fault;
        int row; // kLauncher or an image row
        std::size_t dialogs;
    } cases[] = {
        {"refuses the launcher as in use, its own hold, at every start", kLauncher, 0},
        {"keeps the update pending, the image in use by its own hold", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        InstalledProduct product(StubBytes(LANCEUR_NEW_EXE), 3000);
        const std::string download =
            product / "Download\\" + (c.row == kLauncher ? "lanceur.exe" : kImages[c.row].file);
        const std::string installed = c.row == kLauncher
                                          ? product / "lanceur.exe"
                                          : product / kImages[c.row].folder + kImages[c.row].file;
        ASSERT_TRUE(CopyOneFile(download, installed));
        ASSERT_TRUE(DeleteFileA(download.c_str()));
        ASSERT_TRUE(MakeHardLink(download, installed));
        product.Arranged();

        const RunResult run = RunVerif(product / "Verif.exe", product.Path(), Act::PressOk);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.dialogs.size(), c.dialogs);
        EXPECT_EQ(BuildsStarted(product, 1), std::vector<std::string>{"new"});
        EXPECT_EQ(TreeDifferences(product.Installed(), ReadTree(product.Path())), "");
    }
}

// A downloader renames its next update over a download of this one while the run holds it,
// retrying while it is refused. The run removes only the file it checked: the next update
// is in Download, whole, once the run is over.
TEST(HostileNames, NextUpdateRenamedInDuringTheRunIsKeptWhole) {
    const std::string launcher = LargeLauncher();
    const std::string next = WithPeChecksum(StubBytes(LANCEUR_NEW_EXE) + PatternBytes(70000, 8));
    const struct {
        const char* file;
        std::string bytes;
    } renamed[] = {{"lanceur.exe", next}, {kImages[1].file, PatternBytes(4000, 9)}};
    for (const auto& r : renamed) {
        for (int attempt = 1; attempt <= 3; ++attempt) {
            SCOPED_TRACE(std::string(r.file) + ", attempt " + std::to_string(attempt));
            InstalledProduct product(launcher, 3000);
            const std::string part = product / "Download\\next.part";
            const std::string download = product / "Download\\" + r.file;
            ASSERT_TRUE(WriteTextFile(part, r.bytes));
            std::atomic<bool> ended{false}, moved{false};
            std::thread downloader([&] {
                const DWORD start = GetTickCount();
                while (!ended && GetTickCount() - start < 20000 &&
                       !CopyUnderWayIn(product.Path())) {
                    Sleep(1);
                }
                // Refused while the run holds the download; then at once.
                while (!moved && GetTickCount() - start < 20000) {
                    moved = RenameOver(part, download);
                }
            });
            const RunResult run = RunVerif(product / "Verif.exe", product.Path(), Act::PressOk);
            ended = true;
            downloader.join();
            ASSERT_TRUE(run.exited);
            ASSERT_TRUE(moved) << "the next update was never renamed in";

            const std::string found = ReadTextFile(download);
            EXPECT_EQ(Digest(found.data(), found.size()), Digest(r.bytes.data(), r.bytes.size()))
                << "the next update is gone or torn";
            EXPECT_TRUE(ReadTextFile(product / "lanceur.exe") == launcher)
                << "the current update's launcher is not installed";
        }
    }
}

} // namespace
