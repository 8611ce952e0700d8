#pragma once

// Installs a priority update that the product's downloader left in the "Download" folder of
// the product folder: a new launcher, then up to four images for the product's pages. It
// shows nothing: it says what it did, and the caller tells the user.

#include "platform/Executable.h"
#include "platform/Utf8String.h"
#include "product/ProductRules.h"

#include <cstddef>

// This enum and ImageStatus keep their last value last: the support lines' tables
// (update/Statuses.cpp) are checked against it.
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
    kDidNotStart,        // refused: these bytes were installed before and did not start here
    kNotKept,            // refused: the installed launcher could not be kept (Win32 error)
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
// FindPriorityUpdate, then InstallFoundUpdate. Given replaced, the launcher replaced is kept
// there (under KeptCopyOf's name) until the caller knows whether the new one starts, and
// tells RestoreReplacedLauncher or RemoveReplacedLauncher; a launcher that cannot be kept is
// not replaced.
UpdateResult InstallPriorityUpdate(const Utf8String& productFolder, KeptFile* replaced = nullptr);

// The install's first look: true when productFolder is absolute and holds a "Download"
// folder, where an update may be pending. Otherwise the run is over, result says why and
// the debug output has its line. One read of a folder's attributes, no file work.
bool FindPriorityUpdate(const Utf8String& productFolder, UpdateResult& result);

// The rest of the install, once FindPriorityUpdate has found a "Download" folder: the lock,
// the downloads' checks and the copies, which may take long.
UpdateResult InstallFoundUpdate(const Utf8String& productFolder, KeptFile* replaced = nullptr);

// What became of a kept launcher that was to go back in place.
enum class RestoreStatus {
    kRestored,    // in place again; the launcher that did not start is remembered
    kProductBusy, // another run kept the product folder too long, or its lock failed
    kChanged,     // its name no longer names the launcher replaced: it is not put back
    kFailed,      // the rename failed (Win32 error)
};
struct RestoreResult {
    RestoreStatus status;
    unsigned long error; // the Win32 error, where there is one
};

// The new launcher did not start: the launcher it replaced goes back in its place by one
// rename, and the new one's bytes stay under FailedCopyOf's name, so that the same download
// is refused from then on.
RestoreResult RestoreReplacedLauncher(const Utf8String& productFolder, KeptFile& replaced);

// The new launcher started: the launcher it replaced goes, through its hold.
void RemoveReplacedLauncher(KeptFile& replaced);
