#pragma once

// Owners for Win32 handles: one type per kind of handle, each knowing its own "no handle"
// value and its own closer, so that a find handle cannot be closed with CloseHandle or a
// file handle compared against nullptr by mistake.

#include <windows.h>

#include <cstdint>

// T is the handle's type, Close its closer (anything that returns nonzero once the handle is
// closed), and kInvalid the value of "no handle", as an integer since a pointer cannot be a
// template's value here.
template <class T, auto Close, std::intptr_t kInvalid = 0> class UniqueAny {
  public:
    UniqueAny() = default;
    explicit UniqueAny(T value) : value_(value) {}
    ~UniqueAny() { reset(); }
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }

    static T Invalid() { return reinterpret_cast<T>(kInvalid); }
    bool valid() const { return value_ != Invalid(); }
    explicit operator bool() const { return valid(); }
    T get() const { return value_; }

    // Gives the handle up without closing it.
    T release() {
        T value = value_;
        value_ = Invalid();
        return value;
    }

    // Closes the handle now (when there is one) and takes value in its place; false when
    // the close failed, which matters for a file whose last writes the close may report.
    bool reset(T value = Invalid()) {
        bool closed = true;
        if (valid()) {
            closed = Close(value_) != 0;
        }
        value_ = value;
        return closed;
    }

  private:
    T value_ = Invalid();
};

// The closers that take more than the handle.
inline int ReleaseScreenDC(HDC dc) {
    return ReleaseDC(nullptr, dc);
}
inline BOOL ReleasePages(void* block) {
    return VirtualFree(block, 0, MEM_RELEASE);
}

// INVALID_HANDLE_VALUE, as the handles of files and searches have it.
constexpr std::intptr_t kInvalidHandle = -1;

// Handles of kernel objects that are null when there is none: mutexes, processes, events.
using UniqueKernelHandle = UniqueAny<HANDLE, CloseHandle>;
using UniqueFind = UniqueAny<HANDLE, FindClose, kInvalidHandle>;
using UniqueModule = UniqueAny<HMODULE, FreeLibrary>;
using UniqueFont = UniqueAny<HFONT, DeleteObject>;
using UniqueWindow = UniqueAny<HWND, DestroyWindow>;
// The whole screen's device context, from GetDC(nullptr).
using UniqueScreenDC = UniqueAny<HDC, ReleaseScreenDC>;
// Pages from VirtualAlloc, reserved and committed together.
using UniqueVirtualMemory = UniqueAny<void*, ReleasePages>;

// Selects object into dc for the scope and puts back what was there before.
class ScopedSelectObject {
  public:
    ScopedSelectObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~ScopedSelectObject() {
        if (previous_ != nullptr && previous_ != HGDI_ERROR) {
            SelectObject(dc_, previous_);
        }
    }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

// A window's device context, from GetDC(window), released to that window.
class ScopedWindowDC {
  public:
    explicit ScopedWindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~ScopedWindowDC() {
        if (dc_ != nullptr) {
            ReleaseDC(window_, dc_);
        }
    }
    ScopedWindowDC(const ScopedWindowDC&) = delete;
    ScopedWindowDC& operator=(const ScopedWindowDC&) = delete;
    HDC get() const { return dc_; }

  private:
    HWND window_;
    HDC dc_;
};
