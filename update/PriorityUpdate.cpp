#include "update/PriorityUpdate.h"

#include "platform/Executable.h"
#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "platform/Signature.h"
#include "product/ProductRules.h"

namespace {

// Long enough for another run to copy a large update, short enough that a run stuck on a
// dead network share does not keep the product from starting.
constexpr unsigned long kLockTimeoutMilliseconds = 60000;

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
    case FileStatus::kUnchanged:
    case FileStatus::kSameFile:
        return UpdateStatus::kAlreadyInstalled;
    case FileStatus::kEndsInZeros:
        return UpdateStatus::kEndsInZeros;
    case FileStatus::kReadOnly:
        return UpdateStatus::kLauncherReadOnly;
    case FileStatus::kInUse:
        return UpdateStatus::kLauncherInUse;
    case FileStatus::kFolderInTheWay:
        return UpdateStatus::kFolderInTheWay;
    case FileStatus::kBeingWritten:
    case FileStatus::kMissing:
    case FileStatus::kFailed:
        break;
    }
    return UpdateStatus::kCopyFailed;
}

UpdateStatus LauncherStatusOf(const PublisherResult& publisher) {
    switch (publisher.check) {
    case PublisherCheck::kAccepted:
        return UpdateStatus::kInstalled;
    case PublisherCheck::kInstalledUnreadable:
        return UpdateStatus::kLauncherUnreadable;
    case PublisherCheck::kTrustUnavailable:
        return UpdateStatus::kTrustUnavailable;
    case PublisherCheck::kSignatureInvalid:
        return UpdateStatus::kSignatureInvalid;
    case PublisherCheck::kSignerRefused:
        return UpdateStatus::kSignerRefused;
    case PublisherCheck::kOtherPublisher:
        break;
    }
    return UpdateStatus::kOtherPublisher;
}

ImageStatus ImageStatusOf(const FileResult& copy) {
    switch (copy.status) {
    case FileStatus::kDone:
    case FileStatus::kUnchanged:
        return ImageStatus::kInstalled;
    case FileStatus::kSameFile:
        return ImageStatus::kSecondName;
    case FileStatus::kFolderInTheWay:
        return ImageStatus::kFolderInTheWay;
    case FileStatus::kReadOnly:
        return ImageStatus::kTargetReadOnly;
    case FileStatus::kInUse:
        return ImageStatus::kTargetInUse;
    case FileStatus::kMissing:
        return ImageStatus::kNoFolder;
    case FileStatus::kBeingWritten:
    case FileStatus::kEndsInZeros:
    case FileStatus::kFailed:
        break;
    }
    return ImageStatus::kCopyFailed;
}

bool IsDoneWith(ImageStatus status) {
    switch (status) {
    case ImageStatus::kInstalled:
    case ImageStatus::kSecondName:
    case ImageStatus::kNotDownloaded:
    case ImageStatus::kEmptyDownload:
    case ImageStatus::kTargetReadOnly:
    case ImageStatus::kNoFolder:
    case ImageStatus::kFolderInTheWay:
        return true;
    case ImageStatus::kNotLookedAt:
    case ImageStatus::kDownloadKept:
    case ImageStatus::kTargetInUse:
    case ImageStatus::kCopyFailed:
        break;
    }
    return false;
}

// What a run decided, after "update: "; a refusal's after "update: refused, ".
const char* DescriptionOf(UpdateStatus status) {
    switch (status) {
    case UpdateStatus::kFolderUnknown:
        return "product folder unknown";
    case UpdateStatus::kNothingPending:
        return "nothing pending";
    case UpdateStatus::kLeftForLaterRun:
        return "later, a download is being written";
    case UpdateStatus::kProductBusy:
        return "later, another run kept the folder";
    case UpdateStatus::kDownloadUnreadable:
        return "download unreadable";
    case UpdateStatus::kNotAProgram:
        return "not a program for here: ";
    case UpdateStatus::kThisProgram:
        return "it is this program";
    case UpdateStatus::kEndsInZeros:
        return "ends in zeros";
    case UpdateStatus::kSignatureInvalid:
        return "its signature does not match the file";
    case UpdateStatus::kSignerRefused:
        return "its signer is not trusted";
    case UpdateStatus::kLauncherUnreadable:
        return "launcher unreadable";
    case UpdateStatus::kTrustUnavailable:
        return "no trust library";
    case UpdateStatus::kOtherPublisher:
        return "another publisher";
    case UpdateStatus::kLauncherReadOnly:
        return "launcher read-only";
    case UpdateStatus::kLauncherInUse:
        return "launcher in use";
    case UpdateStatus::kFolderInTheWay:
        return "a folder in the way";
    case UpdateStatus::kCopyFailed:
        return "copy failed";
    case UpdateStatus::kAlreadyInstalled:
        return "launcher already installed";
    case UpdateStatus::kInstalled:
        return "launcher installed";
    }
    return "?";
}

bool IsRefusal(UpdateStatus status) {
    return status >= UpdateStatus::kDownloadUnreadable && status <= UpdateStatus::kCopyFailed;
}

const char* DescriptionOf(ProgramCheck check) {
    switch (check) {
    case ProgramCheck::kRuns:
    case ProgramCheck::kUnreadable:
        break;
    case ProgramCheck::kNotAProgram:
        return "no PE headers";
    case ProgramCheck::kCutShort:
        return "cut short";
    case ProgramCheck::kNotAnExecutable:
        return "not an executable";
    case ProgramCheck::kOtherProcessor:
        return "another processor";
    case ProgramCheck::kOtherSubsystem:
        return "another subsystem";
    case ProgramCheck::kNoSections:
        return "no sections";
    case ProgramCheck::kEntryOutside:
        return "entry outside the sections";
    case ProgramCheck::kImageSizeWrong:
        return "image size wrong";
    case ProgramCheck::kNoCode:
        return "no code at the entry";
    }
    return "?";
}

// What became of an image, after its name; a skipped one's after ": skipped, ".
const char* DescriptionOf(ImageStatus status) {
    switch (status) {
    case ImageStatus::kNotLookedAt:
        return ": not looked at";
    case ImageStatus::kInstalled:
        return ": installed";
    case ImageStatus::kSecondName:
        return ": already installed, the download was a second name of it";
    case ImageStatus::kDownloadKept:
        return ": installed, download kept";
    case ImageStatus::kNotDownloaded:
        return ": not downloaded";
    case ImageStatus::kEmptyDownload:
        return "empty";
    case ImageStatus::kTargetReadOnly:
        return "target read-only";
    case ImageStatus::kTargetInUse:
        return "target in use";
    case ImageStatus::kNoFolder:
        return "no folder";
    case ImageStatus::kFolderInTheWay:
        return "a folder in the way";
    case ImageStatus::kCopyFailed:
        return "copy failed";
    }
    return "?";
}

// One line per decision, for support.
void Log(const UpdateResult& result) {
    Utf8String line = "update: ";
    if (IsRefusal(result.status)) {
        line += "refused, ";
    }
    line += DescriptionOf(result.status);
    if (result.status == UpdateStatus::kNotAProgram) {
        line += DescriptionOf(result.program);
    }
    DebugLog(line, result.error);
    if (result.status < UpdateStatus::kAlreadyInstalled) {
        return;
    }
    for (std::size_t row = 0; row < AssetUpdateCount; ++row) {
        const ImageStatus status = result.images[row].status;
        line = Utf8String("update: ") + AssetUpdateTable[row].fileName;
        if (status >= ImageStatus::kEmptyDownload) {
            line += ": skipped, ";
        }
        DebugLog(line + DescriptionOf(status), result.images[row].error);
    }
}

// A scanner or an indexer that held a file for a moment made the run wait: a line says so.
void LogRetry(const Utf8String& path, const FileResult& result) {
    if (result.retried != 0) {
        DebugLog("update: tried again, " + path, result.retried);
    }
}

void RemoveLeftoverCopies(const Utf8String& productFolder) {
    RemoveLeftoverCopy(TemporaryCopyOf(LauncherPath(productFolder)));
    for (const AssetUpdate& asset : AssetUpdateTable) {
        RemoveLeftoverCopy(TemporaryCopyOf(AssetDestination(productFolder, asset)));
    }
}

// Opens every file of the update that is there. False, with the reason in result, when
// the update cannot be installed whole this run.
bool HoldUpdate(const Utf8String& productFolder, HeldUpdate& update, UpdateResult& result) {
    const FileResult launcher =
        update.launcher.Open(DownloadedFile(productFolder, LauncherFileName));
    if (launcher.status != FileStatus::kDone) {
        result = Outcome(launcher.status == FileStatus::kBeingWritten
                             ? UpdateStatus::kLeftForLaterRun
                             : UpdateStatus::kDownloadUnreadable,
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
                                const Utf8String& destinationPath) {
    if (!download.IsOpen()) {
        return opened.status == FileStatus::kMissing
                   ? ImageResult{ImageStatus::kNotDownloaded, 0}
                   : ImageResult{ImageStatus::kCopyFailed, opened.error};
    }
    // An image is any bytes a browser shows, but none at all is a download that failed.
    if (download.Size() == 0) {
        return {ImageStatus::kEmptyDownload, 0};
    }
    // Already in place (a run cut short before it removed the download, or the download is
    // the image in place under a second name) is installed.
    const FileResult copy =
        CopyFileOver(download, destinationPath, TemporaryCopyOf(destinationPath));
    LogRetry(destinationPath, copy);
    const ImageStatus status = ImageStatusOf(copy);
    if (status != ImageStatus::kInstalled && status != ImageStatus::kSecondName) {
        return {status, copy.error};
    }
    const FileResult removed = download.Remove();
    LogRetry(destinationPath, removed);
    if (removed.status != FileStatus::kDone) {
        return {ImageStatus::kDownloadKept, removed.error};
    }
    return {status, 0};
}

// Replaces the installed launcher with the held download, which must be a program that
// runs here, whole, from the installed launcher's publisher. The copy, which reads it
// anyway, looks at its end and sums its checksum.
UpdateResult ReplaceLauncher(const LockedFile& download, const Utf8String& launcher) {
    const ProgramHeaders program = ReadProgramHeaders(download);
    if (program.check == ProgramCheck::kUnreadable) {
        return Outcome(UpdateStatus::kDownloadUnreadable, program.error);
    }
    if (program.imageVersion == kThisProgramMark) {
        return Outcome(UpdateStatus::kThisProgram);
    }
    if (program.check != ProgramCheck::kRuns) {
        UpdateResult result = Outcome(UpdateStatus::kNotAProgram);
        result.program = program.check;
        return result;
    }
    const PublisherResult publisher =
        CheckPublisher(launcher, download, program.signatureEmbedded, SamePublisher);
    if (publisher.check != PublisherCheck::kAccepted) {
        return Outcome(LauncherStatusOf(publisher), publisher.error);
    }
    ProgramBody body;
    body.checked = true;
    // A signed download that the check accepted is whole: its digest held.
    body.whole = program.signatureEmbedded;
    body.checksum = program.checksum;
    body.checksumAt = program.checksumAt;
    const FileResult copy = CopyFileOver(download, launcher, TemporaryCopyOf(launcher), body);
    LogRetry(launcher, copy);
    return Outcome(LauncherStatusOf(copy), copy.error);
}

UpdateResult Install(const Utf8String& productFolder) {
    if (!IsAbsolutePath(productFolder)) {
        return Outcome(UpdateStatus::kFolderUnknown);
    }
    if (!DirectoryExists(DownloadFolder(productFolder))) {
        return Outcome(UpdateStatus::kNothingPending);
    }
    // Held for the file work only, never while a dialog shows. A run that waited finds
    // what the other one left: most often nothing pending.
    FolderLock lock;
    const LockResult locked =
        lock.Acquire(FolderLockPrefix, productFolder, kLockTimeoutMilliseconds);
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
    const Utf8String launcher = LauncherPath(productFolder);
    // A download that is the installed launcher under a second name is installed already:
    // it is neither checked nor copied, and its name goes with the rest of the update.
    if (IsSameFile(update.launcher, launcher)) {
        DebugLog("update: the download is a second name of the installed launcher");
        result = Outcome(UpdateStatus::kAlreadyInstalled);
    } else {
        result = ReplaceLauncher(update.launcher, launcher);
    }
    // A launcher that an earlier run installed from this download is not announced again;
    // that run was cut short or left an image for later, and this one finishes it.
    if (result.status != UpdateStatus::kInstalled &&
        result.status != UpdateStatus::kAlreadyInstalled) {
        return result;
    }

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
    LogRetry(launcher, removed);
    if (removed.status != FileStatus::kDone) {
        DebugLog("update: the launcher download stays", removed.error);
    }
    return result;
}

} // namespace

UpdateResult InstallPriorityUpdate(const Utf8String& productFolder) {
    const UpdateResult result = Install(productFolder);
    Log(result);
    return result;
}
