#include "platform/Shell.h"

#include "platform/win32/WideString.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace {

// The short form of a path, where the volume keeps short names ("C:\PRODUI~1\..."); false
// when the file is not there.
bool ShortFormOf(const AnsiString& path, WideString& out) {
    out = WideString();
    WideString longForm;
    if (!ToWidePath(path, longForm)) {
        return false;
    }
    const DWORD room = GetShortPathNameW(longForm.c_str(), nullptr, 0);
    WideString shortForm;
    const DWORD length =
        room != 0 ? GetShortPathNameW(longForm.c_str(), shortForm.Resize(room), room) : 0;
    if (length == 0 || length >= room) {
        return false;
    }
    // Without the long form's prefix, which the shell does not take: "\\?\C:\..." gives
    // "C:\...", "\\?\UNC\server\..." gives "\\server\...".
    const wchar_t* start = shortForm.c_str();
    const bool share = std::wcsncmp(start, L"\\\\?\\UNC\\", 8) == 0;
    const bool drive = !share && std::wcsncmp(start, L"\\\\?\\", 4) == 0;
    const std::size_t skipped = share ? 8 : drive ? 4 : 0;
    const std::size_t restored = share ? 2 : 0;
    wchar_t* data = out.Resize(restored + length - skipped);
    std::wmemcpy(data, L"\\\\", restored);
    std::wmemcpy(data + restored, start + skipped, length - skipped);
    return true;
}

} // namespace

std::uintptr_t ShellExecuteDefault(const AnsiString& file) {
    // Only a full path: the shell would look for any other in the current folder and along
    // the search path, and might start a stranger's file of that name.
    WideString path;
    if (!IsAbsolutePath(file) || !ToWide(file, path)) {
        return SE_ERR_FNF;
    }
    // The shell starts nothing from a path of MAX_PATH characters or more (Wine's even
    // starts again the program it started last, and says it succeeded); the short form of
    // such a path, where there is one, it starts.
    if (path.size() >= MAX_PATH && (!ShortFormOf(file, path) || path.size() >= MAX_PATH)) {
        return SE_ERR_FNF;
    }
    HINSTANCE result =
        ShellExecuteW(nullptr, nullptr, path.c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
    return reinterpret_cast<std::uintptr_t>(result);
}
