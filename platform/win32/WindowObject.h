#pragma once

// The object a window of ours stands for travels in CreateWindowEx's lpParam and lives in
// the window's user data from WM_NCCREATE until WM_NCDESTROY.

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
// registered now or before. icon and background may be null. Every window of ours is of a
// class registered here, so a test makes them all fail here.
bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon, HBRUSH background);

// For the tests: while true, every window of ours fails to be made, as on a desktop out of
// heap or one that refuses windows. The program never calls it.
void SetWindowsFailForTesting(bool fail);

// How many classes of ours were registered so far in this process: no window of ours can be
// made before the first.
int WindowClassesRegistered();
