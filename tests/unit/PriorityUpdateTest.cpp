#include "update/PriorityUpdate.h"

#include "tests/support/FileTree.h"
#include "tests/support/ProgramImage.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UpdateImages.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kImageCount = static_cast<int>(std::size(kImages));
constexpr int kCommunImage = 3; // the only image in its folder

ProgramShape LauncherShape(std::size_t sections, unsigned seed) {
    ProgramShape shape;
    shape.sections = sections;
    shape.sectionBytes = 17000;
    shape.seed = seed;
    return shape;
}
const std::string kOldLauncher = ProgramImage(LauncherShape(2, 1));
const std::string kNewLauncher = ProgramImage(LauncherShape(3, 2));
const char kLeftover[] = ".verif-tmp";
// Downloads are shorter than the files they replace: a copy that leaves the old tail shows.
std::string OldImage(int row) {
    return PatternBytes(3000 + row, 10 + row);
}
std::string NewImage(int row) {
    return PatternBytes(2000 + row, 20 + row);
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
    std::string launcherBytes = kNewLauncher;
    int imageEmpty = kNone;
    int imageTargetInUse = kNone;
    int imageIsAFolder = kNone; // a folder in Download where the image would be
    bool downloadsReadOnly = false;
    bool leftovers = false; // a run cut short left a temporary file beside every target
    // A run was cut short after the launcher and the first image were installed.
    bool cutAfterFirstImage = false;
};

// What the run reports, and so what it must have done: the launcher replaced only when it
// says kInstalled, and then every image installed but the one it names.
struct Outcome {
    UpdateStatus status;
    int imageKept = kNone; // a row whose image is not installed although the launcher is
    ImageStatus imageKeptAs = ImageStatus::kInstalled;
    unsigned long error = 0; // of the launcher's copy, or of the kept image's
};
constexpr Outcome kNothingPending = {UpdateStatus::kNothingPending};
constexpr Outcome kEverything = {UpdateStatus::kInstalled};

struct InstallerCase {
    const char* name;
    const char* fault; // what an installer with the fault would do here
    void (*arrange)(Layout& layout);
    Outcome outcome;
};

const InstallerCase kInstallerCases[] = {
    {"NoDownloadFolder", "creates \"Download\" or touches the product without one",
     [](Layout& l) { l.download = Entry::kMissing; }, kNothingPending},
    {"DownloadIsAFile", "takes a file named \"Download\" for the folder",
     [](Layout& l) { l.download = Entry::kFile; }, kNothingPending},
    {"NoLauncherDownload", "installs images left without a new launcher, or reports them",
     [](Layout& l) { l.launcherDownload = Entry::kMissing; }, kNothingPending},
    {"LauncherDownloadIsAFolder", "takes a folder named \"lanceur.exe\" for the download",
     [](Layout& l) { l.launcherDownload = Entry::kFolder; }, kNothingPending},
    {"InstalledLauncherInUse",
     "replaces a launcher that is running, or goes on with the images",
     [](Layout& l) { l.installed = Installed::kInUse; },
     {UpdateStatus::kLauncherInUse, kNone, ImageStatus::kInstalled, ERROR_SHARING_VIOLATION}},
    {"InstalledLauncherReadOnly",
     "replaces a read-only launcher (as CopyFileA does for root)",
     [](Layout& l) { l.installed = Installed::kReadOnly; },
     {UpdateStatus::kLauncherReadOnly}},
    {"FullUpdate", "misses a file, leaves a download or a temporary file, or reports wrongly",
     [](Layout&) {}, kEverything},
    {"ImageNotDownloaded",
     "stops at an image that did not come with the launcher",
     [](Layout& l) { l.imageNotDownloaded = 0; },
     {UpdateStatus::kInstalled, 0, ImageStatus::kNotDownloaded}},
    {"ImageFolderMissing",
     "creates the missing folder, or reports nothing",
     [](Layout& l) { l.imageWithoutFolder = kCommunImage; },
     {UpdateStatus::kInstalled, kCommunImage, ImageStatus::kNoFolder, ERROR_PATH_NOT_FOUND}},
    {"ImageTargetInUse",
     "gives up an image whose target another program holds, or takes it as installed",
     [](Layout& l) { l.imageTargetInUse = 1; },
     {UpdateStatus::kInstalled, 1, ImageStatus::kTargetInUse, ERROR_SHARING_VIOLATION}},
    {"ImageDownloadIsAFolder",
     "takes a folder named like an image for its download",
     [](Layout& l) { l.imageIsAFolder = 2; },
     {UpdateStatus::kInstalled, 2, ImageStatus::kNotDownloaded}},
    {"FolderNamesInAnotherCase", "looks for the folders with a case-sensitive match",
     [](Layout& l) {
         l.downloadName = "download";
         l.htdocsName = "HTDOCS";
     },
     kEverything},
    {"LauncherDownloadBeingWritten",
     "installs a launcher still being downloaded, half-written",
     [](Layout& l) { l.downloadBeingWritten = kLauncher; },
     {UpdateStatus::kLeftForLaterRun, kNone, ImageStatus::kInstalled, ERROR_SHARING_VIOLATION}},
    {"ImageDownloadBeingWritten",
     "installs an image still being downloaded, or stops there",
     [](Layout& l) { l.downloadBeingWritten = 1; },
     {UpdateStatus::kLeftForLaterRun, kNone, ImageStatus::kInstalled, ERROR_SHARING_VIOLATION}},
    {"LauncherDownloadEmpty",
     "replaces the launcher with an empty file",
     [](Layout& l) { l.launcherBytes.clear(); },
     {UpdateStatus::kNotAProgram}},
    {"LauncherDownloadCutInHalf",
     "replaces the launcher with half a program",
     [](Layout& l) { l.launcherBytes.resize(l.launcherBytes.size() / 2); },
     {UpdateStatus::kNotAProgram}},
    {"LauncherDownloadIsAnErrorPage",
     "replaces the launcher with what a web server said",
     [](Layout& l) { l.launcherBytes = "<html><body>404 Not Found</body></html>"; },
     {UpdateStatus::kNotAProgram}},
    {"ImageDownloadEmpty",
     "installs an empty image, or stops at it",
     [](Layout& l) { l.imageEmpty = 2; },
     {UpdateStatus::kInstalled, 2, ImageStatus::kEmptyDownload}},
    {"DownloadsReadOnly", "leaves a read-only download to be installed again at every run",
     [](Layout& l) { l.downloadsReadOnly = true; }, kEverything},
    {"LeftoversOfACutRun", "leaves what a killed run left, or trips over it",
     [](Layout& l) { l.leftovers = true; }, kEverything},
    {"LeftoversWithNothingPending", "keeps leftovers while no launcher is downloaded",
     [](Layout& l) {
         l.leftovers = true;
         l.launcherDownload = Entry::kMissing;
     },
     kNothingPending},
    {"RunCutAfterTheFirstImage",
     "leaves the rest of an update that a killed run began",
     [](Layout& l) { l.cutAfterFirstImage = true; },
     {UpdateStatus::kInstalled, 0, ImageStatus::kNotDownloaded}},
};

void PrintTo(const InstallerCase& c, std::ostream* out) {
    *out << c.name;
}

class InstallPriorityUpdateTest : public testing::TestWithParam<InstallerCase> {
  protected:
    void SetUp() override {
        product_ = temp_.Path() + "Produit\\";
        ASSERT_TRUE(MakeFolder(product_));
    }

    // Paths relative to the product folder, as ReadTree names them.
    std::string DownloadEntry(const std::string& name) const {
        return std::string(layout_.downloadName) + "\\" + name;
    }
    std::string ImageFolder(int row) const {
        // The table's folder, under an htdocs named as the layout says.
        return layout_.htdocsName + std::string(kImages[row].folder).substr(std::strlen("htdocs"));
    }
    std::string ImageEntry(int row) const { return ImageFolder(row) + kImages[row].file; }

    std::vector<std::string> Leftovers() const {
        std::vector<std::string> leftovers = {std::string("lanceur.exe") + kLeftover};
        for (int row = 0; row < kImageCount; ++row) {
            if (row != layout_.imageWithoutFolder) {
                leftovers.push_back(ImageEntry(row) + kLeftover);
            }
        }
        return leftovers;
    }

    void Arrange() {
        WriteTextFile(product_ + "lanceur.exe",
                      layout_.cutAfterFirstImage ? kNewLauncher : kOldLauncher);
        for (int row = 0; row < kImageCount; ++row) {
            if (row == layout_.imageWithoutFolder) {
                continue;
            }
            ASSERT_TRUE(MakeFolder(product_ + ImageFolder(row)));
            if (layout_.cutAfterFirstImage && row == 0) {
                WriteTextFile(product_ + ImageEntry(row), NewImage(row));
            } else if (row != 2) {
                WriteTextFile(product_ + ImageEntry(row), OldImage(row));
            }
        }
        if (layout_.leftovers) {
            for (const std::string& leftover : Leftovers()) {
                WriteTextFile(product_ + leftover, PatternBytes(30000, 99));
            }
        }
        if (layout_.download == Entry::kFile) {
            WriteTextFile(product_ + layout_.downloadName, "not a folder");
        }
        if (layout_.download == Entry::kFolder) {
            ASSERT_TRUE(MakeFolder(product_ + layout_.downloadName));
            if (layout_.launcherDownload == Entry::kFile) {
                WriteTextFile(product_ + DownloadEntry("lanceur.exe"), layout_.launcherBytes);
            }
            if (layout_.launcherDownload == Entry::kFolder) {
                ASSERT_TRUE(MakeFolder(product_ + DownloadEntry("lanceur.exe")));
            }
            for (int row = 0; row < kImageCount; ++row) {
                if (row == layout_.imageNotDownloaded || (layout_.cutAfterFirstImage && row == 0)) {
                    continue;
                }
                if (row == layout_.imageIsAFolder) {
                    ASSERT_TRUE(MakeFolder(product_ + DownloadEntry(kImages[row].file)));
                    continue;
                }
                WriteTextFile(product_ + DownloadEntry(kImages[row].file),
                              row == layout_.imageEmpty ? std::string() : NewImage(row));
            }
            if (layout_.downloadsReadOnly) {
                ASSERT_TRUE(SetReadOnly(product_ + DownloadEntry("lanceur.exe")));
                for (const auto& image : kImages) {
                    ASSERT_TRUE(SetReadOnly(product_ + DownloadEntry(image.file)));
                }
            }
        }
        if (layout_.installed == Installed::kReadOnly) {
            ASSERT_TRUE(SetReadOnly(product_ + "lanceur.exe"));
        }
        if (layout_.installed == Installed::kInUse) {
            Hold(product_ + "lanceur.exe", HeldFile::kInUse);
        }
        if (layout_.imageTargetInUse != kNone) {
            Hold(product_ + ImageEntry(layout_.imageTargetInUse), HeldFile::kInUse);
        }
        if (layout_.downloadBeingWritten == kLauncher) {
            Hold(product_ + DownloadEntry("lanceur.exe"), HeldFile::kWriting);
        } else if (layout_.downloadBeingWritten != kNone) {
            Hold(product_ + DownloadEntry(kImages[layout_.downloadBeingWritten].file),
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
        // Any run that finds "Download" clears what a run cut short left.
        if (layout_.download == Entry::kFolder) {
            for (const std::string& leftover : Leftovers()) {
                expected.erase(leftover);
            }
        }
        if (outcome.status != UpdateStatus::kInstalled) {
            return expected;
        }
        expected["lanceur.exe"] = kNewLauncher;
        // An image that a later run can still install keeps the update pending.
        if (outcome.imageKeptAs != ImageStatus::kTargetInUse) {
            expected.erase(DownloadEntry("lanceur.exe"));
        }
        for (int row = 0; row < kImageCount; ++row) {
            if (row != outcome.imageKept) {
                expected[ImageEntry(row)] = NewImage(row);
                expected.erase(DownloadEntry(kImages[row].file));
            }
        }
        return expected;
    }

    TempFolder temp_{"verif-update"};
    std::string product_;
    Layout layout_;
    std::vector<std::unique_ptr<HeldFile>> held_;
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

    const UpdateResult result = InstallPriorityUpdate(product_.c_str());
    held_.clear();

    EXPECT_EQ(TreeDifferences(expected, ReadTree(product_)), "");
    EXPECT_EQ(result.status, c.outcome.status);
    if (c.outcome.status != UpdateStatus::kInstalled) {
        EXPECT_EQ(result.error, c.outcome.error);
        for (const ImageResult& image : result.images) {
            EXPECT_EQ(image.status, ImageStatus::kNotLookedAt);
        }
        return;
    }
    EXPECT_EQ(result.error, 0u);
    for (int row = 0; row < kImageCount; ++row) {
        SCOPED_TRACE(kImages[row].file);
        const bool kept = row == c.outcome.imageKept;
        EXPECT_EQ(result.images[row].status,
                  kept ? c.outcome.imageKeptAs : ImageStatus::kInstalled);
        EXPECT_EQ(result.images[row].error, kept ? c.outcome.error : 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallPriorityUpdateTest, testing::ValuesIn(kInstallerCases),
                         [](const testing::TestParamInfo<InstallerCase>& info) {
                             return std::string(info.param.name);
                         });

// A folder that is not absolute would be completed from the current folder: the installer
// would work on whatever product happens to be there.
TEST(InstallPriorityUpdate, TouchesNothingThroughAFolderThatIsNotAbsolute) {
    TempFolder current("verif-cwd");
    for (const std::string folder : {"", "Produit\\"}) {
        ASSERT_TRUE(MakeFolder(current.Path() + folder + "Download"));
        WriteTextFile(current.Path() + folder + "lanceur.exe", kOldLauncher);
        WriteTextFile(current.Path() + folder + "Download\\lanceur.exe", kNewLauncher);
    }
    char previous[MAX_PATH] = {};
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
    ASSERT_TRUE(SetCurrentDirectoryA(current.Path().c_str()));
    const FileTree before = ReadTree(current.Path());

    for (const char* folder : {"", "Produit\\", "\\Produit\\", "C:Produit\\"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(InstallPriorityUpdate(folder).status, UpdateStatus::kFolderUnknown);
    }

    const FileTree after = ReadTree(current.Path());
    SetCurrentDirectoryA(previous);
    EXPECT_EQ(TreeDifferences(before, after), "");
}

} // namespace
