// The bare Win32 program that Verif.exe's run is held against: one empty window of the
// same kind and size, centred, a 1000 ms timer armed before it shows, and at the tick the
// launcher started through the shell with the same call, a 500 ms sleep and the end.
// Options that take it towards Verif.exe one step at a time, to find where time goes:
//   --no-launch  no launcher start, to measure what the shell's start costs
//   --label      the form's two fonts and a static label sized to its text, as Verif.exe has
//   --owner      a visible zero-sized owner window first, like Verif.exe's application window

#include <windows.h>

#include <shellapi.h>

#include <cstring>

namespace {

const UINT_PTR kTimerId = 1;
bool g_launch = true;
HFONT g_formFont = nullptr;
HFONT g_labelFont = nullptr;

void AddLabel(HWND window, HINSTANCE instance) {
    g_formFont = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_DONTCARE, "MS Sans Serif");
    g_labelFont =
        CreateFontA(-19, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Arial");
    const char text[] = "Patientez...";
    RECT bounds = {};
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(screen, g_labelFont);
    DrawTextA(screen, text, -1, &bounds, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    HWND label = CreateWindowExA(0, "STATIC", text, WS_CHILD | WS_VISIBLE | SS_LEFT, 104, 29,
                                 bounds.right - bounds.left, bounds.bottom - bounds.top, window,
                                 nullptr, instance, nullptr);
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(g_labelFont), FALSE);
}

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
    const bool label = std::strstr(commandLine, "--label") != nullptr;
    const bool owner = std::strstr(commandLine, "--owner") != nullptr;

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
    HWND ownerWindow = nullptr;
    if (owner) {
        // The owner shows without being activated, so the window below takes the focus.
        ownerWindow = CreateWindowExA(0, windowClass.lpszClassName, "Baseline",
                                      WS_POPUP | WS_CAPTION | WS_SYSMENU, left, top, 0, 0, nullptr,
                                      nullptr, instance, nullptr);
        ShowWindow(ownerWindow, SW_SHOWNOACTIVATE);
    }
    HWND window =
        CreateWindowExA(exStyle, windowClass.lpszClassName, "Lancement en cours...", style, left,
                        top, width, height, ownerWindow, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    if (label) {
        AddLabel(window, instance);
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
