// The application object and its own window: visible but of zero size, so never seen, it
// owns the forms (a tool window then has no taskbar button) and carries the taskbar entry.

#include "platform/Application.h"

#include "platform/Forms.h"
#include "platform/win32/Application.h"
#include "platform/win32/Forms.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WideString.h"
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

// Set once the session ends, and never reset: a manual-reset event, so that every wait of
// any thread sees it. Made with the application's window.
HANDLE g_sessionEnds = nullptr;

} // namespace

// A thread for background works, given one at a time: it runs each, says it is over and
// waits for the next, until it is given none. Its owner's end ends it and waits for it.
class TWorkerThread {
  public:
    ~TWorkerThread() {
        if (thread) {
            work = nullptr;
            SetEvent(given.get());
            WaitForSingleObject(thread.get(), INFINITE);
        }
    }

    UniqueKernelHandle given; // auto-reset: a work, or the end, was given
    // Manual-reset, so that every wait for the work sees it over: the run's and the
    // session end's.
    UniqueKernelHandle over;
    UniqueKernelHandle thread;
    void (*work)(void* context) = nullptr; // null: the thread ends
    void* context = nullptr;
};

namespace {

DWORD WINAPI ServeWorks(void* parameter) {
    auto& worker = *static_cast<TWorkerThread*>(parameter);
    while (WaitForSingleObject(worker.given.get(), INFINITE) == WAIT_OBJECT_0 &&
           worker.work != nullptr) {
        worker.work(worker.context);
        SetEvent(worker.over.get());
    }
    return 0;
}

// A worker thread waiting for its first work; null when no thread can be had.
std::unique_ptr<TWorkerThread> StartWorkerThread() {
    auto worker = std::make_unique<TWorkerThread>();
    worker->given.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    worker->over.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!worker->given || !worker->over) {
        return nullptr;
    }
    worker->thread.reset(CreateThread(nullptr, 0, ServeWorks, worker.get(), 0, nullptr));
    return worker->thread ? std::move(worker) : nullptr;
}

// Names the thread for a debugger, where this Windows can (from Windows 10 1607 on).
void NameThread(HANDLE thread, const wchar_t* name) {
    using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const auto setThreadDescription =
        reinterpret_cast<SetThreadDescriptionFunction>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"kernel32"), "SetThreadDescription")));
    if (setThreadDescription != nullptr) {
        setThreadDescription(thread, name);
    }
}

// Gives window a reason that Windows shows while a session that ends waits for it, or takes
// it back when reason is null. True when Windows took the reason. The functions are looked
// up, because Windows before Vista, and Wine 8, have none.
bool BlockShutdown(HWND window, const wchar_t* reason) {
    using CreateFunction = BOOL(WINAPI*)(HWND, LPCWSTR);
    using DestroyFunction = BOOL(WINAPI*)(HWND);
    const HMODULE user32 = GetModuleHandleW(L"user32");
    // By way of void (*)(): GetProcAddress's own type matches no real signature.
    const auto function = reinterpret_cast<void (*)()>(GetProcAddress(
        user32, reason != nullptr ? "ShutdownBlockReasonCreate" : "ShutdownBlockReasonDestroy"));
    if (window == nullptr || function == nullptr) {
        return false;
    }
    return reason != nullptr ? reinterpret_cast<CreateFunction>(function)(window, reason) != FALSE
                             : reinterpret_cast<DestroyFunction>(function)(window) != FALSE;
}

// A program without a manifest that says otherwise is scaled by Windows (8.1 and later) as
// a bitmap drawn at 96 dots per inch, its text blurred, and reads 96 wherever it asks.
// Declared aware, it reads the screen's own and draws its forms at their scaled size. The
// function is looked up because Windows before Vista has none.
DpiDeclarationSeen g_dpiDeclaration;

void DeclareDpiAwareness() {
    using SetProcessDPIAwareFunction = BOOL(WINAPI*)();
    const auto setProcessDpiAware =
        reinterpret_cast<SetProcessDPIAwareFunction>(reinterpret_cast<void (*)()>(
            GetProcAddress(GetModuleHandleW(L"user32"), "SetProcessDPIAware")));
    g_dpiDeclaration.declared = true;
    g_dpiDeclaration.classesBefore = WindowClassesRegistered();
    g_dpiDeclaration.made = setProcessDpiAware != nullptr && setProcessDpiAware() != FALSE;
}

// While the run is held, a quit is taken out of every message loop of this thread, the
// dialogs' own among them, before that loop can end on it: it turns into WM_NULL, which
// nothing handles, and is posted again when the hold ends.
struct HeldQuit {
    HHOOK hook = nullptr;
    int holds = 0; // live TWorkUnderWay objects
    bool held = false;
    WPARAM code = 0;
};
HeldQuit g_heldQuit;

LRESULT CALLBACK HoldQuitHook(int code, WPARAM removal, LPARAM lParam) {
    auto* message = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && message->message == WM_QUIT && g_heldQuit.holds != 0) {
        if (removal == PM_REMOVE) {
            g_heldQuit.held = true;
            g_heldQuit.code = message->wParam;
        }
        message->message = WM_NULL;
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

// Forms end the session as the application's own window does.
void OnFormSessionEnding() {
    g_application.OnSessionEnding();
}

LRESULT CALLBACK ApplicationWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* application = WindowObject<TApplication>(window, message, lParam);
    if (application != nullptr) {
        switch (message) {
        case WM_CLOSE:
            application->OnClose();
            return 0;
        case WM_ENDSESSION:
            if (wParam != FALSE) {
                application->OnSessionEnding();
            }
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Waits up to milliseconds for handle to be signalled, or the whole time when there is
// none, while this thread goes on dispatching its messages. The run is held meanwhile (a
// TWorkUnderWay lives), so that a quit waits for the loop.
Waited WaitDispatching(HANDLE handle, DWORD milliseconds) {
    const DWORD handles = handle != nullptr ? 1 : 0;
    const DWORD start = GetTickCount();
    const auto since = [start] { return static_cast<unsigned>(GetTickCount() - start); };
    for (unsigned waited = 0; waited < milliseconds; waited = since()) {
        const DWORD woken = MsgWaitForMultipleObjectsEx(handles, &handle, milliseconds - waited,
                                                        QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (handles != 0 && woken == WAIT_OBJECT_0) {
            return {true, since()};
        }
        if (woken != WAIT_OBJECT_0 + handles) {
            // A wait that fails still takes the time it was given.
            if (woken == WAIT_FAILED) {
                Sleep(milliseconds - waited);
            }
            break;
        }
        // A quit comes here only as the WM_NULL that a hold makes of it.
        MSG message = {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return {false, since()};
}

} // namespace

struct TApplication::Worker {
    HANDLE over; // signalled once the work is over
    Worker* outer;
};

bool SessionEnds() {
    return g_sessionEnds != nullptr && WaitForSingleObject(g_sessionEnds, 0) == WAIT_OBJECT_0;
}

HANDLE SessionEndsEvent() {
    return g_sessionEnds;
}

HWND HandleOf(const TApplication& application) {
    return application.Window() != nullptr ? application.Window()->window.get() : nullptr;
}

TApplication::TApplication() = default;

// The application's window goes with the process, as the windows of a thread that ends do:
// destroying it first would only delay the exit.
TApplication::~TApplication() {
    if (window_ != nullptr) {
        window_->window.release();
    }
}

void TApplication::Initialize() {
    if (window_ != nullptr) {
        return;
    }
    g_sessionEnds = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DeclareDpiAwareness();
    SetFormsSessionEnding(OnFormSessionEnding);
    window_ = std::make_unique<TApplicationWindow>();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WideString title;
    if (!RegisterWindowClass(kApplicationClass, ApplicationWindowProc,
                             LoadIconW(instance, L"MAINICON"), nullptr) ||
        !ToWide(ApplicationTitleOf(ExeName()), title)) {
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
    owned_.reset(new Owned{std::move(component), std::move(owned_)});
}

void TApplication::Run() {
    const HWND mainWindow = mainForm_ != nullptr ? HandleOf(*mainForm_) : nullptr;
    if (mainWindow != nullptr) {
        ShowWindow(mainWindow, SW_SHOW);
        UpdateWindow(mainWindow);
    }
    // A main form whose window could not be made still has its timers, which tick on the
    // thread: its work is done all the same, without a window to show it.
    if (mainForm_ != nullptr) {
        MSG message = {};
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    mainForm_ = nullptr;
    while (owned_ != nullptr) {
        owned_ = std::move(owned_->next);
    }
}

void TApplication::Terminate() {
    // The loop sees the quit once the running handler has returned to it.
    PostQuitMessage(0);
}

void TApplication::RunInBackgroundAndWait(const wchar_t* threadName, void (*work)(void* context),
                                          void* context) {
    // Nothing the messages run can end the run under the work: the main form's close is
    // refused meanwhile, and a quit waits.
    const TWorkUnderWay underWay(*this);
    // The thread kept from an earlier work, unless a work that this one runs inside of has
    // it: under Wine every new thread makes most of its stack resident, about a megabyte.
    std::unique_ptr<TWorkerThread> thread =
        idleThread_ != nullptr ? std::move(idleThread_) : StartWorkerThread();
    if (thread == nullptr) {
        // No thread to be had: the work is done all the same, on this one.
        work(context);
        return;
    }
    NameThread(thread->thread.get(), threadName);
    const bool blocking = BlockShutdown(HandleOf(*this), shutdownReason_);
    Worker worker = {thread->over.get(), worker_};
    worker_ = &worker;
    ResetEvent(thread->over.get());
    thread->work = work;
    thread->context = context;
    SetEvent(thread->given.get());
    WaitDispatching(thread->over.get(), INFINITE);
    // Whatever ended the wait, the work's context lives here until the work is over.
    WaitForSingleObject(thread->over.get(), INFINITE);
    worker_ = worker.outer;
    if (blocking) {
        BlockShutdown(HandleOf(*this), nullptr);
    }
    // Kept for the next work while the run is held; a nested work's thread, kept in its
    // place, leaves this one to end here.
    if (idleThread_ == nullptr) {
        idleThread_ = std::move(thread);
    }
}

void TApplication::Hold() {
    // Installed at the first hold and kept: outside a hold it lets every quit through.
    if (g_heldQuit.hook == nullptr) {
        g_heldQuit.hook =
            SetWindowsHookExW(WH_GETMESSAGE, HoldQuitHook, nullptr, GetCurrentThreadId());
    }
    ++g_heldQuit.holds;
}

void TApplication::Release() {
    if (--g_heldQuit.holds != 0) {
        return;
    }
    // The run no longer needs the thread kept for its works.
    idleThread_.reset();
    if (g_heldQuit.held) {
        g_heldQuit.held = false;
        PostQuitMessage(static_cast<int>(g_heldQuit.code));
    }
}

void TApplication::OnMainFormCloseRequest(void* application, TForm& /*form*/) {
    if (g_heldQuit.holds == 0) {
        static_cast<TApplication*>(application)->Terminate();
    }
}

void TApplication::OnSessionEnding() {
    // A run that still waits for another one's lock gives up, and one that has not begun
    // to copy copies nothing; a copy under way finishes. The work makes no window call,
    // so this thread can wait for it without a deadlock; Windows gives the session's
    // programs a few seconds before it shows which one holds it, and why.
    if (g_sessionEnds != nullptr) {
        SetEvent(g_sessionEnds);
    }
    for (const Worker* worker = worker_; worker != nullptr; worker = worker->outer) {
        WaitForSingleObject(worker->over, INFINITE);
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
    WideString wide;
    Utf8String title;
    if (!ToWide(exeName, wide)) {
        return title;
    }
    wchar_t* const name = wide.data();
    std::size_t first = 0;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (name[i] == L'\\' || name[i] == L':') {
            first = i + 1;
        }
    }
    std::size_t end = first;
    while (end < wide.size() && name[end] != L'.') {
        ++end;
    }
    // Lower case by the letters' own rules, in whatever script the name is written.
    if (end - first > 1) {
        CharLowerBuffW(name + first + 1, static_cast<DWORD>(end - first - 1));
    }
    return ToUtf8(name + first, end - first, title) ? title : Utf8String();
}

void SleepMilliseconds(unsigned milliseconds) {
    Sleep(milliseconds);
}

Waited WaitAnswering(unsigned milliseconds, const Process* process) {
    return WaitDispatching(process != nullptr ? process->handle() : nullptr, milliseconds);
}

DpiDeclarationSeen DpiDeclarationForTesting() {
    return g_dpiDeclaration;
}
