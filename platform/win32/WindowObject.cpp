/*
 * Registers the window classes behind the platform's windows and keeps two process-wide values
 * beside them: the tests' switch, which refuses a registration before Windows is asked, and the
 * count of the calls that got past it.
 */
#include "platform/win32/WindowObject.h"

namespace {

bool g_windowsFailForTesting = false;
int g_classesRegistered = 0;

} // namespace

bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon, HBRUSH background) {
    if (g_windowsFailForTesting) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY); // as a desktop out of heap answers
        return false;
    }
    ++g_classesRegistered;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = icon;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = name;
    // A name registered earlier counts as success, and its class keeps the procedure, icon and
    // brush it first got.
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

int WindowClassesRegistered() {
    return g_classesRegistered;
}

void SetWindowsFailForTesting(bool fail) {
    g_windowsFailForTesting = fail;
}
