// The application object and its own window: visible but of zero size, so never seen, it
// owns the forms (a tool window then has no taskbar button) and carries the taskbar entry.

#include "platform/Application.h"

#include "platform/Forms.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WideString.h"
#include "platform/win32/WindowHandles.h"
#include "platform/win32/WindowObject.h"

class TApplicationWindow {
  public:
    UniqueWindow window;
};

static TApplication g_application;
TApplication* const Application = &g_application;

namespace {

const wchar_t kApplicationClass[] = L"VerifApplication";

// The longest path the wide functions take, and a little more for the buffer's doubling.
constexpr DWORD kLongestPath = 32768;

// What the work on its own thread is given, and its thread's start.
struct BackgroundWork {
    void (*work)(void* context);
    void* context;
};

DWORD WINAPI RunWork(void* parameter) {
    const auto* work = static_cast<const BackgroundWork*>(parameter);
    work->work(work->context);
    return 0;
}

LRESULT CALLBACK ApplicationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* application = WindowObject<TApplication>(window, message, lParam);
    if (application != nullptr && message == WM_CLOSE) {
        application->OnClose();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterApplicationClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = ApplicationWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON"); // the taskbar entry's icon
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = kApplicationClass;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

} // namespace

HWND HandleOf(const TApplication& application) {
    return application.Window() != nullptr ? application.Window()->window.get() : nullptr;
}

TApplication::TApplication() = default;

TApplication::~TApplication() = default;

void TApplication::Initialize() {
    if (window_ != nullptr) {
        return;
    }
    window_ = std::make_unique<TApplicationWindow>();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WideString title;
    if (!RegisterApplicationClass(instance) || !ToWide(ApplicationTitleOf(ExeName()), title)) {
        return;
    }
    // A popup without a sizing border may be of zero size; placed at the screen's centre.
    const DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX;
    UniqueWindow& window = window_->window;
    window.reset(CreateWindowExW(
        0, kApplicationClass, title.c_str(), style, GetSystemMetrics(SM_CXSCREEN) / 2,
        GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr, nullptr, instance, this));
    if (window) {
        // Not activated: the main form takes the focus when it is shown.
        ShowWindow(window.get(), SW_SHOWNOACTIVATE);
        SetFormsOwner(window.get());
    }
}

void TApplication::Adopt(std::unique_ptr<TComponent> component, TForm& form) {
    if (mainForm_ == nullptr) {
        mainForm_ = &form;
        form.SetOnCloseRequest(&TApplication::OnMainFormCloseRequest, this);
    }
    // Programs build a form or two: the list grows by one each time.
    auto owned = std::make_unique<std::unique_ptr<TComponent>[]>(ownedCount_ + 1);
    for (std::size_t i = 0; i < ownedCount_; ++i) {
        owned[i] = std::move(owned_[i]);
    }
    owned[ownedCount_++] = std::move(component);
    owned_ = std::move(owned);
}

void TApplication::Run() {
    const HWND mainWindow = mainForm_ != nullptr ? HandleOf(*mainForm_) : nullptr;
    if (mainWindow != nullptr) {
        ShowWindow(mainWindow, SW_SHOW);
        UpdateWindow(mainWindow);
        MSG message = {};
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    mainForm_ = nullptr;
    while (ownedCount_ > 0) {
        owned_[--ownedCount_].reset();
    }
}

void TApplication::Terminate() {
    // The loop sees the quit once the running handler has returned to it.
    PostQuitMessage(0);
}

void TApplication::RunInBackground(void (*work)(void* context), void* context) {
    BackgroundWork background = {work, context};
    const UniqueKernelHandle thread(CreateThread(nullptr, 0, RunWork, &background, 0, nullptr));
    if (!thread) {
        // No thread to be had: the work is done all the same, on this one.
        work(context);
        return;
    }
    // Nothing the messages run can start the work again or end the run under it: the main
    // form's close is refused meanwhile, and a quit posted by another handler waits.
    working_ = true;
    bool quit = false;
    WPARAM quitCode = 0;
    HANDLE done = thread.get();
    while (MsgWaitForMultipleObjectsEx(1, &done, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
           WAIT_OBJECT_0 + 1) {
        MSG message = {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                quitCode = message.wParam;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // Whatever ended the wait, the work's context lives here until the work is over.
    WaitForSingleObject(done, INFINITE);
    working_ = false;
    if (quit) {
        PostQuitMessage(static_cast<int>(quitCode));
    }
}

void TApplication::OnMainFormCloseRequest(void* application, TForm& /*form*/) {
    if (!static_cast<TApplication*>(application)->working_) {
        static_cast<TApplication*>(application)->Terminate();
    }
}

void TApplication::OnClose() {
    // Closing the taskbar entry closes the main form, which ends the run.
    const HWND mainWindow = mainForm_ != nullptr ? HandleOf(*mainForm_) : nullptr;
    if (mainWindow != nullptr) {
        SendMessageW(mainWindow, WM_CLOSE, 0, 0);
        return;
    }
    Terminate();
}

Utf8String TApplication::ExeName() const {
    // A path cut at the buffer's end would name another file: the buffer grows until the
    // whole path fits.
    for (DWORD room = MAX_PATH; room <= 2 * kLongestPath; room *= 2) {
        WideString path;
        const DWORD length = GetModuleFileNameW(nullptr, path.Resize(room), room);
        if (length == 0) {
            break;
        }
        if (length < room) {
            Utf8String exeName;
            return ToUtf8(path.c_str(), length, exeName) ? exeName : Utf8String();
        }
    }
    return Utf8String();
}

Utf8String ApplicationTitleOf(const Utf8String& exeName) {
    const std::size_t separator = exeName.find_last_of("\\:");
    Utf8String name = separator == Utf8String::npos ? exeName : exeName.substr(separator + 1);
    const std::size_t dot = name.find('.');
    if (dot != Utf8String::npos) {
        name = name.substr(0, dot);
    }
    // Lower case by the letters' own rules, in whatever script the name is written.
    WideString wide;
    Utf8String title;
    if (!ToWide(name, wide) || wide.size() < 2) {
        return name;
    }
    CharLowerBuffW(wide.data() + 1, static_cast<DWORD>(wide.size() - 1));
    return ToUtf8(wide.c_str(), wide.size(), title) ? title : name;
}

void SleepMilliseconds(unsigned milliseconds) {
    Sleep(milliseconds);
}
