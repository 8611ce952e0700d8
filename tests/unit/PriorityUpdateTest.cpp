#include "update/PriorityUpdate.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "tests/support/FileTree.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The downloaded images and where the product reads them, written out here rather than
// taken from the program's table, so that a wrong name or folder there shows.
const struct {
    const char* fileName;
    const char* folderUnderHtdocs;
} kImages[] = {
    {"vantorelle_optionsavancees.jpg", "\\_tableaudebord\\images\\"},
    {"vantorelle_fond1.jpg", "\\_tableaudebord\\images\\"},
    {"vantorelle_fond2.jpg", "\\_tableaudebord\\images\\"},
    {"image_reduire.bmp", "\\_Vantorelle\\cube\\images\\commun\\"},
};
constexpr int kImageCount = sizeof(kImages) / sizeof(kImages[0]);
constexpr int kCommunImage = 3; // the only image in its folder

const std::string kOldLauncher = PatternBytes(40000, 1);
const std::string kNewLauncher = PatternBytes(52000, 2);
// Downloads are shorter than the files they replace: a copy that leaves the old tail shows.
std::string OldImage(int row) {
    return PatternBytes(3000 + row, 10 + row);
}
std::string NewImage(int row) {
    return PatternBytes(2000 + row, 20 + row);
}

struct Dialog {
    std::string text;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    int helpContext;
    FileTree productWhenShown;
};
std::vector<Dialog> g_dialogs;
std::string g_product;

int RecordDialog(const AnsiString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                 int helpContext) {
    g_dialogs.push_back(
        {std::string(text.c_str(), text.size()), type, buttons, helpContext, ReadTree(g_product)});
    return mrOk;
}

enum class Entry { kMissing, kFile, kFolder };
enum class Installed { kPlain, kReadOnly, kInUse };
constexpr int kNone = -1;
constexpr int kLauncher = -2;

// How a product folder looks before the run. The default is a full pending update: the
// installed launcher, older images in place (but none yet for row 3), and a new launcher
// with all four images in "Download".
struct Layout {
    Entry download = Entry::kFolder;
    const char* downloadName = "Download";
    const char* htdocsName = "htdocs";
    Entry launcherDownload = Entry::kFile;
    Installed installed = Installed::kPlain;
    int imageNotDownloaded = kNone;
    int imageWithoutFolder = kNone;
    int downloadBeingWritten = kNone; // kLauncher or an image row
};

struct Outcome {
    bool installs;       // the launcher is replaced and the message shown
    unsigned imagesKept; // rows whose image is not installed although the launcher is
};
constexpr Outcome kNothing = {false, 0};
constexpr Outcome kEverything = {true, 0};

struct InstallerCase {
    const char* name;
    const char* fault; // what an installer with the fault would do here
    void (*arrange)(Layout& layout);
    Outcome outcome;
};

const InstallerCase kInstallerCases[] = {
    {"NoDownloadFolder", "creates \"Download\" or touches the product without one",
     [](Layout& l) { l.download = Entry::kMissing; }, kNothing},
    {"DownloadIsAFile", "takes a file named \"Download\" for the folder",
     [](Layout& l) { l.download = Entry::kFile; }, kNothing},
    {"NoLauncherDownload", "installs images left without a new launcher, or reports them",
     [](Layout& l) { l.launcherDownload = Entry::kMissing; }, kNothing},
    {"LauncherDownloadIsAFolder", "takes a folder named \"lanceur.exe\" for the download",
     [](Layout& l) { l.launcherDownload = Entry::kFolder; }, kNothing},
    {"InstalledLauncherInUse", "replaces a launcher that is running, or goes on with the images",
     [](Layout& l) { l.installed = Installed::kInUse; }, kNothing},
    {"InstalledLauncherReadOnly", "replaces a read-only launcher (as CopyFileA does for root)",
     [](Layout& l) { l.installed = Installed::kReadOnly; }, kNothing},
    {"FullUpdate", "misses a file, leaves a download or a temporary file, or reports wrongly",
     [](Layout&) {}, kEverything},
    {"ImageNotDownloaded",
     "stops at an image that did not come with the launcher",
     [](Layout& l) { l.imageNotDownloaded = 0; },
     {true, 1u << 0}},
    {"ImageFolderMissing",
     "creates the missing folder, or reports nothing",
     [](Layout& l) { l.imageWithoutFolder = kCommunImage; },
     {true, 1u << kCommunImage}},
    {"FolderNamesInAnotherCase", "looks for the folders with a case-sensitive match",
     [](Layout& l) {
         l.downloadName = "download";
         l.htdocsName = "HTDOCS";
     },
     kEverything},
    {"LauncherDownloadBeingWritten", "installs a launcher still being downloaded, half-written",
     [](Layout& l) { l.downloadBeingWritten = kLauncher; }, kNothing},
    {"ImageDownloadBeingWritten",
     "installs an image still being downloaded, or stops there",
     [](Layout& l) { l.downloadBeingWritten = 1; },
     {true, 1u << 1}},
};

void PrintTo(const InstallerCase& c, std::ostream* out) {
    *out << c.name;
}

class InstallPriorityUpdateTest : public testing::TestWithParam<InstallerCase> {
  protected:
    void SetUp() override {
        product_ = temp_.Path() + "Produit\\";
        ASSERT_TRUE(MakeFolder(product_));
        g_product = product_;
        g_dialogs.clear();
        Application->SetExeNameForTesting((product_ + "Verif.exe").c_str());
        previousHandler_ = SetMessageDlgHandler(RecordDialog);
    }
    void TearDown() override {
        SetMessageDlgHandler(previousHandler_);
        Application->SetExeNameForTesting("");
    }

    // Paths relative to the product folder, as ReadTree names them.
    std::string DownloadEntry(const std::string& name) const {
        return std::string(layout_.downloadName) + "\\" + name;
    }
    std::string ImageFolder(int row) const {
        return layout_.htdocsName + std::string(kImages[row].folderUnderHtdocs);
    }
    std::string ImageEntry(int row) const { return ImageFolder(row) + kImages[row].fileName; }

    void Arrange() {
        WriteTextFile(product_ + "lanceur.exe", kOldLauncher);
        for (int row = 0; row < kImageCount; ++row) {
            if (row == layout_.imageWithoutFolder) {
                continue;
            }
            ASSERT_TRUE(MakeFolder(product_ + ImageFolder(row)));
            if (row != 2) {
                WriteTextFile(product_ + ImageEntry(row), OldImage(row));
            }
        }
        if (layout_.download == Entry::kFile) {
            WriteTextFile(product_ + layout_.downloadName, "not a folder");
        }
        if (layout_.download == Entry::kFolder) {
            ASSERT_TRUE(MakeFolder(product_ + layout_.downloadName));
            if (layout_.launcherDownload == Entry::kFile) {
                WriteTextFile(product_ + DownloadEntry("lanceur.exe"), kNewLauncher);
            }
            if (layout_.launcherDownload == Entry::kFolder) {
                ASSERT_TRUE(MakeFolder(product_ + DownloadEntry("lanceur.exe")));
            }
            for (int row = 0; row < kImageCount; ++row) {
                if (row == layout_.imageNotDownloaded) {
                    continue;
                }
                WriteTextFile(product_ + DownloadEntry(kImages[row].fileName), NewImage(row));
            }
        }
        if (layout_.installed == Installed::kReadOnly) {
            ASSERT_TRUE(SetReadOnly(product_ + "lanceur.exe"));
        }
        if (layout_.installed == Installed::kInUse) {
            Hold(product_ + "lanceur.exe", HeldFile::kInUse);
        }
        if (layout_.downloadBeingWritten == kLauncher) {
            Hold(product_ + DownloadEntry("lanceur.exe"), HeldFile::kWriting);
        } else if (layout_.downloadBeingWritten != kNone) {
            Hold(product_ + DownloadEntry(kImages[layout_.downloadBeingWritten].fileName),
                 HeldFile::kWriting);
        }
    }

    void Hold(const std::string& path, HeldFile::Mode mode) {
        held_.push_back(std::make_unique<HeldFile>(path, mode));
        ASSERT_TRUE(held_.back()->Held()) << path;
    }

    // The product as it must be after the run: the files the outcome names moved, every
    // other file and folder as it was.
    FileTree Expected(const FileTree& before, const Outcome& outcome) const {
        FileTree expected = before;
        if (!outcome.installs) {
            return expected;
        }
        expected["lanceur.exe"] = kNewLauncher;
        expected.erase(DownloadEntry("lanceur.exe"));
        for (int row = 0; row < kImageCount; ++row) {
            if ((outcome.imagesKept & (1u << row)) == 0) {
                expected[ImageEntry(row)] = NewImage(row);
                expected.erase(DownloadEntry(kImages[row].fileName));
            }
        }
        return expected;
    }

    TempFolder temp_{"verif-update"};
    std::string product_;
    Layout layout_;
    std::vector<std::unique_ptr<HeldFile>> held_;
    MessageDlgHandler previousHandler_ = nullptr;
};

TEST_P(InstallPriorityUpdateTest, MovesWhatItShouldAndNothingElse) {
    const InstallerCase& c = GetParam();
    SCOPED_TRACE(c.fault);
    c.arrange(layout_);
    Arrange();
    if (HasFatalFailure()) {
        return;
    }
    const FileTree before = ReadTree(product_);
    const FileTree expected = Expected(before, c.outcome);

    InstallPriorityUpdate();
    held_.clear();

    EXPECT_EQ(TreeDifferences(expected, ReadTree(product_)), "");
    if (!c.outcome.installs) {
        EXPECT_EQ(g_dialogs.size(), 0u);
        return;
    }
    ASSERT_EQ(g_dialogs.size(), 1u);
    const Dialog& dialog = g_dialogs[0];
    EXPECT_EQ(dialog.text, Cp1252FromUtf8(u8"La mise à jour prioritaire de \"lanceur.exe\" "
                                          u8"(TABLEAU DE BORD) a été installée avec succès."));
    EXPECT_EQ(dialog.type, mtInformation);
    EXPECT_EQ(dialog.buttons, static_cast<TMsgDlgButtons>(mbOK));
    EXPECT_EQ(dialog.helpContext, 0);
    // The message comes once every image has been dealt with.
    EXPECT_EQ(TreeDifferences(expected, dialog.productWhenShown), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallPriorityUpdateTest, testing::ValuesIn(kInstallerCases),
                         [](const testing::TestParamInfo<InstallerCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
