#include "update/PriorityUpdate.h"

#include "launch/LauncherPath.h"
#include "platform/Application.h"
#include "platform/FileSystem.h"

namespace {

const char kLauncherFileName[] = "lanceur.exe";
const char kLauncherLabel[] = "TABLEAU DE BORD";

std::string DownloadFolder() { return ApplicationFolder() + "Download"; }

std::string DownloadedFile(const std::string& fileName) {
    return DownloadFolder() + "\\" + fileName;
}

std::string AssetDestination(const AssetUpdate& asset) {
    std::string path = ApplicationFolder() + asset.destinationFolder;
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

void ApplyDownloadedFile(const std::string& fileName, const std::string& destinationPath) {
    const std::string source = DownloadedFile(fileName);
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
    const std::string source = DownloadedFile(kLauncherFileName);
    if (!FileExists(source)) {
        return;
    }
    if (!CopyFileOver(source, LauncherPath())) {
        return;
    }
    DeleteFile(source);

    for (const AssetUpdate& asset : AssetUpdateTable) {
        ApplyDownloadedFile(asset.fileName, AssetDestination(asset));
    }

    // Source text in UTF-8; the dialog takes code page 1252: "à" is \xE0, "é" is \xE9.
    MessageDlg(std::string("La mise \xE0 jour prioritaire de \"") + kLauncherFileName + "\" (" +
                   kLauncherLabel + ") a \xE9t\xE9 install\xE9" "e avec succ\xE8s.",
               mtInformation, mbOK, 0);
}
