// The installer on the model of Windows' file system (WindowsModel.h), where Wine cannot
// show what Windows does: IDs that say nothing or collide, reparse points that are no
// links, names that a deletion leaves behind, scanners that hold a new file for a moment.

#include "tests/model/WindowsModel.h"

#include "tests/support/FileTree.h"
#include "tests/support/Files.h"
#include "tests/support/Paths.h"
#include "tests/support/PendingUpdate.h"
#include "tests/support/ProductFolder.h"
#include "tests/support/UpdateImages.h"
#include "update/PriorityUpdate.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>

namespace {

constexpr int kImageCount = static_cast<int>(std::size(kImages));
constexpr int kNone = -1;
constexpr int kLauncher = -2;
const std::string kOldLauncher = ReadTextFile(FromBuildMachine(LANCEUR_OLD_EXE));
const std::string kNewLauncher = ReadTextFile(FromBuildMachine(LANCEUR_NEW_EXE));

std::string DownloadOf(int row) {
    return std::string("Download\\") + (row == kLauncher ? "lanceur.exe" : kImages[row].file);
}
std::string TargetOf(int row) {
    return row == kLauncher ? std::string("lanceur.exe")
                            : std::string(kImages[row].folder) + kImages[row].file;
}

struct ModelCase {
    const char* name;
    const char* fault; // what an installer with the fault does on Windows
    void (*arrange)(const std::string& product);
    UpdateStatus status;
    int imageKept = kNone; // a row whose download stays, its target as it was
    ImageStatus imageKeptAs = ImageStatus::kInstalled;
    unsigned long error = 0; // of the launcher's copy, or of the kept image's
    // What a downloader then gets when it makes a new file under this download's name:
    // kNone to leave unasked, or kLauncher or an image row, whose name must be free.
    int freeName = kNone;
    // What else must hold once the run is over.
    void (*check)(const std::string& product) = nullptr;
};

// The Mark of the Web that a browser gives what it downloads.
const char kZoneIdentifier[] = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://example.com/\r\n";

const ModelCase kModelCases[] = {
    // Identity.
    {"IndexesCollideOnReFS", "takes the new launcher for the installed one and drops it",
     [](const std::string&) { winmodel::SetIds(winmodel::Ids::kIndexCollides); },
     UpdateStatus::kInstalled},
    {"FileSystemWithoutIds", "takes every file for every other",
     [](const std::string&) { winmodel::SetIds(winmodel::Ids::kNone); }, UpdateStatus::kInstalled},
    {"IdsThatAreNotUnique", "takes every file for every other",
     [](const std::string&) { winmodel::SetIds(winmodel::Ids::kNotUnique); },
     UpdateStatus::kInstalled},
    {"ReadOnlyImageWhoseIndexCollides", "takes the image for installed and removes its download",
     [](const std::string& product) {
         winmodel::SetIds(winmodel::Ids::kIndexCollides);
         ASSERT_TRUE(SetReadOnly(product + TargetOf(1)));
     },
     UpdateStatus::kInstalled, 1, ImageStatus::kTargetReadOnly},
    {"SecondNameOnWindows7", "no longer knows a second name without FileIdInfo",
     [](const std::string& product) {
         winmodel::SetIds(winmodel::Ids::kNoIdInfo);
         ASSERT_TRUE(DeleteFileA((product + DownloadOf(1)).c_str()));
         ASSERT_TRUE(WriteTextFile(product + TargetOf(1), "new image"));
         ASSERT_TRUE(MakeHardLink(product + DownloadOf(1), product + TargetOf(1)));
     },
     UpdateStatus::kInstalled, 1, ImageStatus::kSecondName},

    // Reparse points.
    {"LauncherDownloadIsACloudPlaceholder", "reads the stub's zeros and refuses the launcher",
     [](const std::string& product) {
         winmodel::SetReparsePoint(product + DownloadOf(kLauncher), IO_REPARSE_TAG_CLOUD_6);
     },
     UpdateStatus::kInstalled},
    {"ImageDownloadsThroughFilters", "installs zeros and removes the downloads",
     [](const std::string& product) {
         winmodel::SetReparsePoint(product + DownloadOf(0), IO_REPARSE_TAG_CLOUD_6);
         winmodel::SetReparsePoint(product + DownloadOf(1), IO_REPARSE_TAG_WOF);
         winmodel::SetReparsePoint(product + DownloadOf(2), IO_REPARSE_TAG_DEDUP);
     },
     UpdateStatus::kInstalled},
    // The placeholder is opened again through its filter; a link put in its place meanwhile
    // would make the update read, install and remove another file.
    {"PlaceholderReplacedByALinkBetweenTheOpenings",
     "installs the file the link names, and removes it through the link",
     [](const std::string& product) {
         winmodel::SetReparsePoint(product + DownloadOf(0), IO_REPARSE_TAG_CLOUD_6);
         ASSERT_TRUE(WriteTextFile(product + "elsewhere.jpg", "not the download"));
         winmodel::ReachesThroughFilter(product + DownloadOf(0), product + "elsewhere.jpg");
     },
     UpdateStatus::kLeftForLaterRun, kNone, ImageStatus::kInstalled, ERROR_SHARING_VIOLATION},
    {"ImageDownloadIsASymbolicLink", "reads the file the link names, or removes it",
     [](const std::string& product) {
         winmodel::SetReparsePoint(product + DownloadOf(3), IO_REPARSE_TAG_SYMLINK);
     },
     UpdateStatus::kInstalled, 3, ImageStatus::kEmptyDownload},
    {"LauncherDownloadIsAJunction", "installs the file it names",
     [](const std::string& product) {
         winmodel::SetReparsePoint(product + DownloadOf(kLauncher), IO_REPARSE_TAG_MOUNT_POINT);
     },
     UpdateStatus::kNotAProgram},

    // Deletion.
    {"ScannerHoldsTheLauncherDownload",
     "leaves its name for as long as the scanner holds it: no next update can come",
     [](const std::string& product) { winmodel::ScannerOpens(product + DownloadOf(kLauncher)); },
     UpdateStatus::kInstalled, kNone, ImageStatus::kInstalled, 0, kLauncher},
    {"ScannerHoldsADownloadBeforeWindows10", "stops at a removal without POSIX semantics",
     [](const std::string& product) {
         winmodel::SetPosixDeletion(false);
         winmodel::ScannerOpens(product + DownloadOf(kLauncher));
     },
     UpdateStatus::kInstalled},

    // Streams.
    {"DownloadsCarryTheMarkOfTheWeb",
     "installs the launcher without it, and SmartScreen never sees where it came from",
     [](const std::string& product) {
         winmodel::AddStream(product + DownloadOf(kLauncher), "Zone.Identifier", kZoneIdentifier);
         winmodel::AddStream(product + DownloadOf(2), "Zone.Identifier", kZoneIdentifier);
     },
     UpdateStatus::kInstalled, kNone, ImageStatus::kInstalled, 0, kNone,
     [](const std::string& product) {
         EXPECT_EQ(winmodel::StreamOf(product + TargetOf(kLauncher), "Zone.Identifier"),
                   kZoneIdentifier);
         EXPECT_EQ(winmodel::StreamOf(product + TargetOf(2), "Zone.Identifier"), kZoneIdentifier);
         EXPECT_EQ(winmodel::StreamOf(product + TargetOf(1), "Zone.Identifier"), "");
     }},

    // Scanners that hold a new file for a moment.
    {"ScannerHoldsTheLaunchersCopy", "fails the update at the rename",
     [](const std::string& product) {
         winmodel::Busy(product + "lanceur.exe.verif-tmp", 3, ERROR_SHARING_VIOLATION);
     },
     UpdateStatus::kInstalled},
    {"ScannerHoldsAnImagesDownload", "keeps the download, and the update pending",
     [](const std::string& product) {
         winmodel::Busy(product + DownloadOf(2), 2, ERROR_ACCESS_DENIED);
     },
     UpdateStatus::kInstalled},
    // The copy stays beside the launcher, and the next run, once the scanner is gone,
    // removes it and installs the update.
    {"ScannerNeverLetsGo", "waits for ever, or takes the launcher for replaced",
     [](const std::string& product) {
         winmodel::Busy(product + "lanceur.exe.verif-tmp", 1000000, ERROR_SHARING_VIOLATION);
     },
     UpdateStatus::kCopyFailed, kNone, ImageStatus::kInstalled, ERROR_SHARING_VIOLATION},
};

void PrintTo(const ModelCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowsModelTest : public testing::TestWithParam<ModelCase> {
  protected:
    void SetUp() override { winmodel::Reset(); }
    void TearDown() override { winmodel::Reset(); }

    ProductFolder folder_;
    const std::string product_ = folder_.Path();
};

TEST_P(WindowsModelTest, InstallsWhatWindowsWouldInstall) {
    const ModelCase& c = GetParam();
    SCOPED_TRACE(c.fault);
    PendingUpdate update;
    update.installedLauncher = kOldLauncher;
    update.downloadedLauncher = kNewLauncher;
    for (int row = 0; row < kImageCount; ++row) {
        update.installedImages[row] = PatternBytes(3000 + row, 10 + row);
        update.downloadedImages[row] = PatternBytes(2000 + row, 20 + row);
    }
    ASSERT_TRUE(LayOutPendingUpdate(product_, update));
    c.arrange(product_);
    if (HasFatalFailure()) {
        return;
    }
    FileTree expected = ReadTree(product_);

    const DWORD start = GetTickCount();
    const UpdateResult result = InstallPriorityUpdate(product_.c_str());
    const DWORD took = GetTickCount() - start;

    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error, c.imageKept == kNone ? c.error : 0u);
    EXPECT_LT(took, 10000u) << "a retry without a bound";
    if (c.status == UpdateStatus::kInstalled) {
        expected["lanceur.exe"] = expected.at(DownloadOf(kLauncher));
        expected.erase(DownloadOf(kLauncher));
        for (int row = 0; row < kImageCount; ++row) {
            SCOPED_TRACE(kImages[row].file);
            const bool kept = row == c.imageKept;
            EXPECT_EQ(result.images[row].status, kept ? c.imageKeptAs : ImageStatus::kInstalled);
            EXPECT_EQ(result.images[row].error, kept ? c.error : 0u);
            if (!kept || c.imageKeptAs == ImageStatus::kSecondName) {
                expected[TargetOf(row)] = expected.at(DownloadOf(row));
                expected.erase(DownloadOf(row));
            }
        }
    }
    if (c.status == UpdateStatus::kCopyFailed) {
        winmodel::Reset();
        EXPECT_EQ(InstallPriorityUpdate(product_.c_str()).status, UpdateStatus::kInstalled);
        EXPECT_EQ(ReadTextFile(product_ + "lanceur.exe"), kNewLauncher);
        EXPECT_FALSE(PathExists(product_ + "lanceur.exe.verif-tmp"));
        return;
    }
    EXPECT_EQ(TreeDifferences(expected, ReadTree(product_)), "");
    if (c.check != nullptr) {
        c.check(product_);
    }
    if (c.freeName != kNone) {
        EXPECT_EQ(winmodel::CreateNew(product_ + DownloadOf(c.freeName)), 0u)
            << "the next update cannot come under the download's name";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsModelTest, testing::ValuesIn(kModelCases),
                         [](const testing::TestParamInfo<ModelCase>& info) {
                             return std::string(info.param.name);
                         });

// On a volume without hard links the launcher replaced, and the one that did not start, are
// kept as copies: a trial that fails still puts the old one back and remembers the new.
TEST(WindowsModelTrial, WithoutHardLinksKeepsCopies) {
    winmodel::Reset();
    ProductFolder folder;
    PendingUpdate update;
    update.installedLauncher = kOldLauncher;
    update.downloadedLauncher = kNewLauncher;
    ASSERT_TRUE(LayOutPendingUpdate(folder.Path(), update));
    winmodel::SetHardLinks(false);
    KeptFile replaced;
    EXPECT_EQ(InstallPriorityUpdate(folder.Path().c_str(), &replaced).status,
              UpdateStatus::kInstalled);
    ASSERT_TRUE(replaced.IsHeld());
    EXPECT_EQ(ReadTextFile(folder.Path() + "lanceur.exe.verif-old"), kOldLauncher);
    EXPECT_EQ(RestoreReplacedLauncher(folder.Path().c_str(), replaced).status,
              RestoreStatus::kRestored);
    winmodel::Reset();
    EXPECT_EQ(ReadTextFile(folder.Path() + "lanceur.exe"), kOldLauncher);
    EXPECT_EQ(ReadTextFile(folder.Path() + "lanceur.exe.verif-failed"), kNewLauncher);
    EXPECT_FALSE(PathExists(folder.Path() + "lanceur.exe.verif-old"));
}

} // namespace
