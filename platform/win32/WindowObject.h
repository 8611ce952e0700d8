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
