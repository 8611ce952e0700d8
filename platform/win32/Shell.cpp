#include "platform/Shell.h"

#include <windows.h>

#include <shellapi.h>

std::uintptr_t ShellExecuteDefault(const AnsiString& file) {
    HINSTANCE result =
        ShellExecuteA(nullptr, nullptr, file.c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
    return reinterpret_cast<std::uintptr_t>(result);
}
