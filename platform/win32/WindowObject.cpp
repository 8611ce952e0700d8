#include "platform/win32/WindowObject.h"

#include "platform/win32/TestHooks.h"

namespace {

bool g_windowsFailForTesting = false;
int g_windowsMade = 0;

} // namespace

bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon, HBRUSH background) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = icon;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = name;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CreateWindowOfOurs(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style,
                        int left, int top, int width, int height, HWND parent, void* object) {
    if (g_windowsFailForTesting) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const HWND window = CreateWindowExW(exStyle, className, text, style, left, top, width, height,
                                        parent, nullptr, GetModuleHandleW(nullptr), object);
    g_windowsMade += window != nullptr ? 1 : 0;
    return window;
}

int WindowsMadeSoFar() {
    return g_windowsMade;
}

void SetWindowsFailForTesting(bool fail) {
    g_windowsFailForTesting = fail;
}
