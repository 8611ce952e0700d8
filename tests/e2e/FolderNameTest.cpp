// The real Verif.exe in product folders a user may well have: named in a script beyond any
// 8-bit code page, and of lengths on both sides of the limits that fixed-size path buffers
// and the short path forms put on Win32 (MAX_PATH, 260, and a folder's MAX_PATH - 12).

#include "tests/e2e/UpdateLayout.h"
#include "tests/e2e/VerifDriver.h"
#include "tests/support/FileTree.h"
#include "tests/support/Files.h"
#include "tests/support/Folders.h"
#include "tests/support/Paths.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Whether Wine's shell starts the launcher of such a folder.
enum class Shell { kStarts, kFails, kMayStart };

struct Folder {
    const char* name;
    const char* fault; // what a failure of this row points at
    const char* folderName;
    std::size_t length; // of the folder's Windows path, the name made longer; 0: as it is
    const char* exeName;
    const char* title;  // the taskbar entry's
    bool updatePending; // else no launcher is installed either
    // Wine's shell starts nothing from a program whose own folder is this long, not even by
    // the launcher's short form: the error dialog names the full path after the update's.
    // From folders of 250 and 300 characters it starts the short form at times, once the
    // launcher has been read (as the program reads its headers): then there is no error
    // dialog.
    Shell shell;
};

const Folder kFolders[] = {
    {"Greek",
     "a name beyond code page 1252 mangled into '?' on its way to the files or the shell, or "
     "the title rule applied to the mangled name",
     "Ελληνικά", 0, "ΔΟΚΙΜΗ.EXE", "Δοκιμη", true, Shell::kStarts},
    {"Chinese", "a name in a script of three-byte characters mangled", "中文产品", 0, "Verif.exe",
     "Verif", true, Shell::kStarts},
    {"ChineseLauncherMissing", "the error dialog's path not the real one", "中文产品", 0,
     "Verif.exe", "Verif", false, Shell::kFails},
    {"Length209", "a path just short of MAX_PATH cut or refused", "Produit", 209, "Verif.exe",
     "Verif", true, Shell::kStarts},
    {"Length215", "the deepest image's path past MAX_PATH left in Download", "Produit", 215,
     "Verif.exe", "Verif", true, Shell::kStarts},
    {"Length220", "a temporary file made in a folder too long for GetTempFileName", "Produit", 220,
     "Verif.exe", "Verif", true, Shell::kStarts},
    {"Length230", "an image folder past a folder's limit of MAX_PATH - 12", "Produit", 230,
     "Verif.exe", "Verif", true, Shell::kStarts},
    {"Length250", "the program's own path of 260 characters cut, making every path relative",
     "Produit", 250, "Verif.exe", "Verif", true, Shell::kMayStart},
    {"Length300", "a path past MAX_PATH given to the shell, or the error dialog's path cut",
     "Produit", 300, "Verif.exe", "Verif", true, Shell::kMayStart},
    {"Length300LauncherMissing", "a long launcher path searched for, or cut in the error dialog",
     "Produit", 300, "Verif.exe", "Verif", false, Shell::kFails},
};

void PrintTo(const Folder& folder, std::ostream* out) {
    *out << folder.name;
}

// Every file the product folder holds once the update is in: nothing beside them, no
// temporary file, no leftover in Download.
FileTree InstalledTree(const std::string& exeName) {
    FileTree tree;
    tree[exeName] = ReadTextFile(VerifExe());
    tree["lanceur.exe"] = ReadTextFile(NewLauncher());
    tree["Download"] = kFolderEntry;
    for (const auto& image : kImages) {
        std::string folder = image.folder;
        folder.pop_back();
        for (std::string::size_type end = 0; end != std::string::npos;) {
            end = folder.find('\\', end + 1);
            tree[folder.substr(0, end)] = kFolderEntry;
        }
        tree[image.folder + std::string(image.file)] = std::string("new ") + image.file;
    }
    return tree;
}

class VerifFolder : public testing::TestWithParam<Folder> {};

TEST_P(VerifFolder, DoesItsWorkWhateverTheFolder) {
    const Folder& row = GetParam();
    SCOPED_TRACE(row.fault);
    const ProductFolder product(row.folderName, row.length);
    if (row.length != 0) {
        ASSERT_EQ(product.Path().size() - 1, row.length);
    }
    TempFolder work("verif-e2e-cwd");
    ASSERT_TRUE(CopyOneFile(VerifExe(), product / row.exeName)) << product.Path();
    if (row.updatePending) {
        ASSERT_TRUE(CopyOneFile(OldLauncher(), product / "lanceur.exe"));
        LayOutUpdate(product);
    }

    const RunResult run = RunVerif(product / row.exeName, work.Path(), Act::PressOk);
    ASSERT_TRUE(run.started) << "cannot start " << product / row.exeName;
    ASSERT_TRUE(run.exited) << "still running after 20 s";
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_TRUE(run.form.found) << "the waiting window never showed";
    EXPECT_EQ(run.form.caption, "Lancement en cours...");
    EXPECT_EQ(run.form.ownerTitle, row.title);

    // The update's dialog comes first, then the launcher's when it cannot be started.
    std::vector<std::pair<std::string, std::string>> expected;
    if (row.updatePending) {
        expected.emplace_back("Information", kUpdateMessage);
    }
    const bool shellStarts = row.shell == Shell::kStarts || (row.shell == Shell::kMayStart &&
                                                             run.dialogs.size() == expected.size());
    if (!shellStarts) {
        expected.emplace_back("Erreur",
                              "Impossible de trouver : \"" + product / "lanceur.exe" + "\"!");
    }
    ASSERT_EQ(run.dialogs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(run.dialogs[i].caption, expected[i].first);
        EXPECT_EQ(run.dialogs[i].text, expected[i].second);
    }
    if (row.updatePending) {
        ExpectUpdateInstalled(product);
        FileTree tree = ReadTree(product.Path());
        tree.erase("lanceur-ran.txt");
        EXPECT_EQ(TreeDifferences(InstalledTree(row.exeName), tree), "");
    }

    const std::vector<LauncherRun> launches =
        WaitForLauncherRuns(product.Path(), shellStarts ? 1 : 0);
    if (!shellStarts) {
        EXPECT_TRUE(launches.empty()) << "started: " << launches[0].exePath;
        return;
    }
    // The new launcher starts once, by its full path, with no arguments, shown with SW_SHOWDEFAULT,
    // in the program's own working folder.
    ASSERT_EQ(launches.size(), 1u);
    const LauncherRun& launcher = launches[0];
    EXPECT_EQ(launcher.build, "new");
    if (row.shell == Shell::kStarts) {
        EXPECT_TRUE(SamePath(launcher.exePath, product / "lanceur.exe")) << launcher.exePath;
    }
    EXPECT_EQ(ArgumentsOf(launcher.commandLine, launcher.exePath), "") << launcher.commandLine;
    EXPECT_EQ(launcher.showCommand, "10");
    EXPECT_TRUE(SamePath(launcher.workingFolder, work.Path())) << launcher.workingFolder;
}

INSTANTIATE_TEST_SUITE_P(Table, VerifFolder, testing::ValuesIn(kFolders),
                         [](const testing::TestParamInfo<Folder>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
