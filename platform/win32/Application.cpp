// The application object and its own window: visible but of zero size, so never seen, it
// owns the forms (a tool window then has no taskbar button) and carries the taskbar entry.

#include "platform/Application.h"

#include "platform/win32/WindowObject.h"

#include <windows.h>

#include <cstring>
#include <memory>

static TApplication g_application;
TApplication* Application = &g_application;

namespace {

const char kApplicationClass[] = "VerifApplication";

LRESULT CALLBACK ApplicationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* application = WindowObject<TApplication>(window, message, lParam);
    if (application == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_CLOSE:
        application->OnClose();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterApplicationClass(HINSTANCE instance) {
    static bool registered = false;
    if (registered) {
        return true;
    }
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = ApplicationWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, "MAINICON"); // the taskbar entry's icon
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.lpszClassName = kApplicationClass;
    registered = RegisterClassExA(&windowClass) != 0;
    return registered;
}

} // namespace

TFontHandle::~TFontHandle() {
    Reset();
}

void TFontHandle::Reset(void* font) {
    if (font_ != nullptr) {
        DeleteObject(static_cast<HFONT>(font_));
    }
    font_ = font;
}

TWindowHandle::~TWindowHandle() {
    Reset();
}

void TWindowHandle::Reset(void* window) {
    if (window_ != nullptr) {
        DestroyWindow(static_cast<HWND>(window_));
    }
    window_ = window;
}

TApplication::TApplication() : TComponent("Application") {}

TApplication::~TApplication() = default;

void TApplication::Initialize() {
    CreateHandle();
}

void TApplication::CreateHandle() {
    if (window_.Get() != nullptr) {
        return;
    }
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!RegisterApplicationClass(instance)) {
        return;
    }
    // A popup without a sizing border may be of zero size; placed at the screen's centre.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX;
    const AnsiString title = ApplicationTitleOf(ExeName());
    HWND window = CreateWindowExA(
        0, kApplicationClass, title.c_str(), style, GetSystemMetrics(SM_CXSCREEN) / 2,
        GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr, instance, this);
    if (window == nullptr) {
        return;
    }
    window_.Reset(window);
    // Not activated: the main form takes the focus when it is shown.
    ShowWindow(window, SW_SHOWNOACTIVATE);
}

void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
    if (formCount_ == kMaxForms) {
        // More forms than any program of ours builds: keep it alive, since the caller holds
        // a reference to it.
        form.release();
        return;
    }
    if (formCount_ == 0) {
        form->application_ = this;
    }
    forms_[formCount_++] = std::move(form);
}

void TApplication::Run() {
    TForm* mainForm = MainForm();
    if (mainForm != nullptr) {
        mainForm->Show();
        MSG message = {};
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    while (formCount_ != 0) {
        forms_[--formCount_].reset();
    }
}

void TApplication::Terminate() {
    terminated_ = true;
    // The loop sees the quit once the running handler has returned to it.
    PostQuitMessage(0);
}

void TApplication::OnClose() {
    // Closing the taskbar entry closes the main form, which ends the run.
    TForm* mainForm = MainForm();
    if (mainForm != nullptr && mainForm->Handle() != nullptr) {
        SendMessageA(static_cast<HWND>(mainForm->Handle()), WM_CLOSE, 0, 0);
        return;
    }
    Terminate();
}

AnsiString TApplication::ExeName() const {
    if (!exeNameForTesting_.empty()) {
        return exeNameForTesting_;
    }
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return AnsiString(path, length < MAX_PATH ? length : 0);
}

AnsiString TApplication::Title() const {
    HWND window = static_cast<HWND>(window_.Get());
    if (window == nullptr) {
        return ApplicationTitleOf(ExeName());
    }
    char title[MAX_PATH] = {};
    const int length = GetWindowTextA(window, title, MAX_PATH);
    return AnsiString(title, length > 0 ? static_cast<std::size_t>(length) : 0);
}

AnsiString ApplicationTitleOf(const AnsiString& exeName) {
    const std::size_t separator = exeName.find_last_of("\\:");
    AnsiString name = separator == AnsiString::npos ? exeName : exeName.substr(separator + 1);
    const std::size_t dot = name.find('.');
    if (dot != AnsiString::npos) {
        name = name.substr(0, dot);
    }
    if (name.size() < 2) {
        return name;
    }
    // Lower case by the ANSI code page, so that accented capitals follow too.
    std::unique_ptr<char[]> text(new char[name.size()]);
    std::memcpy(text.get(), name.c_str(), name.size());
    CharLowerBuffA(text.get() + 1, static_cast<DWORD>(name.size() - 1));
    return AnsiString(text.get(), name.size());
}

void SleepMilliseconds(unsigned milliseconds) {
    Sleep(milliseconds);
}
