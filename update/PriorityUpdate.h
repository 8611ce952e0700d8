#pragma once

// Installs a priority update that the product's downloader left in the "Download" folder of
// the product folder: a new launcher, then up to four images for the product's pages. It
// shows nothing: it says what it did, and the caller tells the user.

#include "platform/AnsiString.h"
#include <cstddef>

struct AssetUpdate {
    const char* fileName;
    const char* destinationFolder; // under the product folder
};

// The images that travel with a launcher update, in the order they are installed.
constexpr std::size_t AssetUpdateCount = 4;
extern const AssetUpdate AssetUpdateTable[AssetUpdateCount];

// The name the user knows the launcher's update by.
extern const char LauncherUpdateLabel[];

enum class UpdateStatus {
    kFolderUnknown,    // the product folder is not an absolute path: nothing is touched
    kNothingPending,   // no "Download" folder, or no launcher in it
    kLeftForLaterRun,  // a download is still being written
    kLauncherReadOnly, // refused: the installed launcher is read-only
    kLauncherInUse,    // refused: the installed launcher is running
    kOtherPublisher,   // refused: not signed by the installed launcher's publisher
    kCopyFailed,       // refused: the copy failed, with its Win32 error
    kInstalled,        // the launcher was replaced; the images say what became of them
};

enum class ImageStatus {
    kNotLookedAt,    // the launcher was not installed
    kInstalled,      // in place and removed from "Download"
    kNotDownloaded,  // not in "Download"
    kBeingWritten,   // still open for writing by someone else
    kTargetReadOnly, // the image in place is read-only
    kTargetInUse,    // the image in place is open without write sharing
    kCopyFailed,     // with its Win32 error: a missing destination folder among them
};

struct ImageResult {
    ImageStatus status = ImageStatus::kNotLookedAt;
    unsigned long error = 0;
};

struct UpdateResult {
    UpdateStatus status = UpdateStatus::kNothingPending;
    unsigned long error = 0;                   // the Win32 error, where there is one
    ImageResult images[AssetUpdateCount] = {}; // by row of AssetUpdateTable
};

// Replaces the product's launcher with a downloaded one, then moves the images of
// AssetUpdateTable into place. productFolder ends with '\'.
UpdateResult InstallPriorityUpdate(const AnsiString& productFolder);

// Moves one downloaded image of the product to destinationPath; a missing or failed copy
// leaves the download where it is.
ImageResult ApplyDownloadedFile(const AnsiString& productFolder, const AnsiString& fileName,
                                const AnsiString& destinationPath);
