#include "update/PriorityUpdate.h"

#include "product/ProductRules.h"
#include "tests/support/DebugLines.h"
#include "tests/support/FileTree.h"
#include "tests/support/Files.h"
#include "tests/support/Folders.h"
#include "tests/support/Holders.h"
#include "tests/support/OtherLockHolder.h"
#include "tests/support/Paths.h"
#include "tests/support/PendingUpdate.h"
#include "tests/support/ProductFolder.h"
#include "tests/support/ProgramImage.h"
#include "tests/support/UpdateImages.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kImageCount = static_cast<int>(std::size(kImages));
constexpr int kCommunImage = 3;  // the only image in its folder
constexpr int kFirstInstall = 2; // an image that the product has no older copy of

// The project's two stub launchers: real programs of one size, as two builds of one
// launcher often are.
const std::string kOldLauncher = ReadTextFile(FromBuildMachine(LANCEUR_OLD_EXE));
const std::string kNewLauncher = ReadTextFile(FromBuildMachine(LANCEUR_NEW_EXE));
const char kLeftover[] = ".verif-tmp";

unsigned long FieldOf(const std::string& image, std::size_t fromPe, std::size_t size) {
    unsigned long value = 0;
    std::memcpy(&value, &image[PeHeadersAt(image) + fromPe], size);
    return value;
}

// The new launcher with one header field changed, its checksum made right again: only the
// field tells it from a program that runs.
std::string NewLauncherWith(std::size_t fromPe, std::size_t size, unsigned long value) {
    std::string image = kNewLauncher;
    std::memcpy(&image[PeHeadersAt(image) + fromPe], &value, size);
    return WithPeChecksum(image);
}

// The new launcher with bytes from..to zeroed and its headers as they were, as a download
// cut short after its size was set, or a power cut, leaves it.
std::string NewLauncherZeroed(std::size_t from, std::size_t to) {
    std::string image = kNewLauncher;
    std::fill(image.begin() + from, image.begin() + to, '\0');
    return image;
}

// The new launcher's section of the table at index; the first holds the code, the last
// ends the file.
IMAGE_SECTION_HEADER SectionAt(std::size_t index) {
    const std::size_t table = PeHeadersAt(kNewLauncher) + kPeOptionalHeader +
                              FieldOf(kNewLauncher, kPeOptionalHeaderSize, 2);
    IMAGE_SECTION_HEADER section = {};
    std::memcpy(&section, &kNewLauncher[table + index * sizeof section], sizeof section);
    return section;
}
IMAGE_SECTION_HEADER FirstSection() {
    return SectionAt(0);
}
std::size_t LastSectionAt() {
    return SectionAt(FieldOf(kNewLauncher, kPeSections, 2) - 1).PointerToRawData;
}
std::size_t CodeAt() {
    return FirstSection().PointerToRawData;
}
std::size_t CodeEnd() {
    return CodeAt() + FirstSection().SizeOfRawData;
}

// A launcher linked with a 4 KiB file alignment, as older Microsoft linkers did: its last
// section ends in 3,000 bytes of padding; its checksum is stale, as after a resource edit.
std::string LauncherWith4KiBAlignment() {
    ProgramShape shape;
    shape.fileAlignment = 0x1000;
    shape.sectionBytes = 0x1000 + 1096;
    shape.checksum = true;
    std::string image = ProgramImage(shape);
    image[0x1000 + 5] ^= 1;
    return image;
}

// A launcher whose last section, its resources, ends in a zeroed resource, with a stale
// checksum.
std::string LauncherEndingInAZeroedResource() {
    ProgramShape shape;
    shape.sectionBytes = 0x3000;
    shape.checksum = true;
    std::string image = ProgramImage(shape);
    std::fill(image.end() - 0x2000, image.end(), '\0');
    return image;
}

// A launcher with a large zero-initialised data section and a section of zeros in the file,
// and no checksum.
std::string LauncherWithZeroData() {
    ProgramShape shape;
    shape.zeroBytes = 1 << 20;
    shape.bssBytes = 16 << 20;
    return ProgramImage(shape);
}
// Downloads are shorter than the files they replace: a copy that leaves the old tail shows.
std::string OldImage(int row) {
    return PatternBytes(3000 + row, 10 + row);
}
std::string NewImage(int row) {
    return PatternBytes(2000 + row, 20 + row);
}

enum class Entry { kMissing, kFile, kFolder };
enum class Installed { kPlain, kReadOnly, kInUse };
// A field of Layout that names a file of the update holds kLauncher or an image's row of
// kImages, or kNone.
constexpr int kNone = -1;
constexpr int kLauncher = -2;
bool IsImageRow(int row) {
    return row >= 0;
}

// How a product folder looks before the run. The default is a full pending update: the
// installed launcher, older images in place (but none yet of kFirstInstall), and a new
// launcher with all four images in "Download".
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
    int imageIsAFolder = kNone;     // a folder in Download where the image would be
    int targetIsAFolder = kNone;    // kLauncher or an image row: a folder in the target's place
    int temporaryIsAFolder = kNone; // a folder where the target's temporary copy goes
    bool downloadsReadOnly = false;
    bool leftovers = false; // a run cut short left a temporary file beside every target
    // A run was cut short after the launcher and the first image were installed.
    bool cutAfterFirstImage = false;
    bool launcherAlreadyNew = false; // an earlier run installed this launcher
    // kLauncher or an image row: its download is a second name (a hard link) of the file
    // installed in its place, or of a file outside the product folder.
    int downloadIsTheTarget = kNone;
    int downloadLinkedOutside = kNone;
    bool leftoversLinkedOutside = false; // each leftover a second name of a file outside
    bool leftoversReadOnly = false;
};

// What the run reports, and so what it must have done: the launcher replaced only when it
// says kInstalled, and then every image installed but the one it names.
struct Outcome {
    UpdateStatus status;
    int imageKept = kNone; // a row whose image is not installed although the launcher is
    ImageStatus imageKeptAs = ImageStatus::kInstalled;
    unsigned long error = 0; // of the launcher's copy, or of the kept image's
    ProgramCheck program = ProgramCheck::kRuns;
};
constexpr Outcome kNothingPending = {UpdateStatus::kNothingPending};
constexpr Outcome kEverything = {UpdateStatus::kInstalled};
constexpr Outcome NotAProgram(ProgramCheck check) {
    return {UpdateStatus::kNotAProgram, kNone, ImageStatus::kInstalled, 0, check};
}
bool LauncherInstalled(UpdateStatus status) {
    return status == UpdateStatus::kInstalled || status == UpdateStatus::kAlreadyInstalled;
}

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
    {"LauncherDownloadEmpty", "replaces the launcher with an empty file",
     [](Layout& l) { l.launcherBytes.clear(); }, NotAProgram(ProgramCheck::kNotAProgram)},
    {"LauncherDownloadCutInHalf", "replaces the launcher with half a program",
     [](Layout& l) { l.launcherBytes.resize(l.launcherBytes.size() / 2); },
     NotAProgram(ProgramCheck::kCutShort)},
    {"LauncherDownloadIsAnErrorPage", "replaces the launcher with what a web server said",
     [](Layout& l) { l.launcherBytes = "<html><body>404 Not Found</body></html>"; },
     NotAProgram(ProgramCheck::kNotAProgram)},
    {"ImageDownloadEmpty",
     "installs an empty image, or stops at it",
     [](Layout& l) { l.imageEmpty = 2; },
     {UpdateStatus::kInstalled, 2, ImageStatus::kEmptyDownload}},
    {"DownloadsReadOnly", "leaves a read-only download to be installed again at every run",
     [](Layout& l) { l.downloadsReadOnly = true; }, kEverything},
    {"LeftoversOfACutRun", "leaves what a killed run left, or trips over it",
     [](Layout& l) { l.leftovers = true; }, kEverything},
    {"ReadOnlyLeftovers", "refuses every update for ever, its copy failing on the name in the way",
     [](Layout& l) {
         l.leftovers = true;
         l.leftoversReadOnly = true;
     },
     kEverything},
    {"LeftoversWithNothingPending", "keeps leftovers while no launcher is downloaded",
     [](Layout& l) {
         l.leftovers = true;
         l.launcherDownload = Entry::kMissing;
     },
     kNothingPending},
    {"RunCutAfterTheFirstImage",
     "leaves the rest of an update that a killed run began, or announces it again",
     [](Layout& l) { l.cutAfterFirstImage = true; },
     {UpdateStatus::kAlreadyInstalled, 0, ImageStatus::kNotDownloaded}},

    // Launcher downloads that cannot run here, made from the stub launcher.
    {"LauncherZeroedAfterItsHeaders", "installs a launcher that crashes at every start",
     [](Layout& l) { l.launcherBytes = NewLauncherZeroed(0x400, kNewLauncher.size()); },
     NotAProgram(ProgramCheck::kNoCode)},
    {"LauncherSecondHalfZeroed",
     "installs a launcher cut off, whose checksum does not match",
     [](Layout& l) {
         l.launcherBytes = NewLauncherZeroed(kNewLauncher.size() / 2, kNewLauncher.size());
     },
     {UpdateStatus::kEndsInZeros}},
    {"LauncherCutOffWithoutChecksum",
     "installs a launcher cut off that declares no checksum, its last section all zeros",
     [](Layout& l) {
         l.launcherBytes = NewLauncherZeroed(LastSectionAt() - 4096, kNewLauncher.size());
         std::memset(&l.launcherBytes[PeHeadersAt(kNewLauncher) + kPeChecksum], 0, 4);
     },
     {UpdateStatus::kEndsInZeros}},
    {"LauncherCodeZeroed", "installs a launcher whose code is gone",
     [](Layout& l) { l.launcherBytes = NewLauncherZeroed(CodeAt(), CodeEnd()); },
     NotAProgram(ProgramCheck::kNoCode)},
    {"LauncherIsADll", "installs a library, which the shell cannot start",
     [](Layout& l) {
         l.launcherBytes = NewLauncherWith(kPeCharacteristics, 2,
                                           FieldOf(kNewLauncher, kPeCharacteristics, 2) | 0x2000);
     },
     NotAProgram(ProgramCheck::kNotAnExecutable)},
    {"LauncherForArm64", "installs a program for another processor",
     [](Layout& l) { l.launcherBytes = NewLauncherWith(kPeMachine, 2, 0xAA64); },
     NotAProgram(ProgramCheck::kOtherProcessor)},
    {"LauncherOf2GiB", "installs a program whose image cannot be mapped",
     [](Layout& l) { l.launcherBytes = NewLauncherWith(kPeSizeOfImage, 4, 0x80000000); },
     NotAProgram(ProgramCheck::kImageSizeWrong)},
    {"LauncherWithoutSections", "installs a program with nothing to map",
     [](Layout& l) { l.launcherBytes = NewLauncherWith(kPeSections, 2, 0); },
     NotAProgram(ProgramCheck::kNoSections)},
    {"LauncherEntryInItsHeaders", "installs a program that starts outside its code",
     [](Layout& l) { l.launcherBytes = NewLauncherWith(kPeEntryPoint, 4, 0x10); },
     NotAProgram(ProgramCheck::kEntryOutside)},
    {"NativeLauncher", "installs a native program, which CreateProcess refuses",
     [](Layout& l) { l.launcherBytes = NewLauncherWith(kPeSubsystem, 2, 1); },
     NotAProgram(ProgramCheck::kOtherSubsystem)},
    {"EfiApplication", "installs an EFI application, which only firmware starts",
     [](Layout& l) { l.launcherBytes = NewLauncherWith(kPeSubsystem, 2, 10); },
     NotAProgram(ProgramCheck::kOtherSubsystem)},
    {"LauncherIsThisProgram",
     "installs this program, which then starts itself for ever",
     [](Layout& l) { l.launcherBytes = NewLauncherWith(kPeImageVersion, 4, kThisProgramMark); },
     {UpdateStatus::kThisProgram}},
    // Launchers that run, however they were made.
    {"ConsoleLauncher", "refuses a console program",
     [](Layout& l) { l.launcherBytes = NewLauncherWith(kPeSubsystem, 2, 3); }, kEverything},
    {"LauncherWithoutChecksum", "refuses a program whose link wrote no checksum",
     [](Layout& l) {
         l.launcherBytes = kNewLauncher;
         std::memset(&l.launcherBytes[PeHeadersAt(kNewLauncher) + kPeChecksum], 0, 4);
     },
     kEverything},
    {"LauncherWithZeroData", "takes zero-initialised data for a body that is gone",
     [](Layout& l) { l.launcherBytes = LauncherWithZeroData(); }, kEverything},
    // Zeros that the layout explains: within the last section, whose other bytes are there.
    {"LauncherWith4KiBFileAlignment", "takes the padding of a 4 KiB file alignment for a cut",
     [](Layout& l) { l.launcherBytes = LauncherWith4KiBAlignment(); }, kEverything},
    {"LauncherEndingInAZeroedResource", "takes a last section ending in zeros for a cut",
     [](Layout& l) { l.launcherBytes = LauncherEndingInAZeroedResource(); }, kEverything},
    {"LauncherCutInItsLastSection",
     "refuses a launcher cut inside its last section, which its start then tries",
     [](Layout& l) {
         l.launcherBytes = NewLauncherZeroed(kNewLauncher.size() - 4096, kNewLauncher.size());
     },
     kEverything},
    {"LauncherWithDataAppended",
     "refuses a program its checksum no longer matches, as copy /b self-extractors are",
     [](Layout& l) { l.launcherBytes = kNewLauncher + PatternBytes(70001, 9); }, kEverything},
    {"LauncherWithAnOddOverlayEndingInZeros",
     "sums a file of odd length, or past one buffer, wrongly",
     [](Layout& l) {
         l.launcherBytes = WithPeChecksum(kNewLauncher + PatternBytes((1 << 20) + 333, 5) +
                                          std::string(1000, '\0'));
     },
     kEverything},

    // What a later run finds while an image cannot go in.
    {"LauncherAlreadyInstalledImageStillHeld",
     "installs and announces the launcher again at every start while an image is held",
     [](Layout& l) {
         l.launcherAlreadyNew = true;
         l.imageTargetInUse = 1;
     },
     {UpdateStatus::kAlreadyInstalled, 1, ImageStatus::kTargetInUse, ERROR_SHARING_VIOLATION}},
    {"ImageTargetIsAFolder",
     "keeps the update pending for ever, or removes the folder",
     [](Layout& l) { l.targetIsAFolder = 0; },
     {UpdateStatus::kInstalled, 0, ImageStatus::kFolderInTheWay, ERROR_ACCESS_DENIED}},
    {"ImageTemporaryIsAFolder",
     "keeps the update pending for ever, or removes the folder",
     [](Layout& l) { l.temporaryIsAFolder = kCommunImage; },
     {UpdateStatus::kInstalled, kCommunImage, ImageStatus::kFolderInTheWay, ERROR_ACCESS_DENIED}},
    {"LauncherTemporaryIsAFolder",
     "removes the folder, or says nothing of it",
     [](Layout& l) { l.temporaryIsAFolder = kLauncher; },
     {UpdateStatus::kFolderInTheWay, kNone, ImageStatus::kInstalled, ERROR_ACCESS_DENIED}},
    {"InstalledLauncherIsAFolder",
     "blames another publisher, or replaces the folder",
     [](Layout& l) { l.targetIsAFolder = kLauncher; },
     {UpdateStatus::kFolderInTheWay, kNone, ImageStatus::kInstalled, ERROR_ACCESS_DENIED}},

    // Downloads and temporary names that are second names of other files: only the name
    // goes, and the other names keep every byte.
    {"LauncherDownloadIsTheInstalledLauncher",
     "refuses it as in use, its own hold, at every start; or copies it over itself",
     [](Layout& l) {
         l.launcherAlreadyNew = true;
         l.downloadIsTheTarget = kLauncher;
     },
     {UpdateStatus::kAlreadyInstalled}},
    {"ReadOnlyLauncherDownloadIsTheInstalledLauncher",
     "refuses it as read-only at every start",
     [](Layout& l) {
         l.launcherAlreadyNew = true;
         l.downloadIsTheTarget = kLauncher;
         l.downloadsReadOnly = true;
     },
     {UpdateStatus::kAlreadyInstalled}},
    {"ImageDownloadIsTheInstalledImage",
     "skips it as in use and keeps the update pending for ever",
     [](Layout& l) { l.downloadIsTheTarget = 1; },
     {UpdateStatus::kInstalled, 1, ImageStatus::kSecondName}},
    {"LauncherDownloadIsASecondNameOfAnOutsideFile", "empties the file outside",
     [](Layout& l) { l.downloadLinkedOutside = kLauncher; }, kEverything},
    {"ReadOnlyImageDownloadIsASecondNameOfAnOutsideFile", "empties the file outside",
     [](Layout& l) {
         l.downloadLinkedOutside = 1;
         l.downloadsReadOnly = true;
     },
     kEverything},
    {"LeftoversAreSecondNamesOfOutsideFiles", "writes a copy through them into the files outside",
     [](Layout& l) {
         l.leftovers = true;
         l.leftoversLinkedOutside = true;
     },
     kEverything},
    {"ReadOnlyLeftoversAreSecondNamesOfOutsideFiles",
     "refuses every update, or the files outside lose their attribute",
     [](Layout& l) {
         l.leftovers = true;
         l.leftoversLinkedOutside = true;
         l.leftoversReadOnly = true;
     },
     kEverything},
};

void PrintTo(const InstallerCase& c, std::ostream* out) {
    *out << c.name;
}

class InstallPriorityUpdateTest : public testing::TestWithParam<InstallerCase> {
  protected:
    // Paths relative to the product folder, as ReadTree names them.
    std::string DownloadEntry(const std::string& name) const {
        return std::string(layout_.downloadName) + "\\" + name;
    }
    std::string ImageFolder(int row) const {
        // The table's folder, under an htdocs named as the layout says.
        return layout_.htdocsName + std::string(kImages[row].folder).substr(std::strlen("htdocs"));
    }
    std::string ImageEntry(int row) const { return ImageFolder(row) + kImages[row].file; }
    std::string TargetEntry(int row) const {
        return row == kLauncher ? std::string("lanceur.exe") : ImageEntry(row);
    }

    std::vector<std::string> Leftovers() const {
        std::vector<std::string> leftovers = {std::string("lanceur.exe") + kLeftover};
        for (int row = 0; row < kImageCount; ++row) {
            if (row != layout_.imageWithoutFolder) {
                leftovers.push_back(ImageEntry(row) + kLeftover);
            }
        }
        return leftovers;
    }

    // Lays the product folder out as layout_ says, one step after another.
    void Arrange() {
        ASSERT_NO_FATAL_FAILURE(Install());
        ASSERT_NO_FATAL_FAILURE(LeaveLeftovers());
        ASSERT_NO_FATAL_FAILURE(PutFoldersInTheWay());
        ASSERT_NO_FATAL_FAILURE(Download());
        ASSERT_NO_FATAL_FAILURE(LinkAndProtectDownloads());
        ASSERT_NO_FATAL_FAILURE(HoldFiles());
    }

    // The installed launcher and the images in place, as an earlier install or a run cut
    // short left them.
    void Install() {
        if (layout_.targetIsAFolder == kLauncher) {
            ASSERT_TRUE(MakeFolder(product_ + "lanceur.exe"));
        } else {
            WriteTextFile(product_ + "lanceur.exe",
                          layout_.cutAfterFirstImage || layout_.launcherAlreadyNew ? kNewLauncher
                                                                                   : kOldLauncher);
        }
        for (int row = 0; row < kImageCount; ++row) {
            if (row == layout_.imageWithoutFolder) {
                continue;
            }
            ASSERT_TRUE(MakeFolder(product_ + ImageFolder(row)));
            if (layout_.cutAfterFirstImage && row == 0) {
                WriteTextFile(product_ + ImageEntry(row), NewImage(row));
            } else if (row != kFirstInstall) {
                WriteTextFile(product_ + ImageEntry(row), OldImage(row));
            }
        }
    }

    // What a run cut short left beside every target.
    void LeaveLeftovers() {
        if (!layout_.leftovers) {
            return;
        }
        unsigned seed = 90;
        for (const std::string& leftover : Leftovers()) {
            if (layout_.leftoversLinkedOutside) {
                LinkOutside(product_ + leftover, PatternBytes(30000, ++seed));
            } else {
                WriteTextFile(product_ + leftover, PatternBytes(30000, 99));
            }
            if (layout_.leftoversReadOnly) {
                ASSERT_TRUE(SetReadOnly(product_ + leftover));
            }
        }
    }

    // A folder in a target's place, or where its temporary copy goes.
    void PutFoldersInTheWay() {
        if (IsImageRow(layout_.targetIsAFolder)) {
            const std::string target = product_ + TargetEntry(layout_.targetIsAFolder);
            ASSERT_TRUE(DeleteFileA(target.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND);
            ASSERT_TRUE(MakeFolder(target));
        }
        if (layout_.temporaryIsAFolder != kNone) {
            ASSERT_TRUE(MakeFolder(product_ + TargetEntry(layout_.temporaryIsAFolder) + kLeftover));
        }
    }

    // "Download" and what the downloader put into it.
    void Download() {
        if (layout_.download == Entry::kFile) {
            WriteTextFile(product_ + layout_.downloadName, "not a folder");
        }
        if (layout_.download != Entry::kFolder) {
            return;
        }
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
    }

    // Downloads that are second names of other files, and read-only downloads.
    void LinkAndProtectDownloads() {
        if (layout_.download != Entry::kFolder) {
            return;
        }
        if (layout_.downloadIsTheTarget != kNone) {
            const std::string download = product_ + DownloadOf(layout_.downloadIsTheTarget);
            if (layout_.downloadIsTheTarget != kLauncher) {
                WriteTextFile(product_ + TargetEntry(layout_.downloadIsTheTarget),
                              NewImage(layout_.downloadIsTheTarget));
            }
            ASSERT_TRUE(DeleteFileA(download.c_str()));
            ASSERT_TRUE(
                MakeHardLink(download, product_ + TargetEntry(layout_.downloadIsTheTarget)));
        }
        if (layout_.downloadLinkedOutside != kNone) {
            const std::string download = product_ + DownloadOf(layout_.downloadLinkedOutside);
            const std::string bytes = ReadTextFile(download);
            ASSERT_TRUE(DeleteFileA(download.c_str()));
            LinkOutside(download, bytes);
        }
        if (layout_.downloadsReadOnly) {
            ASSERT_TRUE(SetReadOnly(product_ + DownloadEntry("lanceur.exe")));
            for (const auto& image : kImages) {
                ASSERT_TRUE(SetReadOnly(product_ + DownloadEntry(image.file)));
            }
        }
    }

    // An installed launcher that is read-only, and files that another program holds open
    // as the run starts.
    void HoldFiles() {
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

    std::string DownloadOf(int row) const {
        return DownloadEntry(row == kLauncher ? "lanceur.exe" : kImages[row].file);
    }

    // Makes path a second name of a new file outside the product folder that holds bytes.
    void LinkOutside(const std::string& path, const std::string& bytes) {
        const std::string outside = outside_.Path() + std::to_string(++outsideFiles_) + ".bin";
        WriteTextFile(outside, bytes);
        ASSERT_TRUE(MakeHardLink(path, outside)) << path;
    }

    void Hold(const std::string& path, HeldFile::Mode mode) {
        held_.push_back(std::make_unique<HeldFile>(path, mode));
        ASSERT_TRUE(held_.back()->Held()) << path;
    }

    // The product as it must be after the run: the files the outcome names moved, every
    // other file and folder as it was.
    FileTree Expected(const FileTree& before, const Outcome& outcome) const {
        FileTree expected = before;
        // Any run that finds "Download" clears what a run cut short left; a folder of that
        // name is not its own.
        if (layout_.download == Entry::kFolder) {
            for (const std::string& leftover : Leftovers()) {
                const auto found = expected.find(leftover);
                if (found != expected.end() && found->second != kFolderEntry) {
                    expected.erase(found);
                }
            }
        }
        if (!LauncherInstalled(outcome.status)) {
            return expected;
        }
        expected["lanceur.exe"] = layout_.launcherBytes;
        // An image that a later run can still install keeps the update pending.
        if (outcome.imageKeptAs != ImageStatus::kTargetInUse) {
            expected.erase(DownloadEntry("lanceur.exe"));
        }
        for (int row = 0; row < kImageCount; ++row) {
            if (row != outcome.imageKept || outcome.imageKeptAs == ImageStatus::kSecondName) {
                expected[ImageEntry(row)] = NewImage(row);
                expected.erase(DownloadEntry(kImages[row].file));
            }
        }
        return expected;
    }

    ProductFolder folder_;
    const std::string product_ = folder_.Path();
    TempFolder outside_{"verif-outside"}; // files that the product's names may also name
    int outsideFiles_ = 0;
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
    const FileTree outside = ReadTree(outside_.Path());
    const std::string launcherFile = VolumeAndIndexOf(product_ + "lanceur.exe");

    const DebugLines debug;
    const UpdateResult result = InstallPriorityUpdate(product_.c_str());
    held_.clear();

    EXPECT_EQ(TreeDifferences(expected, ReadTree(product_)), "");
    EXPECT_EQ(TreeDifferences(outside, ReadTree(outside_.Path())), "") << "outside the product";
    EXPECT_EQ(result.status, c.outcome.status);
    EXPECT_EQ(result.program, c.outcome.program);
    // Only an install puts another file in the launcher's place.
    EXPECT_EQ(VolumeAndIndexOf(product_ + "lanceur.exe") != launcherFile,
              result.status == UpdateStatus::kInstalled);
    // Support reads what became of each image in the run's debug lines, whether this run
    // installed the launcher or found it installed by an earlier one; a run that stopped
    // before the images names none.
    for (const auto& image : kImages) {
        EXPECT_EQ(debug.LinesWith(image.file).size(), LauncherInstalled(c.outcome.status) ? 1u : 0u)
            << image.file << " in the debug lines";
    }
    if (!LauncherInstalled(c.outcome.status)) {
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

// A second start waits for a first that keeps the folder for several seconds, as one that
// copies a large update to a slow disk does, rather than leave the update for later.
TEST(InstallPriorityUpdate, WaitsForAnotherRunThatKeepsTheFolderForSeconds) {
    ProductFolder product;
    PendingUpdate update;
    update.installedLauncher = kOldLauncher;
    update.downloadedLauncher = kNewLauncher;
    ASSERT_TRUE(LayOutPendingUpdate(product.Path(), update));
    OtherLockHolder other(FolderLockPrefix, product.Path(), 8000);
    ASSERT_TRUE(other.Held());

    const UpdateResult result = InstallPriorityUpdate(product.Path().c_str());
    EXPECT_EQ(result.status, UpdateStatus::kInstalled);
    EXPECT_TRUE(ReadTextFile(product / "lanceur.exe") == kNewLauncher) << "not installed";
}

} // namespace
