#include "platform/FolderLock.h"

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

// "Global\Verif-" and a hash of the upper-cased path: the same folder written in another
// case is the same lock, and a path of any length makes a name within the system's limit.
// Global, so that a run in another logon session (another user's, a remote desktop's)
// waits too.
bool MutexNameOf(const AnsiString& folder, WideString& name) {
    WideString path;
    if (!ToWide(folder, path)) {
        return false;
    }
    WideString upper;
    wchar_t* text = upper.Resize(path.size());
    std::memcpy(text, path.c_str(), path.size() * sizeof(wchar_t));
    CharUpperBuffW(text, static_cast<DWORD>(upper.size()));
    unsigned long long hash = 14695981039346656037ull; // FNV-1a, 64 bits
    for (std::size_t i = 0; i < upper.size(); ++i) {
        hash = (hash ^ static_cast<unsigned short>(text[i])) * 1099511628211ull;
    }
    const wchar_t prefix[] = L"Global\\Verif-";
    const std::size_t digitsAt = sizeof prefix / sizeof prefix[0] - 1;
    wchar_t* out = name.Resize(digitsAt + 16);
    std::memcpy(out, prefix, digitsAt * sizeof(wchar_t));
    for (std::size_t digit = digitsAt + 16; digit-- > digitsAt; hash >>= 4) {
        out[digit] = L"0123456789abcdef"[hash & 0xF];
    }
    return true;
}

} // namespace

FolderLock::FolderLock() = default;
FolderLock::~FolderLock() = default;

LockResult FolderLock::Acquire(const AnsiString& folder, unsigned long timeoutMilliseconds) {
    mutex_.reset();
    WideString name;
    if (!MutexNameOf(folder, name)) {
        return {LockStatus::kFailed, ERROR_NO_UNICODE_TRANSLATION, false};
    }
    const DWORD start = GetTickCount();
    bool waited = false;
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        const DWORD left = elapsed < timeoutMilliseconds ? timeoutMilliseconds - elapsed : 0;
        UniqueKernelHandle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
        if (!mutex) {
            const DWORD error = GetLastError();
            // Another user's run holds it, made with that user's default rights: it goes
            // when that run's work is done.
            if (error != ERROR_ACCESS_DENIED) {
                return {LockStatus::kFailed, error, waited};
            }
            if (left == 0) {
                return {LockStatus::kTimedOut, ERROR_SUCCESS, true};
            }
            waited = true;
            Sleep(left < kRetryMilliseconds ? left : kRetryMilliseconds);
            continue;
        }
        DWORD wait = WaitForSingleObject(mutex.get(), 0);
        if (wait == WAIT_TIMEOUT) {
            waited = true;
            wait = WaitForSingleObject(mutex.get(), left);
        }
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
            mutex_.reset(new Mutex{static_cast<UniqueKernelHandle&&>(mutex)});
            return {LockStatus::kHeld, ERROR_SUCCESS, waited};
        }
        if (wait == WAIT_TIMEOUT) {
            return {LockStatus::kTimedOut, ERROR_SUCCESS, true};
        }
        return {LockStatus::kFailed, GetLastError(), waited};
    }
}
