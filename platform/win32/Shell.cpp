#include "platform/Shell.h"

#include "platform/Paths.h"
#include "platform/win32/WideString.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace {

// Returns the short form of path ("C:\PRODUI~1\..."), held in storage, or null when the
// file is not there or its volume keeps no short names. The long form's prefix is taken off,
// since the shell does not take it.
const wchar_t* ShortFormOf(const Utf8String& path, WideString& storage) {
    WideString longForm;
    if (!ToWidePath(path, longForm)) {
        return nullptr;
    }
    const DWORD room = GetShortPathNameW(longForm.c_str(), nullptr, 0);
    const DWORD length =
        room != 0 ? GetShortPathNameW(longForm.c_str(), storage.Resize(room), room) : 0;
    if (length == 0 || length >= room) {
        return nullptr;
    }
    // "\\?\UNC\server\..." gives "\\server\...", "\\?\C:\..." gives "C:\...".
    wchar_t* shortForm = storage.data();
    if (std::wcsncmp(shortForm, L"\\\\?\\UNC\\", 8) == 0) {
        shortForm[6] = L'\\';
        return shortForm + 6;
    }
    return std::wcsncmp(shortForm, L"\\\\?\\", 4) == 0 ? shortForm + 4 : shortForm;
}

} // namespace

std::uintptr_t ShellExecuteDefault(const Utf8String& file, Process* process) {
    // The shell would look for any path but a full one in the current folder and along the
    // search path, and might start a stranger's file of that name.
    WideString path;
    if (!IsAbsolutePath(file) || !ToWide(file, path)) {
        return SE_ERR_FNF;
    }
    // The shell starts nothing from a path of MAX_PATH characters or more, and Wine's even
    // starts the program it started last and reports success. The short form of such a
    // path, where there is one, may be short enough.
    const wchar_t* started = path.c_str();
    WideString shortForm;
    if (path.size() >= MAX_PATH) {
        started = ShortFormOf(file, shortForm);
        if (started == nullptr || std::wcslen(started) >= MAX_PATH) {
            return SE_ERR_FNF;
        }
    }
    // ShellExecuteW's own values, and the process handle that only the Ex form gives. The
    // shell shows no error box of its own: the caller says what went wrong.
    SHELLEXECUTEINFOW execute = {};
    execute.cbSize = sizeof execute;
    execute.fMask = SEE_MASK_FLAG_NO_UI | (process != nullptr ? SEE_MASK_NOCLOSEPROCESS : 0);
    execute.lpFile = started;
    execute.nShow = SW_SHOWDEFAULT;
    if (!ShellExecuteExW(&execute) &&
        reinterpret_cast<std::uintptr_t>(execute.hInstApp) > kShellExecuteHighestFailure) {
        // A failure always reads as one, whatever the shell left in hInstApp.
        return SE_ERR_NOASSOC;
    }
    if (process != nullptr) {
        process->Take(execute.hProcess);
    }
    return reinterpret_cast<std::uintptr_t>(execute.hInstApp);
}

Process::~Process() {
    Take(nullptr);
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        Take(other.handle_);
        other.handle_ = nullptr;
    }
    return *this;
}

void Process::Take(HANDLE handle) {
    if (handle_ != nullptr) {
        CloseHandle(handle_);
    }
    handle_ = handle;
}

bool Process::Ended(unsigned long& exitCode) const {
    DWORD code = STILL_ACTIVE;
    if (handle_ == nullptr || WaitForSingleObject(handle_, 0) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(handle_, &code)) {
        return false;
    }
    exitCode = code;
    return true;
}
