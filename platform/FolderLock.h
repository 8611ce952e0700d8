#pragma once

// One run at a time on a folder, across processes and logon sessions: a system-wide named
// mutex whose name is the caller's prefix and the folder's identity on disk, so that every
// path that reaches the folder takes the same lock.

#include "platform/Utf8String.h"

#include <memory>

enum class LockStatus {
    kHeld,
    kTimedOut, // another holder (a process, or a thread of this one) kept it all along
    kFailed,   // the folder could not be opened, or the mutex made or waited for; the Win32
               // error says why
};
struct LockResult {
    LockStatus status;
    unsigned long error; // 0 when there is none
    bool waited;         // another holder had the folder when this one asked
};

class FolderLock {
  public:
    FolderLock();
    ~FolderLock(); // releases the folder
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Waits up to timeoutMilliseconds for every other holder of folder to let it go. A
    // holder that ended without letting go (a killed run) counts as gone. namePrefix
    // ("Global\\..." for every logon session) says whose lock it is; folder must exist.
    LockResult Acquire(const Utf8String& namePrefix, const Utf8String& folder,
                       unsigned long timeoutMilliseconds);

    struct Mutex;

  private:
    std::unique_ptr<Mutex> mutex_;
};
