// The bare Win32 program that Verif.exe's run is held against: one empty window of the
// same kind and size, centred, a 1000 ms timer armed before it shows, and at the tick the
// launcher started through the shell with the same call, a 500 ms sleep and the end.
// "--no-launch" leaves the launcher out, to measure what the shell's start costs.

#include <windows.h>

#include <shellapi.h>

#include <cstring>

namespace {

const UINT_PTR kTimerId = 1;
bool g_launch = true;

void StartLauncher() {
    char path[MAX_PATH + 16] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    char* slash = std::strrchr(path, '\\');
    if (length == 0 || length >= MAX_PATH || slash == nullptr) {
        return;
    }
    std::strcpy(slash + 1, "lanceur.exe");
    ShellExecuteA(nullptr, nullptr, path, nullptr, nullptr, SW_SHOWDEFAULT);
}

void OnTimer(HWND window) {
    KillTimer(window, kTimerId);
    if (g_launch) {
        StartLauncher();
    }
    Sleep(500);
    DestroyWindow(window);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        OnTimer(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    g_launch = std::strstr(commandLine, "--no-launch") == nullptr;

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = "BenchBaseline";
    if (RegisterClassA(&windowClass) == 0) {
        return 1;
    }

    const DWORD style = WS_CAPTION | WS_SYSMENU;
    const DWORD exStyle = WS_EX_TOOLWINDOW;
    RECT frame = {0, 0, 308, 92};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    HWND window =
        CreateWindowExA(exStyle, windowClass.lpszClassName, "Lancement en cours...", style, left,
                        top, width, height, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    SetTimer(window, kTimerId, 1000, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);

    MSG message = {};
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
