#include "update/PriorityUpdate.h"

#include "launch/LauncherPath.h"
#include "platform/DebugLog.h"
#include "platform/FileSystem.h"
#include "platform/Signature.h"

namespace {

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

UpdateStatus LauncherStatusOf(CopyStatus status) {
    switch (status) {
    case CopyStatus::kCopied:
        return UpdateStatus::kInstalled;
    case CopyStatus::kSourceBeingWritten:
        return UpdateStatus::kLeftForLaterRun;
    case CopyStatus::kTargetReadOnly:
        return UpdateStatus::kLauncherReadOnly;
    case CopyStatus::kTargetInUse:
        return UpdateStatus::kLauncherInUse;
    case CopyStatus::kFailed:
        break;
    }
    return UpdateStatus::kCopyFailed;
}

ImageStatus ImageStatusOf(CopyStatus status) {
    switch (status) {
    case CopyStatus::kCopied:
        return ImageStatus::kInstalled;
    case CopyStatus::kSourceBeingWritten:
        return ImageStatus::kBeingWritten;
    case CopyStatus::kTargetReadOnly:
        return ImageStatus::kTargetReadOnly;
    case CopyStatus::kTargetInUse:
        return ImageStatus::kTargetInUse;
    case CopyStatus::kFailed:
        break;
    }
    return ImageStatus::kCopyFailed;
}

const char* DescriptionOf(UpdateStatus status) {
    switch (status) {
    case UpdateStatus::kFolderUnknown:
        return "update: the product folder is unknown, nothing touched";
    case UpdateStatus::kNothingPending:
        return "update: nothing pending";
    case UpdateStatus::kLeftForLaterRun:
        return "update: left for a later run, a download is still being written";
    case UpdateStatus::kLauncherReadOnly:
        return "update: refused, the installed launcher is read-only";
    case UpdateStatus::kLauncherInUse:
        return "update: refused, the installed launcher is in use";
    case UpdateStatus::kOtherPublisher:
        return "update: refused, the download is not signed by the launcher's publisher";
    case UpdateStatus::kCopyFailed:
        return "update: refused, the launcher's copy failed";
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
    case ImageStatus::kNotDownloaded:
        return ": skipped, not downloaded";
    case ImageStatus::kBeingWritten:
        return ": skipped, still being written";
    case ImageStatus::kTargetReadOnly:
        return ": skipped, the image in place is read-only";
    case ImageStatus::kTargetInUse:
        return ": skipped, the image in place is in use";
    case ImageStatus::kCopyFailed:
        return ": skipped, the copy failed";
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

UpdateResult Install(const AnsiString& productFolder) {
    if (!IsAbsolutePath(productFolder)) {
        return Outcome(UpdateStatus::kFolderUnknown);
    }
    if (!DirectoryExists(DownloadFolder(productFolder))) {
        return Outcome(UpdateStatus::kNothingPending);
    }
    const AnsiString source = DownloadedFile(productFolder, LauncherFileName);
    if (!FileExists(source)) {
        return Outcome(UpdateStatus::kNothingPending);
    }
    // Held from the publisher check through the copy, so that the download cannot be
    // swapped in between; one still being written is left for a later run.
    FileReadLock download;
    if (!download.Acquire(source)) {
        return Outcome(download.BeingWritten() ? UpdateStatus::kLeftForLaterRun
                                               : UpdateStatus::kCopyFailed,
                       download.Error());
    }
    const AnsiString launcher = LauncherPath(productFolder);
    if (!SignedByInstalledPublisher(launcher, source)) {
        return Outcome(UpdateStatus::kOtherPublisher);
    }
    const CopyResult copy = CopyFileOver(source, launcher);
    if (copy.status != CopyStatus::kCopied) {
        return Outcome(LauncherStatusOf(copy.status), copy.error);
    }
    download.Release();
    DeleteFile(source);

    UpdateResult result = Outcome(UpdateStatus::kInstalled);
    for (std::size_t row = 0; row < AssetUpdateCount; ++row) {
        const AssetUpdate& asset = AssetUpdateTable[row];
        result.images[row] = ApplyDownloadedFile(productFolder, asset.fileName,
                                                 AssetDestination(productFolder, asset));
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

const char LauncherUpdateLabel[] = "TABLEAU DE BORD";

ImageResult ApplyDownloadedFile(const AnsiString& productFolder, const AnsiString& fileName,
                                const AnsiString& destinationPath) {
    const AnsiString source = DownloadedFile(productFolder, fileName);
    if (!FileExists(source)) {
        return {ImageStatus::kNotDownloaded, 0};
    }
    const CopyResult copy = CopyFileOver(source, destinationPath);
    if (copy.status != CopyStatus::kCopied) {
        return {ImageStatusOf(copy.status), copy.error};
    }
    DeleteFile(source);
    return {ImageStatus::kInstalled, 0};
}

UpdateResult InstallPriorityUpdate(const AnsiString& productFolder) {
    const UpdateResult result = Install(productFolder);
    Log(result);
    return result;
}
