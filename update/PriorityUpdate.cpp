#include "update/PriorityUpdate.h"

#include "launch/LauncherPath.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/Signature.h"

namespace {

const char kLauncherFileName[] = "lanceur.exe";
const char kLauncherLabel[] = "TABLEAU DE BORD";

AnsiString DownloadFolder() {
    return ApplicationFolder() + "Download";
}

AnsiString DownloadedFile(const AnsiString& fileName) {
    return DownloadFolder() + "\\" + fileName;
}

AnsiString AssetDestination(const AssetUpdate& asset) {
    AnsiString path = ApplicationFolder() + asset.destinationFolder;
    if (path.empty() || path.back() != '\\') {
        path += '\\';
    }
    return path + asset.fileName;
}

} // namespace

const AssetUpdate AssetUpdateTable[] = {
    {"vantorelle_optionsavancees.jpg", "htdocs\\_tableaudebord\\images"},
    {"vantorelle_fond1.jpg", "htdocs\\_tableaudebord\\images"},
    {"vantorelle_fond2.jpg", "htdocs\\_tableaudebord\\images"},
    {"image_reduire.bmp", "htdocs\\_Vantorelle\\cube\\images\\commun\\"},
};
const std::size_t AssetUpdateCount = sizeof(AssetUpdateTable) / sizeof(AssetUpdateTable[0]);

void ApplyDownloadedFile(const AnsiString& fileName, const AnsiString& destinationPath) {
    const AnsiString source = DownloadedFile(fileName);
    if (!FileExists(source)) {
        return;
    }
    if (!CopyFileOver(source, destinationPath)) {
        return;
    }
    DeleteFile(source);
}

void InstallPriorityUpdate() {
    if (!DirectoryExists(DownloadFolder())) {
        return;
    }
    const AnsiString source = DownloadedFile(kLauncherFileName);
    if (!FileExists(source)) {
        return;
    }
    // Held from the publisher check through the copy, so that the download cannot be
    // swapped in between; one still being written is left for a later run.
    FileReadLock download;
    if (!download.Acquire(source)) {
        return;
    }
    if (!SignedByInstalledPublisher(LauncherPath(), source)) {
        return;
    }
    if (!CopyFileOver(source, LauncherPath())) {
        return;
    }
    download.Release();
    DeleteFile(source);

    for (const AssetUpdate& asset : AssetUpdateTable) {
        ApplyDownloadedFile(asset.fileName, AssetDestination(asset));
    }

    // Source text in UTF-8; the dialog takes code page 1252: "à" is \xE0, "é" is \xE9.
    MessageDlg(AnsiString("La mise \xE0 jour prioritaire de \"") + kLauncherFileName + "\" (" +
                   kLauncherLabel +
                   ") a \xE9t\xE9 install\xE9"
                   "e avec succ\xE8s.",
               mtInformation, mbOK, 0);
}
