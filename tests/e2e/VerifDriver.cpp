#include "tests/e2e/VerifDriver.h"

#include "platform/win32/UniqueHandle.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Paths.h"
#include "tests/support/WindowWatch.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <thread>

namespace {

constexpr SystemTime kRunDeadline = 20000 * kMillisecond;
constexpr SystemTime kWatchDeadline = 600000 * kMillisecond;
constexpr DWORD kPollMilliseconds = 10;

SystemTime FromFileTime(const FILETIME& time) {
    ULARGE_INTEGER value = {};
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return value.QuadPart;
}

std::string TrimSpaces(const std::string& text) {
    const std::string::size_type first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    const std::wstring left = Wide(a), right = Wide(b);
    return CompareStringOrdinal(left.data(), static_cast<int>(left.size()), right.data(),
                                static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

std::string TextOf(HWND window) {
    wchar_t text[1024] = {};
    return Utf8(text, GetWindowTextW(window, text, 1024));
}

std::string ClassOf(HWND window) {
    wchar_t name[256] = {};
    return Utf8(name, GetClassNameW(window, name, 256));
}

Box BoxOf(const RECT& rect) {
    return Box{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

BOOL CALLBACK CollectChild(HWND window, LPARAM param) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
    return TRUE;
}

// The waiting window: the program's shown top-level window that is not a dialog.
bool IsWaitingWindow(HWND window) {
    return !IsDialog(window) && IsShown(window);
}

// Reads the waiting window once its label is there; false while it is not yet.
bool ReadForm(HWND form, FormSeen& seen) {
    std::vector<HWND> children;
    EnumChildWindows(form, CollectChild, reinterpret_cast<LPARAM>(&children));
    if (children.empty() || TextOf(children.front()).empty()) {
        return false;
    }
    const HWND label = children.front();
    seen.found = true;
    seen.seen = Now();
    seen.caption = TextOf(form);
    RECT rect = {};
    GetWindowRect(form, &rect);
    seen.window = BoxOf(rect);
    GetClientRect(form, &rect);
    seen.client = BoxOf(rect);
    seen.screen = Box{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const LONG style = GetWindowLongW(form, GWL_STYLE);
    const LONG exStyle = GetWindowLongW(form, GWL_EXSTYLE);
    seen.toolWindow = (exStyle & WS_EX_TOOLWINDOW) != 0;
    seen.closeBox = (style & WS_SYSMENU) != 0 && (style & WS_CAPTION) == WS_CAPTION;
    seen.minimizeBox = (style & WS_MINIMIZEBOX) != 0;
    seen.maximizeBox = (style & WS_MAXIMIZEBOX) != 0;
    seen.sizable = (style & WS_THICKFRAME) != 0;
    seen.labelClass = ClassOf(label);
    seen.labelText = TextOf(label);
    GetWindowRect(label, &rect);
    MapWindowPoints(HWND_DESKTOP, form, reinterpret_cast<POINT*>(&rect), 2);
    seen.label = BoxOf(rect);
    const HWND owner = GetWindow(form, GW_OWNER);
    seen.hasOwner = owner != nullptr;
    if (owner != nullptr) {
        seen.ownerVisible = IsWindowVisible(owner) != FALSE;
        seen.ownerTitle = TextOf(owner);
        GetWindowRect(owner, &rect);
        seen.owner = BoxOf(rect);
    }
    return true;
}

// Reads a message box once it shows its text; false while it does not yet.
bool ReadDialog(HWND dialog, HWND form, DialogSeen& seen) {
    const HWND text = GetDlgItem(dialog, 0xFFFF);
    if (!IsWindowVisible(dialog) || text == nullptr || TextOf(text).empty()) {
        return false;
    }
    seen.seen = Now();
    seen.caption = TextOf(dialog);
    seen.text = TextOf(text);
    seen.formEnabled = form != nullptr && IsWindowEnabled(form);
    seen.okFound = GetDlgItem(dialog, IDOK) != nullptr;
    RECT rect = {};
    GetWindowRect(dialog, &rect);
    seen.window = BoxOf(rect);
    GetClientRect(text, &rect);
    seen.textArea = BoxOf(rect);
    // The control's font is a handle of the program's, of no use here: a message box draws
    // its text in the system's message font, which this process reads the same.
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    const UniqueFont font(CreateFontIndirectW(&metrics.lfMessageFont));
    const std::wstring wide = Wide(seen.text);
    const UniqueScreenDC screen(GetDC(nullptr));
    const ScopedSelectObject selected(screen.get(), font.get());
    RECT needs = {0, 0, rect.right, 0};
    DrawTextW(screen.get(), wide.c_str(), static_cast<int>(wide.size()), &needs,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    seen.textNeeds = BoxOf(needs);
    return true;
}

// Ends the session under the program as Windows does at a logoff: each top-level window is
// asked, then told, and the process may be ended once the last one has returned.
void EndSession(DWORD processId, RunResult& result) {
    const std::vector<HWND> windows = TopLevelWindowsOf(processId);
    result.sessionAgreed = !windows.empty();
    for (HWND window : windows) {
        DWORD_PTR agreed = 0;
        result.sessionAgreed = SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                                   SMTO_NORMAL, 5000, &agreed) != 0 &&
                               agreed != FALSE && result.sessionAgreed;
    }
    for (HWND window : windows) {
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 60000,
                            &answer);
    }
    result.sessionEnded = Now();
}

// Whether the label's text is on the screen: dark pixels where it stands, whatever window
// shows there.
bool LabelTextShown(HWND label) {
    RECT place = {};
    if (label == nullptr || !GetWindowRect(label, &place)) {
        return false;
    }
    const int width = place.right - place.left, height = place.bottom - place.top;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const UniqueScreenDC screen(GetDC(nullptr));
    const HDC memory = CreateCompatibleDC(screen.get());
    const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    int dark = 0;
    if (bitmap != nullptr) {
        const HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen.get(), place.left, place.top, SRCCOPY);
        const auto* pixels = static_cast<const unsigned char*>(bits);
        for (int i = 0; i < width * height; ++i) {
            dark += pixels[4 * i] < 0x60 && pixels[4 * i + 1] < 0x60 && pixels[4 * i + 2] < 0x60;
        }
        SelectObject(memory, previous);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    return dark >= 10;
}

// A plain white window over the given one and a margin around it, as another program's
// window would come over it; shown without taking the focus.
HWND CoverWindow(HWND over) {
    static const ATOM coverClass = [] {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = L"VerifDriverCover";
        return RegisterClassW(&windowClass);
    }();
    RECT place = {};
    GetWindowRect(over, &place);
    const HWND cover = CreateWindowExW(
        WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
        reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(coverClass)), L"", WS_POPUP,
        place.left - 20, place.top - 20, place.right - place.left + 40,
        place.bottom - place.top + 40, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(cover, SW_SHOWNOACTIVATE);
    UpdateWindow(cover);
    return cover;
}

// Watches a folder for a file of one name to be made (or renamed to that name). The folder
// is read for changes without waiting; a change that comes between two looks waits for the
// next one.
class NameWatch {
  public:
    explicit NameWatch(const std::string& path) {
        const std::string::size_type slash = path.find_last_of('\\');
        if (path.empty() || slash == std::string::npos) {
            return;
        }
        name_ = Wide(path.substr(slash + 1));
        folder_.reset(CreateFileW(Wide(path.substr(0, slash + 1)).c_str(), FILE_LIST_DIRECTORY,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                                  nullptr));
        event_.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        overlapped_.hEvent = event_.get();
        reading_ = folder_ && event_ && Read();
    }
    // The read under way writes into the buffer until it is cancelled.
    ~NameWatch() {
        if (reading_) {
            CancelIoEx(folder_.get(), &overlapped_);
            DWORD bytes = 0;
            GetOverlappedResult(folder_.get(), &overlapped_, &bytes, TRUE);
        }
    }
    NameWatch(const NameWatch&) = delete;
    NameWatch& operator=(const NameWatch&) = delete;

    bool Watching() const { return reading_; }

    // True once the file has been made since the watch began.
    bool Seen() {
        if (seen_ || !reading_ || WaitForSingleObject(event_.get(), 0) != WAIT_OBJECT_0) {
            return seen_;
        }
        DWORD bytes = 0;
        reading_ = GetOverlappedResult(folder_.get(), &overlapped_, &bytes, FALSE) != FALSE;
        // No bytes: more changed than the buffer holds, and the file may be among them.
        seen_ = reading_ && bytes == 0;
        for (DWORD at = 0; reading_ && at < bytes;) {
            const auto* change = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer_ + at);
            const std::wstring name(change->FileName, change->FileNameLength / sizeof(wchar_t));
            seen_ = seen_ ||
                    ((change->Action == FILE_ACTION_ADDED ||
                      change->Action == FILE_ACTION_RENAMED_NEW_NAME) &&
                     CompareStringOrdinal(name.data(), static_cast<int>(name.size()), name_.data(),
                                          static_cast<int>(name_.size()), TRUE) == CSTR_EQUAL);
            if (change->NextEntryOffset == 0) {
                break;
            }
            at += change->NextEntryOffset;
        }
        reading_ = reading_ && !seen_ && Read();
        return seen_;
    }

  private:
    bool Read() {
        return ReadDirectoryChangesW(folder_.get(), buffer_, sizeof buffer_, FALSE,
                                     FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &overlapped_,
                                     nullptr) != FALSE;
    }

    std::wstring name_;
    UniqueAny<HANDLE, CloseHandle, kInvalidHandle> folder_;
    UniqueKernelHandle event_;
    OVERLAPPED overlapped_ = {};
    alignas(DWORD) unsigned char buffer_[16384];
    bool reading_ = false;
    bool seen_ = false;
};

void DispatchOwnMessages() {
    MSG message = {};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

} // namespace

SystemTime Now() {
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    return FromFileTime(now);
}

std::vector<LauncherRun> WaitForLauncherRuns(const std::string& folder, std::size_t count) {
    const ULONGLONG deadline = GetTickCount64() + 15000;
    std::vector<LauncherRun> runs = ReadLauncherRuns(folder);
    while (runs.size() < count && GetTickCount64() < deadline) {
        Sleep(50);
        runs = ReadLauncherRuns(folder);
    }
    return runs;
}

std::vector<LauncherRun> ReadLauncherRuns(const std::string& folder) {
    std::vector<LauncherRun> runs;
    const std::string records = ReadTextFile(folder + "lanceur-ran.txt");
    std::string::size_type start = 0;
    while (start < records.size()) {
        std::string::size_type end = records.find("\r\n", start);
        if (end == std::string::npos) {
            end = records.size();
        }
        const std::string line = records.substr(start, end - start);
        start = end + 2;
        std::vector<std::string> fields;
        std::string::size_type from = 0;
        while (fields.size() < 6) {
            const std::string::size_type tab = line.find('\t', from);
            if (tab == std::string::npos) {
                break;
            }
            fields.push_back(line.substr(from, tab - from));
            from = tab + 1;
        }
        fields.push_back(line.substr(from));
        if (fields.size() != 7) {
            continue;
        }
        // fields[2], the performance counter at the stub's entry, is the benchmark's.
        LauncherRun run;
        run.build = fields[0];
        run.started = std::strtoull(fields[1].c_str(), nullptr, 10);
        run.workingFolder = fields[3];
        run.exePath = fields[4];
        run.showCommand = fields[5];
        run.commandLine = fields[6];
        runs.push_back(run);
    }
    return runs;
}

std::string ArgumentsOf(const std::string& commandLine, const std::string& exePath) {
    const std::string line = TrimSpaces(commandLine);
    if (!line.empty() && line[0] == '"') {
        const std::string::size_type close = line.find('"', 1);
        return close == std::string::npos ? std::string() : TrimSpaces(line.substr(close + 1));
    }
    if (line.size() >= exePath.size() && EqualNoCase(line.substr(0, exePath.size()), exePath)) {
        return TrimSpaces(line.substr(exePath.size()));
    }
    const std::string::size_type space = line.find(' ');
    return space == std::string::npos ? std::string() : TrimSpaces(line.substr(space));
}

namespace {

long long Clock() {
    return static_cast<long long>(Now());
}

// One run of the program as the driver watches it, a step of the watch at a time. The
// steps share what the driver knows of the run so far.
class VerifRun {
  public:
    VerifRun(Act act, const RunHooks& hooks)
        : act_(act), hooks_(hooks), made_(hooks.interruptWhenMade) {}
    VerifRun(const VerifRun&) = delete;
    VerifRun& operator=(const VerifRun&) = delete;

    // Starts the program; false when it could not be, or its interruption could not be
    // timed.
    bool Start(const std::string& exe, const std::string& workingFolder) {
        if (!hooks_.interruptWhenMade.empty() && !made_.Watching()) {
            return false;
        }
        if (!child_.Start(exe, std::string(), workingFolder)) {
            return false;
        }
        result_.started = true;
        result_.created = ProcessTimes().created;
        return true;
    }

    // Waits a poll's time for the program to end: true once it has.
    bool Exited() {
        result_.exited = WaitForSingleObject(child_.Process(), kPollMilliseconds) == WAIT_OBJECT_0;
        return result_.exited;
    }

    // Interrupts the run once the file hooks name is made, the waiting window read: a quit
    // posted to its thread, or a session's end. True when the run ends here.
    bool Interrupt() {
        if (!made_.Seen() || !result_.form.found || result_.interrupted != 0) {
            return false;
        }
        result_.interrupted = Now();
        if (hooks_.interruption == Interruption::Quit) {
            PostThreadMessageW(GetWindowThreadProcessId(form_, nullptr), WM_QUIT, 0, 0);
            return false;
        }
        EndSession(child_.Id(), result_);
        child_.Terminate(0);
        return true;
    }

    // Answers each new dialog of the program, and finds its waiting window.
    void LookAtWindows() {
        for (HWND window : TopLevelWindowsOf(child_.Id())) {
            if (IsDialog(window)) {
                AnswerDialog(window);
            } else if (form_ == nullptr && IsWaitingWindow(window)) {
                form_ = window;
            }
        }
    }

    // Reads the waiting window once it is there with its label, and starts asking it.
    void ReadFormOnce() {
        if (form_ == nullptr || result_.form.found || !ReadForm(form_, result_.form)) {
            return;
        }
        probe_.Start(form_);
        label_ = GetWindow(form_, GW_CHILD);
        if (hooks_.onForm) {
            hooks_.onForm(result_.form);
        }
    }

    // Covers the waiting window when hooks say, uncovers it 300 ms later and times its
    // label's coming back.
    void CoverAndUncover() {
        if (hooks_.coverAfterMilliseconds == 0 || !result_.form.found) {
            return;
        }
        UncoverSeen& uncover = result_.uncover;
        const SystemTime now = Now();
        if (covered_ == 0 &&
            now >= result_.form.seen + hooks_.coverAfterMilliseconds * kMillisecond) {
            uncover.labelSeenBefore = LabelTextShown(label_);
            cover_ = CoverWindow(form_);
            covered_ = now;
        } else if (cover_ != nullptr && now >= covered_ + 300 * kMillisecond) {
            uncover.labelHidden = !LabelTextShown(label_);
            DestroyWindow(cover_);
            cover_ = nullptr;
            uncover.uncovered = Now();
        } else if (uncover.uncovered != 0 && uncover.repaintMilliseconds < 0 &&
                   now < uncover.uncovered + 5000 * kMillisecond && LabelTextShown(label_)) {
            uncover.repaintMilliseconds = MillisecondsFrom(uncover.uncovered, now);
        }
    }

    // Closes the waiting window with its close button as soon as it is read, when act says.
    void CloseBeforeTick() {
        if (act_ == Act::CloseBeforeTick && result_.form.found && result_.closePosted == 0) {
            result_.closePosted = Now();
            PostMessageW(form_, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
    }

    // What the run showed, once the watch is over.
    RunResult Finish() {
        if (cover_ != nullptr) {
            DestroyWindow(cover_);
        }
        result_.answers = probe_.Stop();
        if (result_.exited) {
            DWORD code = 0;
            GetExitCodeProcess(child_.Process(), &code);
            result_.exitCode = code;
            result_.ended = ProcessTimes().ended;
        }
        return result_;
    }

  private:
    struct Times {
        SystemTime created, ended;
    };
    Times ProcessTimes() const {
        FILETIME created = {}, ended = {}, kernel = {}, user = {};
        GetProcessTimes(child_.Process(), &created, &ended, &kernel, &user);
        return {FromFileTime(created), FromFileTime(ended)};
    }

    // Reads a dialog the driver has not seen yet and, unless it only watches, presses OK
    // once a person would have read it.
    void AnswerDialog(HWND window) {
        if (std::find(answered_.begin(), answered_.end(), window) != answered_.end()) {
            return;
        }
        DialogSeen dialog;
        if (!ReadDialog(window, form_, dialog)) {
            return;
        }
        if (hooks_.onDialog) {
            hooks_.onDialog(dialog);
        }
        if (act_ != Act::Watch) {
            Sleep(hooks_.readMilliseconds);
            dialog.shownUntilOk = IsWindowVisible(window) != FALSE;
            dialog.okPressed = Now();
            PressOk(window);
        }
        answered_.push_back(window);
        result_.dialogs.push_back(dialog);
    }

    const Act act_;
    const RunHooks& hooks_;
    NameWatch made_;
    ChildProcess child_;
    RunResult result_;
    HWND form_ = nullptr;
    HWND label_ = nullptr;
    std::vector<HWND> answered_;
    AnswerProbe probe_{Clock};
    HWND cover_ = nullptr;
    SystemTime covered_ = 0;
};

} // namespace

RunResult RunVerif(const std::string& exe, const std::string& workingFolder, Act act,
                   const RunHooks& hooks) {
    VerifRun run(act, hooks);
    if (!run.Start(exe, workingFolder)) {
        return run.Finish();
    }
    const SystemTime deadline = Now() + (act == Act::Watch ? kWatchDeadline : kRunDeadline);
    while (Now() < deadline && !run.Exited() && !run.Interrupt()) {
        run.LookAtWindows();
        run.ReadFormOnce();
        run.CoverAndUncover();
        DispatchOwnMessages();
        run.CloseBeforeTick();
    }
    return run.Finish();
}

long long LongestSilence(const RunResult& run, SystemTime until) {
    if (!run.form.found) {
        return -1;
    }
    // A dialog never closed is quiet until the end.
    std::vector<QuietSpan> dialogs;
    for (const DialogSeen& dialog : run.dialogs) {
        dialogs.push_back(
            {static_cast<long long>(dialog.seen),
             static_cast<long long>(dialog.okPressed != 0 ? dialog.okPressed : until)});
    }
    return ::LongestSilence(static_cast<long long>(run.form.seen), run.answers,
                            static_cast<long long>(until), dialogs) /
           static_cast<long long>(kMillisecond);
}

int ScreenDpi() {
    const UniqueScreenDC screen(GetDC(nullptr));
    return GetDeviceCaps(screen.get(), LOGPIXELSY);
}

int FormTextHeightAt(int dpi) {
    const UniqueFont font(CreateFontW(MulDiv(-11, dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                      DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Sans Serif"));
    const UniqueScreenDC screen(GetDC(nullptr));
    const ScopedSelectObject selected(screen.get(), font.get());
    TEXTMETRICW metrics = {};
    GetTextMetricsW(screen.get(), &metrics);
    return metrics.tmHeight;
}

Box TextExtent(const char* face, int height, int charset, const std::string& text) {
    const UniqueFont font(CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                      static_cast<DWORD>(charset), OUT_DEFAULT_PRECIS,
                                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                                      Wide(face).c_str()));
    const UniqueScreenDC screen(GetDC(nullptr));
    const ScopedSelectObject selected(screen.get(), font.get());
    const std::wstring wide = Wide(text);
    SIZE size = {};
    GetTextExtentPoint32W(screen.get(), wide.c_str(), static_cast<int>(wide.size()), &size);
    return Box{0, 0, size.cx, size.cy};
}
