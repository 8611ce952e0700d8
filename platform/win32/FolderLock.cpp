#include "platform/FolderLock.h"

#include "platform/win32/Application.h"
#include "platform/win32/FileIdentity.h"
#include "platform/win32/FileIo.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WideString.h"

#include <windows.h>

#include <cstring>

struct FolderLock::Mutex {
    UniqueKernelHandle handle;
    ~Mutex() {
        if (handle) {
            ReleaseMutex(handle.get());
        }
    }
};

namespace {

constexpr DWORD kRetryMilliseconds = 50;

// Writes value as digits hexadecimal digits at out.
void WriteHex(wchar_t* out, unsigned long long value, int digits) {
    while (digits-- > 0) {
        out[digits] = L"0123456789abcdef"[value & 0xF];
        value >>= 4;
    }
}

// The prefix, then the folder's identity on disk, read from a handle on the folder itself:
// every path that reaches the folder (in another letter case, through a drive mapped onto
// it or a link, by its short name) names the same mutex, and a name of fixed length fits the
// system's limit whatever the path's. The identity is the 64-bit volume serial number and
// the 128-bit file ID where Windows gives them (from Windows 8 on), since a 64-bit file
// index is not unique on ReFS; elsewhere the 32-bit serial and the 64-bit index stand in
// for them. A folder that cannot be opened has no name.
DWORD MutexNameOf(const Utf8String& prefix, const Utf8String& folder, WideString& name) {
    WideString path, start;
    if (!ToWidePath(folder, path) || !ToWide(prefix, start)) {
        return ERROR_BAD_PATHNAME;
    }
    const File handle(fileio::Create(path, FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
    if (!handle) {
        return GetLastError();
    }
    FILE_ID_INFO id = {};
    if (!ReadIdentity(handle.get(), id)) {
        return GetLastError();
    }
    wchar_t* out = name.Resize(start.size() + 16 + 2 * sizeof(id.FileId.Identifier));
    std::memcpy(out, start.c_str(), start.size() * sizeof(wchar_t));
    out += start.size();
    WriteHex(out, id.VolumeSerialNumber, 16);
    // The ID's bytes, last to first: the ID as a little-endian number.
    for (std::size_t i = 0; i < sizeof(id.FileId.Identifier); ++i) {
        WriteHex(out + 16 + 2 * i, id.FileId.Identifier[15 - i], 2);
    }
    return ERROR_SUCCESS;
}

// What WaitUnlessTheSessionEnds gives when the session's end stopped the wait.
constexpr DWORD kSessionEnded = WAIT_OBJECT_0 + 1;

// Waits up to milliseconds for object (none: for the time alone), as WaitForSingleObject
// does, unless the session ends first: Windows waits only a few seconds for the session's
// programs, and a run that waits for another one's lock has nothing to finish.
DWORD WaitUnlessTheSessionEnds(HANDLE object, DWORD milliseconds) {
    const HANDLE sessionEnds = SessionEndsEvent();
    const HANDLE both[2] = {object, sessionEnds};
    if (sessionEnds == nullptr) {
        if (object == nullptr) {
            Sleep(milliseconds);
            return WAIT_TIMEOUT;
        }
        return WaitForSingleObject(object, milliseconds);
    }
    if (object == nullptr) {
        const DWORD wait = WaitForSingleObject(sessionEnds, milliseconds);
        return wait == WAIT_OBJECT_0 ? kSessionEnded : wait;
    }
    return WaitForMultipleObjects(2, both, FALSE, milliseconds);
}

} // namespace

FolderLock::FolderLock() = default;
FolderLock::~FolderLock() = default;

LockResult FolderLock::Acquire(const Utf8String& namePrefix, const Utf8String& folder,
                               unsigned long timeoutMilliseconds) {
    mutex_.reset();
    WideString name;
    const DWORD named = MutexNameOf(namePrefix, folder, name);
    if (named != ERROR_SUCCESS) {
        return {LockStatus::kFailed, named, false};
    }
    const DWORD start = GetTickCount();
    bool waited = false;
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        const DWORD left = elapsed < timeoutMilliseconds ? timeoutMilliseconds - elapsed : 0;
        // A mutex that this call makes is this thread's from the start, and needs no wait;
        // one that was there already is waited for.
        SetLastError(ERROR_SUCCESS);
        UniqueKernelHandle mutex(CreateMutexW(nullptr, TRUE, name.c_str()));
        if (mutex && GetLastError() != ERROR_ALREADY_EXISTS) {
            mutex_.reset(new Mutex{static_cast<UniqueKernelHandle&&>(mutex)});
            return {LockStatus::kHeld, ERROR_SUCCESS, waited};
        }
        if (!mutex) {
            const DWORD error = GetLastError();
            // Another user's run holds it, made with that user's default rights: it goes
            // when that run's work is done.
            if (error != ERROR_ACCESS_DENIED) {
                return {LockStatus::kFailed, error, waited};
            }
            waited = true;
            if (left == 0) {
                return {LockStatus::kTimedOut, ERROR_SUCCESS, waited};
            }
            if (WaitUnlessTheSessionEnds(nullptr,
                                         left < kRetryMilliseconds ? left : kRetryMilliseconds) ==
                kSessionEnded) {
                return {LockStatus::kTimedOut, ERROR_SHUTDOWN_IN_PROGRESS, waited};
            }
            continue;
        }
        DWORD wait = WaitForSingleObject(mutex.get(), 0);
        if (wait == WAIT_TIMEOUT) {
            waited = true;
            wait = WaitUnlessTheSessionEnds(mutex.get(), left);
        }
        if (wait == kSessionEnded) {
            return {LockStatus::kTimedOut, ERROR_SHUTDOWN_IN_PROGRESS, waited};
        }
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
            mutex_.reset(new Mutex{static_cast<UniqueKernelHandle&&>(mutex)});
            return {LockStatus::kHeld, ERROR_SUCCESS, waited};
        }
        if (wait == WAIT_TIMEOUT) {
            return {LockStatus::kTimedOut, ERROR_SUCCESS, waited};
        }
        return {LockStatus::kFailed, GetLastError(), waited};
    }
}
