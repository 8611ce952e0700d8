#pragma once

// Every window of ours is made here, and the object it stands for travels in
// CreateWindowEx's lpParam and lives in the window's user data from WM_NCCREATE until
// WM_NCDESTROY.

#include <windows.h>

// The object of window as its procedure sees message; nullptr before WM_NCCREATE and after
// WM_NCDESTROY.
template <class T> T* WindowObject(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* object = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
    return object;
}

// Registers a class of this module's windows with the arrow cursor; true once it is there,
// registered now or before. icon and background may be null.
bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon, HBRUSH background);

// CreateWindowExW in this module, for every window of ours (a test may make them all fail);
// object travels in lpParam. Null where the window could not be made, with the last error
// set.
HWND CreateWindowOfOurs(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style,
                        int left, int top, int width, int height, HWND parent, void* object);

// How many windows of ours were made so far in this process.
int WindowsMadeSoFar();
