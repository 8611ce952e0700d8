// Times the start-up of a window in-process, step by step, to show where the time to the
// window goes. Prints one line of milliseconds and exits once the window is painted:
//   main    process creation (as the system recorded it) to the first line of main
//   setup   "verif": Application->Initialize(), the application's window shown;
//           "bare": the window class registered; "owner": that and a zero-sized owner
//           window shown, as the application's window is
//   form    "verif": Application->CreateForm(), the form built with its label;
//           otherwise the empty window created
//   show    the window shown and painted (ShowWindow and UpdateWindow)
//
// usage: startuptiming verif|bare|owner

#include "app/UnitVerif.h"
#include "platform/win32/Forms.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

LARGE_INTEGER g_frequency = {};

double Ms(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 /
           static_cast<double>(g_frequency.QuadPart);
}

LARGE_INTEGER Now() {
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    return now;
}

// Milliseconds from this process's creation to now, by the system clock.
double SinceCreation() {
    FILETIME created = {}, exited = {}, kernel = {}, user = {}, now = {};
    GetSystemTimePreciseAsFileTime(&now);
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    ULARGE_INTEGER from = {}, to = {};
    from.LowPart = created.dwLowDateTime;
    from.HighPart = created.dwHighDateTime;
    to.LowPart = now.dwLowDateTime;
    to.HighPart = now.dwHighDateTime;
    return static_cast<double>(to.QuadPart - from.QuadPart) / 10000.0;
}

} // namespace

int main(int argc, char** argv) {
    QueryPerformanceFrequency(&g_frequency);
    const LARGE_INTEGER start = Now();
    const double sinceCreation = SinceCreation();
    if (argc < 2) {
        std::fprintf(stderr, "usage: startuptiming verif|bare|owner\n");
        return 2;
    }
    LARGE_INTEGER setup = {}, form = {}, shown = {};
    if (std::strcmp(argv[1], "verif") == 0) {
        Application->Initialize();
        setup = Now();
        Application->CreateForm(&Form_Verification);
        form = Now();
        ShowWindow(HandleOf(*Form_Verification), SW_SHOW);
        UpdateWindow(HandleOf(*Form_Verification));
        shown = Now();
    } else {
        const HINSTANCE instance = GetModuleHandleA(nullptr);
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = "BenchStartup";
        RegisterClassA(&windowClass);
        HWND owner = nullptr;
        if (std::strcmp(argv[1], "owner") == 0) {
            owner = CreateWindowExA(0, windowClass.lpszClassName, "Startup",
                                    WS_POPUP | WS_CAPTION | WS_SYSMENU, 512, 384, 0, 0, nullptr,
                                    nullptr, instance, nullptr);
            ShowWindow(owner, SW_SHOWNOACTIVATE);
        }
        setup = Now();
        HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, windowClass.lpszClassName,
                                      "Lancement en cours...", WS_CAPTION | WS_SYSMENU, 355, 323,
                                      314, 117, owner, nullptr, instance, nullptr);
        form = Now();
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
        shown = Now();
    }
    std::printf("main=%.2f setup=%.2f form=%.2f show=%.2f\n", sinceCreation, Ms(start, setup),
                Ms(setup, form), Ms(form, shown));
    return 0;
}
