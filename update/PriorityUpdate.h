#pragma once

// Installs a priority update that the product's downloader left in the "Download" folder of
// the product folder: a new launcher, then up to four images for the product's pages. It
// shows nothing: it says what it did, and the caller tells the user.

#include "platform/Executable.h"
#include "platform/Utf8String.h"
#include "product/ProductRules.h"

#include <cstddef>

enum class UpdateStatus {
    kFolderUnknown,      // the product folder is not an absolute path: nothing is touched
    kNothingPending,     // no "Download" folder, or no launcher in it
    kLeftForLaterRun,    // a file of the update is still being written: nothing is installed
    kProductBusy,        // another run kept the product folder too long, or its lock failed
    kDownloadUnreadable, // refused: the launcher download could not be opened or read
    kNotAProgram,        // refused: no program that runs here; the result's program says why
    kThisProgram,        // refused: the download is this program, not a launcher
    kEndsInZeros,        // refused: it ends in zeros, as a download cut off does
    kSignatureInvalid,   // refused: the download's signature does not match it
    kSignerRefused,      // refused: its signer is revoked, or untrusted over a signed launcher
    kLauncherUnreadable, // refused: the installed launcher, or the signer it names, unreadable
    kTrustUnavailable,   // refused: the trust libraries did not load
    kOtherPublisher,     // refused: not signed by the installed launcher's publisher
    kLauncherReadOnly,   // refused: the installed launcher is read-only
    kLauncherInUse,      // refused: the installed launcher is running
    kFolderInTheWay,     // refused: a folder where the launcher or its temporary copy goes
    kCopyFailed,         // refused: the download could not be copied (Win32 error)
    kAlreadyInstalled,   // an earlier run installed this launcher; the images are finished
    kInstalled,          // the launcher was replaced; the images say what became of them
};

// An image that is installed, or that can never be (not downloaded, empty, a read-only
// target, no folder for it, a folder in its way), is done with. Any other leaves the update
// pending: the launcher's download stays, and the next run installs the update again.
enum class ImageStatus {
    kNotLookedAt,    // the launcher was not installed
    kInstalled,      // in place and removed from "Download"
    kSecondName,     // the download was the image in place under a second name, which went
    kDownloadKept,   // in place, but its download could not be removed
    kNotDownloaded,  // not in "Download"
    kEmptyDownload,  // zero bytes: never installed, it stays in "Download"
    kTargetReadOnly, // the image in place is read-only
    kTargetInUse,    // the image in place is open without write sharing
    kNoFolder,       // its destination folder is missing; the program makes none
    kFolderInTheWay, // a folder where the image or its temporary copy goes; not ours to remove
    kCopyFailed,     // with its Win32 error: a full disk among them
};

struct ImageResult {
    ImageStatus status = ImageStatus::kNotLookedAt;
    unsigned long error = 0;
};

struct UpdateResult {
    UpdateStatus status = UpdateStatus::kNothingPending;
    unsigned long error = 0;                    // the Win32 error, where there is one
    ProgramCheck program = ProgramCheck::kRuns; // the check that refused the download
    ImageResult images[AssetUpdateCount] = {};  // by row of AssetUpdateTable
};

// Replaces the product's launcher with a downloaded one, then moves the images of
// AssetUpdateTable into place: the whole update, or nothing while any file of it is still
// being written. One run at a time per product folder; productFolder ends with '\'.
// FindPriorityUpdate, then InstallFoundUpdate.
UpdateResult InstallPriorityUpdate(const Utf8String& productFolder);

// The install's first look: true when productFolder is absolute and holds a "Download"
// folder, where an update may be pending. Otherwise the run is over, result says why and
// the debug output has its line. One read of a folder's attributes, no file work.
bool FindPriorityUpdate(const Utf8String& productFolder, UpdateResult& result);

// The rest of the install, once FindPriorityUpdate has found a "Download" folder: the lock,
// the downloads' checks and the copies, which may take long.
UpdateResult InstallFoundUpdate(const Utf8String& productFolder);
