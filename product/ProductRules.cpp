/*
 * Joins the product's file names to its folder and to the suffixes that mark temporary, kept and
 * failed copies, and compares signers byte by byte. The paths are joined as plain text and nothing
 * here touches the disk.
 */
#include "product/ProductRules.h"

#include "platform/DebugOutput.h"

#include <cstring>

const char LauncherFileName[] = "lanceur.exe";

const AssetUpdate AssetUpdateTable[AssetUpdateCount] = {
    {"vantorelle_optionsavancees.jpg", "htdocs\\_tableaudebord\\images"},
    {"vantorelle_fond1.jpg", "htdocs\\_tableaudebord\\images"},
    {"vantorelle_fond2.jpg", "htdocs\\_tableaudebord\\images"},
    {"image_reduire.bmp", "htdocs\\_Vantorelle\\cube\\images\\commun"},
};

const char FolderLockPrefix[] = "Global\\Verif-";

Utf8String LauncherPath(const Utf8String& productFolder) {
    return productFolder + LauncherFileName;
}

Utf8String DownloadFolder(const Utf8String& productFolder) {
    return productFolder + "Download";
}

Utf8String DownloadedFile(const Utf8String& productFolder, const char* fileName) {
    // DownloadFolder ends without a '\', so one is added: "C:\Produit\" and "lanceur.exe" give
    // "C:\Produit\Download\lanceur.exe".
    return DownloadFolder(productFolder) + "\\" + fileName;
}

Utf8String AssetDestination(const Utf8String& productFolder, const AssetUpdate& asset) {
    return productFolder + asset.destinationFolder + "\\" + asset.fileName;
}

Utf8String TemporaryCopyOf(const Utf8String& target) {
    return target + ".verif-tmp";
}

Utf8String KeptCopyOf(const Utf8String& target) {
    return target + ".verif-old";
}

Utf8String FailedCopyOf(const Utf8String& target) {
    return target + ".verif-failed";
}

bool SamePublisher(const EncodedName& installedSigner, const EncodedName& candidateSigner) {
    // The sizes come first, so that memcmp stays within both names and a name that only begins
    // like the other does not match.
    return installedSigner.size == candidateSigner.size &&
           std::memcmp(installedSigner.bytes, candidateSigner.bytes, installedSigner.size) == 0;
}

void DebugLog(const char* line, unsigned long error) {
    DebugOutput("Verif: ", line, error);
}
