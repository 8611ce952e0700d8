#pragma once

// Owners for Win32 handles: one type per kind of handle, each knowing its own "no handle"
// value and its own closer, so that a find handle cannot be closed with CloseHandle or a
// file handle compared against nullptr by mistake.

#include <windows.h>

// T is the handle's type; Traits gives Invalid() and Close(T), which returns whether the
// handle was closed.
template <class T, class Traits> class UniqueAny {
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

    bool valid() const { return value_ != Traits::Invalid(); }
    explicit operator bool() const { return valid(); }
    T get() const { return value_; }

    // Gives the handle up without closing it.
    T release() {
        T value = value_;
        value_ = Traits::Invalid();
        return value;
    }

    // Closes the handle now (when there is one) and takes value in its place; false when
    // the close failed, which matters for a file whose last writes the close may report.
    bool reset(T value = Traits::Invalid()) {
        bool closed = true;
        if (valid()) {
            closed = Traits::Close(value_);
        }
        value_ = value;
        return closed;
    }

  private:
    T value_ = Traits::Invalid();
};

struct KernelHandleTraits {
    static HANDLE Invalid() { return nullptr; }
    static bool Close(HANDLE handle) { return CloseHandle(handle) != FALSE; }
};
// Handles of kernel objects that are null when there is none: mutexes, processes, events.
using UniqueKernelHandle = UniqueAny<HANDLE, KernelHandleTraits>;

struct FindHandleTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool Close(HANDLE handle) { return FindClose(handle) != FALSE; }
};
using UniqueFind = UniqueAny<HANDLE, FindHandleTraits>;

struct ModuleTraits {
    static HMODULE Invalid() { return nullptr; }
    static bool Close(HMODULE module) { return FreeLibrary(module) != FALSE; }
};
using UniqueModule = UniqueAny<HMODULE, ModuleTraits>;

struct FontTraits {
    static HFONT Invalid() { return nullptr; }
    static bool Close(HFONT font) { return DeleteObject(font) != FALSE; }
};
using UniqueFont = UniqueAny<HFONT, FontTraits>;

struct WindowTraits {
    static HWND Invalid() { return nullptr; }
    static bool Close(HWND window) { return DestroyWindow(window) != FALSE; }
};
using UniqueWindow = UniqueAny<HWND, WindowTraits>;

struct ScreenDCTraits {
    static HDC Invalid() { return nullptr; }
    static bool Close(HDC dc) { return ReleaseDC(nullptr, dc) != 0; }
};
// The whole screen's device context, from GetDC(nullptr).
using UniqueScreenDC = UniqueAny<HDC, ScreenDCTraits>;

struct VirtualMemoryTraits {
    static void* Invalid() { return nullptr; }
    static bool Close(void* block) { return VirtualFree(block, 0, MEM_RELEASE) != FALSE; }
};
// Pages from VirtualAlloc, reserved and committed together.
using UniqueVirtualMemory = UniqueAny<void*, VirtualMemoryTraits>;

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
