#pragma once

// What the product decides, in one place: where its files lie in its folder, the images that
// travel with a launcher update, the names this program gives what it makes, how this
// program knows itself, and whom a new launcher must come from. update/, launch/ and app/
// read it; the platform knows none of it.

#include "platform/Signature.h"
#include "platform/Utf8String.h"
#include "product/ProgramMark.h"

#include <cstddef>

// The product's launcher, beside this program in the product folder.
extern const char LauncherFileName[];

// The launcher in productFolder, which ends with '\'.
Utf8String LauncherPath(const Utf8String& productFolder);

// Where the product's downloader leaves an update, and one of its files there.
Utf8String DownloadFolder(const Utf8String& productFolder);
Utf8String DownloadedFile(const Utf8String& productFolder, const char* fileName);

struct AssetUpdate {
    const char* fileName;
    const char* destinationFolder; // under the product folder, without a trailing '\'
};

// The images that travel with a launcher update, in the order they are installed.
constexpr std::size_t AssetUpdateCount = 4;
extern const AssetUpdate AssetUpdateTable[AssetUpdateCount];

// Where an image of the table goes in productFolder.
Utf8String AssetDestination(const Utf8String& productFolder, const AssetUpdate& asset);

// A copy to target writes this temporary file before it replaces target. The file lies
// beside target and is named after it, so that a later run knows what a run cut short left,
// and removes it.
Utf8String TemporaryCopyOf(const Utf8String& target);

// The launcher that an install replaced keeps this second name, beside the new one, until
// the new one has started; a later run that finds it knows what a run cut short left.
Utf8String KeptCopyOf(const Utf8String& target);

// A launcher that did not start here stays under this name, so that a download of the same
// bytes is refused rather than installed again. Installing a launcher of other bytes ends
// it.
Utf8String FailedCopyOf(const Utf8String& target);

// The prefix of the name of the lock that one run at a time holds on a product folder. The
// name is global, so that a run in another logon session (another user's, a remote
// desktop's) waits too.
extern const char FolderLockPrefix[];

// A new launcher must come from whoever signed the installed one, so its signer has the
// same whole subject name.
bool SamePublisher(const EncodedName& installedSigner, const EncodedName& candidateSigner);

// Sends one line for support to the system's debug output, marked as this program's. A
// Win32 error other than 0 follows it as " (error N)".
void DebugLog(const char* line, unsigned long error = 0);
inline void DebugLog(const Utf8String& line, unsigned long error = 0) {
    DebugLog(line.c_str(), error);
}
