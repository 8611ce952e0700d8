#include "update/PriorityUpdate.h"

#include "launch/LauncherPath.h"
#include "platform/DebugLog.h"
#include "platform/Executable.h"
#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "platform/Signature.h"

namespace {

// Long enough for another run to copy a large update, short enough that a run stuck on a
// dead network share does not keep the product from starting.
constexpr unsigned long kLockTimeoutMilliseconds = 60000;
// Global: a run in another logon session (another user's, a remote desktop's) waits too.
const char kLockNamePrefix[] = "Global\\Verif-";

AnsiString DownloadFolder(const AnsiString& productFolder) {
    return productFolder + "Download";
}

AnsiString DownloadedFile(const AnsiString& productFolder, const AnsiString& fileName) {
    return DownloadFolder(productFolder) + "\\" + fileName;
}

AnsiString AssetDestination(const AnsiString& productFolder, const AssetUpdate& asset) {
    AnsiString path = productFolder + asset.destinationFolder;
    if (path.empty() || path.back() != '\\') {
        path += '\\';
    }
    return path + asset.fileName;
}

UpdateResult Outcome(UpdateStatus status, unsigned long error = 0) {
    UpdateResult result;
    result.status = status;
    result.error = error;
    return result;
}

// The downloads of one update, held from the first look until they are installed, so that
// none can be written meanwhile; an image that is not there, or cannot be opened for
// another reason than being written, is not held, and imageOpened says why.
struct HeldUpdate {
    LockedFile launcher;
    LockedFile images[AssetUpdateCount];
    FileResult imageOpened[AssetUpdateCount] = {};
};

UpdateStatus LauncherStatusOf(const FileResult& copy) {
    switch (copy.status) {
    case FileStatus::kDone:
        return UpdateStatus::kInstalled;
    case FileStatus::kReadOnly:
        return UpdateStatus::kLauncherReadOnly;
    case FileStatus::kInUse:
        return UpdateStatus::kLauncherInUse;
    case FileStatus::kBeingWritten:
    case FileStatus::kMissing:
    case FileStatus::kFailed:
        break;
    }
    return UpdateStatus::kCopyFailed;
}

ImageStatus ImageStatusOf(const FileResult& copy) {
    switch (copy.status) {
    case FileStatus::kDone:
        return ImageStatus::kInstalled;
    case FileStatus::kReadOnly:
        return ImageStatus::kTargetReadOnly;
    case FileStatus::kInUse:
        return ImageStatus::kTargetInUse;
    case FileStatus::kMissing:
        return ImageStatus::kNoFolder;
    case FileStatus::kBeingWritten:
    case FileStatus::kFailed:
        break;
    }
    return ImageStatus::kCopyFailed;
}

bool IsDoneWith(ImageStatus status) {
    switch (status) {
    case ImageStatus::kInstalled:
    case ImageStatus::kNotDownloaded:
    case ImageStatus::kEmptyDownload:
    case ImageStatus::kTargetReadOnly:
    case ImageStatus::kNoFolder:
        return true;
    case ImageStatus::kNotLookedAt:
    case ImageStatus::kDownloadKept:
    case ImageStatus::kTargetInUse:
    case ImageStatus::kCopyFailed:
        break;
    }
    return false;
}

const char* DescriptionOf(UpdateStatus status) {
    switch (status) {
    case UpdateStatus::kFolderUnknown:
        return "update: product folder unknown";
    case UpdateStatus::kNothingPending:
        return "update: nothing pending";
    case UpdateStatus::kLeftForLaterRun:
        return "update: later, a download is being written";
    case UpdateStatus::kProductBusy:
        return "update: later, another run kept the folder";
    case UpdateStatus::kNotAProgram:
        return "update: refused, not a whole program";
    case UpdateStatus::kOtherPublisher:
        return "update: refused, another publisher";
    case UpdateStatus::kLauncherReadOnly:
        return "update: refused, launcher read-only";
    case UpdateStatus::kLauncherInUse:
        return "update: refused, launcher in use";
    case UpdateStatus::kCopyFailed:
        return "update: refused, copy failed";
    case UpdateStatus::kInstalled:
        return "update: launcher installed";
    }
    return "update: ?";
}

const char* DescriptionOf(ImageStatus status) {
    switch (status) {
    case ImageStatus::kNotLookedAt:
        return ": not looked at";
    case ImageStatus::kInstalled:
        return ": installed";
    case ImageStatus::kDownloadKept:
        return ": installed, download kept";
    case ImageStatus::kNotDownloaded:
        return ": not downloaded";
    case ImageStatus::kEmptyDownload:
        return ": skipped, empty";
    case ImageStatus::kTargetReadOnly:
        return ": skipped, target read-only";
    case ImageStatus::kTargetInUse:
        return ": skipped, target in use";
    case ImageStatus::kNoFolder:
        return ": skipped, no folder";
    case ImageStatus::kCopyFailed:
        return ": skipped, copy failed";
    }
    return ": ?";
}

// One line per decision, for support.
void Log(const UpdateResult& result) {
    DebugLog(DescriptionOf(result.status), result.error);
    if (result.status != UpdateStatus::kInstalled) {
        return;
    }
    for (std::size_t row = 0; row < AssetUpdateCount; ++row) {
        DebugLog(AnsiString("update: ") + AssetUpdateTable[row].fileName +
                     DescriptionOf(result.images[row].status),
                 result.images[row].error);
    }
}

void RemoveLeftoverCopies(const AnsiString& productFolder) {
    RemoveLeftoverCopy(LauncherPath(productFolder));
    for (const AssetUpdate& asset : AssetUpdateTable) {
        RemoveLeftoverCopy(AssetDestination(productFolder, asset));
    }
}

// Opens every file of the update that is there. False, with the reason in result, when
// the update cannot be installed whole this run.
bool HoldUpdate(const AnsiString& productFolder, HeldUpdate& update, UpdateResult& result) {
    const FileResult launcher =
        update.launcher.Open(DownloadedFile(productFolder, LauncherFileName));
    if (launcher.status != FileStatus::kDone) {
        result =
            Outcome(launcher.status == FileStatus::kBeingWritten ? UpdateStatus::kLeftForLaterRun
                                                                 : UpdateStatus::kCopyFailed,
                    launcher.error);
        return false;
    }
    for (std::size_t row = 0; row < AssetUpdateCount; ++row) {
        update.imageOpened[row] =
            update.images[row].Open(DownloadedFile(productFolder, AssetUpdateTable[row].fileName));
        if (update.imageOpened[row].status == FileStatus::kBeingWritten) {
            result = Outcome(UpdateStatus::kLeftForLaterRun, update.imageOpened[row].error);
            return false;
        }
    }
    return true;
}

// Moves one held image download to destinationPath; the download stays when it is empty
// or the copy fails.
ImageResult ApplyDownloadedFile(LockedFile& download, const FileResult& opened,
                                const AnsiString& destinationPath) {
    if (!download.IsOpen()) {
        return opened.status == FileStatus::kMissing
                   ? ImageResult{ImageStatus::kNotDownloaded, 0}
                   : ImageResult{ImageStatus::kCopyFailed, opened.error};
    }
    // An image is any bytes a browser shows, but none at all is a download that failed.
    if (download.Size() == 0) {
        return {ImageStatus::kEmptyDownload, 0};
    }
    const FileResult copy = CopyFileOver(download, destinationPath);
    if (copy.status != FileStatus::kDone) {
        return {ImageStatusOf(copy), copy.error};
    }
    const FileResult removed = download.Remove();
    if (removed.status != FileStatus::kDone) {
        return {ImageStatus::kDownloadKept, removed.error};
    }
    return {ImageStatus::kInstalled, 0};
}

UpdateResult Install(const AnsiString& productFolder) {
    if (!IsAbsolutePath(productFolder)) {
        return Outcome(UpdateStatus::kFolderUnknown);
    }
    if (!DirectoryExists(DownloadFolder(productFolder))) {
        return Outcome(UpdateStatus::kNothingPending);
    }
    // Held for the file work only, never while a dialog shows. A run that waited finds
    // what the other one left: most often nothing pending.
    FolderLock lock;
    const LockResult locked = lock.Acquire(kLockNamePrefix, productFolder, kLockTimeoutMilliseconds);
    if (locked.waited) {
        DebugLog("update: waited for another run");
    }
    if (locked.status != LockStatus::kHeld) {
        return Outcome(UpdateStatus::kProductBusy, locked.error);
    }
    RemoveLeftoverCopies(productFolder);
    if (!FileExists(DownloadedFile(productFolder, LauncherFileName))) {
        return Outcome(UpdateStatus::kNothingPending);
    }

    HeldUpdate update;
    UpdateResult result;
    if (!HoldUpdate(productFolder, update, result)) {
        return result;
    }
    const AnsiString launcher = LauncherPath(productFolder);
    if (!IsCompleteExecutable(update.launcher)) {
        return Outcome(UpdateStatus::kNotAProgram);
    }
    if (!SignedByInstalledPublisher(launcher, update.launcher)) {
        return Outcome(UpdateStatus::kOtherPublisher);
    }
    const FileResult copy = CopyFileOver(update.launcher, launcher);
    if (copy.status != FileStatus::kDone) {
        return Outcome(LauncherStatusOf(copy), copy.error);
    }

    result = Outcome(UpdateStatus::kInstalled);
    bool doneWithImages = true;
    for (std::size_t row = 0; row < AssetUpdateCount; ++row) {
        result.images[row] =
            ApplyDownloadedFile(update.images[row], update.imageOpened[row],
                                AssetDestination(productFolder, AssetUpdateTable[row]));
        doneWithImages = doneWithImages && IsDoneWith(result.images[row].status);
    }
    // The launcher's download keeps the update pending: it goes last, and only once every
    // image is done with. A run that failed on an image, or was cut short before this point,
    // leaves the next run to install the update again and finish it.
    if (!doneWithImages) {
        DebugLog("update: pending for the next run");
        return result;
    }
    const FileResult removed = update.launcher.Remove();
    if (removed.status != FileStatus::kDone) {
        DebugLog("update: the launcher download stays", removed.error);
    }
    return result;
}

} // namespace

const AssetUpdate AssetUpdateTable[AssetUpdateCount] = {
    {"vantorelle_optionsavancees.jpg", "htdocs\\_tableaudebord\\images"},
    {"vantorelle_fond1.jpg", "htdocs\\_tableaudebord\\images"},
    {"vantorelle_fond2.jpg", "htdocs\\_tableaudebord\\images"},
    {"image_reduire.bmp", "htdocs\\_Vantorelle\\cube\\images\\commun\\"},
};

UpdateResult InstallPriorityUpdate(const AnsiString& productFolder) {
    const UpdateResult result = Install(productFolder);
    Log(result);
    return result;
}
