#include "update/PriorityUpdate.h"

#include "platform/Application.h"
#include "platform/Executable.h"
#include "platform/FileSystem.h"
#include "platform/FolderLock.h"
#include "platform/Paths.h"
#include "platform/Signature.h"
#include "product/ProductRules.h"
#include "update/Statuses.h"

namespace {

// Long enough for another run to copy a large update, short enough that a run stuck on a
// dead network share does not keep the product from starting.
constexpr unsigned long kLockTimeoutMilliseconds = 60000;

// The Win32 error a run that the session's end stopped gives (ERROR_SHUTDOWN_IN_PROGRESS).
constexpr unsigned long kShutdownInProgress = 1115;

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

// A scanner or an indexer that held a file for a moment made the run wait: a line says so.
void LogRetry(const Utf8String& path, const FileResult& result) {
    if (result.retried != 0) {
        DebugLog("update: retried " + path, result.retried);
    }
}

void RemoveLeftoverCopies(const Utf8String& productFolder) {
    RemoveLeftoverCopy(TemporaryCopyOf(LauncherPath(productFolder)));
    for (const AssetUpdate& asset : AssetUpdateTable) {
        RemoveLeftoverCopy(TemporaryCopyOf(AssetDestination(productFolder, asset)));
    }
}

// Opens every file of the update that is there. Returns false, with the reason in result,
// when the update cannot be installed whole this run.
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
    // An image already in place (a run cut short before it removed the download, or the
    // download is the image in place under a second name) counts as installed.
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

// A run cut short while a new launcher was on trial left the launcher it replaced under
// its kept name. Where that run was putting it back (the installed launcher is missing, or
// is the one that did not start), this run finishes the restore, once the kept file shows
// itself a program that runs here; otherwise the installed launcher is whole, and the kept
// one goes. A run that still holds it is trying its new launcher now, and decides itself.
void FinishCutTrial(const Utf8String& launcher) {
    const Utf8String keptName = KeptCopyOf(launcher);
    if (!FileExists(keptName)) {
        return;
    }
    LockedFile kept;
    const FileResult opened = kept.Open(keptName);
    if (opened.status != FileStatus::kDone) {
        DebugLog("update: kept launcher in use", opened.error);
        return;
    }
    // The launcher that did not start is remembered as a second name of it, or a copy; the
    // hold on the first shuts out a second hold of the same file.
    LockedFile failed;
    const bool restoring = !FileExists(launcher) ||
                           (failed.Open(FailedCopyOf(launcher)).status == FileStatus::kDone &&
                            (IsSameFile(failed, launcher) ||
                             CompareWithFile(failed, launcher).status == FileStatus::kUnchanged));
    failed.Close();
    if (restoring) {
        const ProgramHeaders program = ReadProgramHeaders(kept);
        kept.Close();
        KeptFile held;
        if (program.check == ProgramCheck::kRuns && program.imageVersion != kThisProgramMark &&
            held.Open(keptName).status == FileStatus::kDone) {
            const FileResult putBack = held.PutBack(launcher);
            DebugLog(putBack.status == FileStatus::kDone ? "update: a cut restore finished"
                                                         : "update: a cut restore failed",
                     putBack.error);
            return;
        }
        kept.Open(keptName);
    }
    const FileResult removed = kept.Remove();
    if (removed.status != FileStatus::kDone) {
        DebugLog("update: kept launcher stays", removed.error);
    }
}

// Replaces the installed launcher with the held download, which must be a program that
// runs here, whole, from the installed launcher's publisher. The copy, which reads it
// anyway, looks at its end and sums its checksum.
UpdateResult ReplaceLauncher(const LockedFile& download, const Utf8String& launcher,
                             KeptFile* replaced) {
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
    // Installed again, the launcher that did not start here would fail again.
    const Utf8String failed = FailedCopyOf(launcher);
    if (CompareWithFile(download, failed).status == FileStatus::kUnchanged) {
        return Outcome(UpdateStatus::kDidNotStart);
    }
    // A signed download that the check accepted is whole: its digest held.
    ProgramBodyCheck body(program, program.signatureEmbedded);
    const Utf8String kept = KeptCopyOf(launcher);
    const FileResult copy =
        CopyFileOver(download, launcher, TemporaryCopyOf(launcher), &body, replaced, kept);
    LogRetry(launcher, copy);
    // Without its hold the launcher replaced cannot be trusted to go back: the new one stays.
    if (replaced != nullptr && !replaced->IsHeld() && FileExists(kept)) {
        DebugLog("update: kept launcher not held");
        RemoveLeftoverCopy(kept);
    }
    // Another launcher is installed: the one that did not start is history.
    if (copy.status == FileStatus::kDone && !RemoveLeftoverCopy(failed)) {
        DebugLog("update: failed launcher stays");
    }
    return Outcome(LauncherStatusOf(copy), copy.error);
}

UpdateResult Install(const Utf8String& productFolder, KeptFile* replaced) {
    if (!IsAbsolutePath(productFolder)) {
        return Outcome(UpdateStatus::kFolderUnknown);
    }
    // The lock is held for the file work only, never while a dialog shows. A run that waited
    // finds what the other one left: most often nothing pending.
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
    FinishCutTrial(LauncherPath(productFolder));
    if (!FileExists(DownloadedFile(productFolder, LauncherFileName))) {
        return Outcome(UpdateStatus::kNothingPending);
    }

    HeldUpdate update;
    UpdateResult result;
    if (!HoldUpdate(productFolder, update, result)) {
        return result;
    }
    // At a logoff, Windows waits a few seconds: an update whose copy has not begun waits for
    // the next start, whole.
    if (SessionEnds()) {
        return Outcome(UpdateStatus::kProductBusy, kShutdownInProgress);
    }
    const Utf8String launcher = LauncherPath(productFolder);
    // A download that is the installed launcher under a second name is installed already:
    // it is neither checked nor copied, and its name goes with the rest of the update.
    if (IsSameFile(update.launcher, launcher)) {
        DebugLog("update: the download is a second name of the installed launcher");
        result = Outcome(UpdateStatus::kAlreadyInstalled);
    } else {
        result = ReplaceLauncher(update.launcher, launcher, replaced);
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

UpdateResult InstallPriorityUpdate(const Utf8String& productFolder, KeptFile* replaced) {
    UpdateResult result;
    return FindPriorityUpdate(productFolder, result) ? InstallFoundUpdate(productFolder, replaced)
                                                     : result;
}

bool FindPriorityUpdate(const Utf8String& productFolder, UpdateResult& result) {
    if (!IsAbsolutePath(productFolder)) {
        result = Outcome(UpdateStatus::kFolderUnknown);
    } else if (!DirectoryExists(DownloadFolder(productFolder))) {
        result = Outcome(UpdateStatus::kNothingPending);
    } else {
        return true;
    }
    LogUpdate(result);
    return false;
}

UpdateResult InstallFoundUpdate(const Utf8String& productFolder, KeptFile* replaced) {
    const UpdateResult result = Install(productFolder, replaced);
    // A copy keeps its memory for the next one of the run: it goes before the launcher's
    // start loads the shell.
    ReleaseCopyMemory();
    LogUpdate(result);
    return result;
}

RestoreResult RestoreReplacedLauncher(const Utf8String& productFolder, KeptFile& replaced) {
    FolderLock lock;
    const LockResult locked =
        lock.Acquire(FolderLockPrefix, productFolder, kLockTimeoutMilliseconds);
    if (locked.status != LockStatus::kHeld) {
        DebugLog("launcher: not restored, folder busy", locked.error);
        return {RestoreStatus::kProductBusy, locked.error};
    }
    // Remembered before the previous launcher goes back over it: a cut between the two
    // leaves the next run to finish the restore. A memory that a cut left torn would pass
    // for another launcher's, and that run would drop the restore: where it is a copy, it
    // is made whole before it takes its name.
    const Utf8String launcher = LauncherPath(productFolder);
    const FileResult remembered =
        MakeSecondName(launcher, FailedCopyOf(launcher), TemporaryCopyOf(launcher));
    ReleaseCopyMemory();
    if (remembered.status != FileStatus::kDone) {
        DebugLog("launcher: failed one not kept", remembered.error);
    }
    const FileResult putBack = replaced.PutBack(launcher);
    switch (putBack.status) {
    case FileStatus::kDone:
        DebugLog("launcher: old one restored");
        return {RestoreStatus::kRestored, 0};
    case FileStatus::kMissing:
        DebugLog("launcher: not restored, kept name taken");
        return {RestoreStatus::kChanged, 0};
    default:
        DebugLog("launcher: not restored", putBack.error);
        return {RestoreStatus::kFailed, putBack.error};
    }
}

void RemoveReplacedLauncher(KeptFile& replaced) {
    const FileResult removed = replaced.Remove();
    DebugLog(removed.status == FileStatus::kDone ? "launcher: old one removed"
                                                 : "launcher: old one stays",
             removed.error);
}
