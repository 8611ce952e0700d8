// Forms built from their stored description, with their labels and timers. Sizes are laid
// out at the description's dots per inch and scaled to the screen here, in one place.

#include "platform/Application.h"

#include "platform/win32/WindowObject.h"

#include <windows.h>

#include <memory>

namespace {

const char kFormClass[] = "VerifForm";

int g_screenPixelsPerInchForTesting = 0;

// The screen's device context, released on every return.
class ScreenDC {
  public:
    ScreenDC() : dc_(GetDC(nullptr)) {}
    ~ScreenDC() {
        if (dc_ != nullptr) {
            ReleaseDC(nullptr, dc_);
        }
    }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    HDC Get() const { return dc_; }

  private:
    HDC dc_;
};

int ScreenPixelsPerInch() {
    if (g_screenPixelsPerInchForTesting != 0) {
        return g_screenPixelsPerInchForTesting;
    }
    ScreenDC screen;
    return screen.Get() != nullptr ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : 0;
}

// The height of a line of text in the font, in pixels; 0 when it cannot be measured.
int TextHeightOf(HFONT font) {
    ScreenDC screen;
    if (screen.Get() == nullptr || font == nullptr) {
        return 0;
    }
    HGDIOBJ previous = SelectObject(screen.Get(), font);
    TEXTMETRICA metrics = {};
    const bool measured = GetTextMetricsA(screen.Get(), &metrics) != FALSE;
    SelectObject(screen.Get(), previous);
    return measured ? metrics.tmHeight : 0;
}

// The extent of the text, lines and all, in the font; 0 x 0 when it cannot be measured.
SIZE TextExtentOf(HFONT font, const char* text) {
    SIZE extent = {};
    ScreenDC screen;
    if (screen.Get() == nullptr || font == nullptr) {
        return extent;
    }
    HGDIOBJ previous = SelectObject(screen.Get(), font);
    RECT bounds = {};
    if (DrawTextA(screen.Get(), text, -1, &bounds, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS) !=
        0) {
        extent.cx = bounds.right - bounds.left;
        extent.cy = bounds.bottom - bounds.top;
    }
    SelectObject(screen.Get(), previous);
    return extent;
}

HFONT CreateFontOf(const TFontDescription& font, int height) {
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       static_cast<DWORD>(font.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, font.name);
}

int SystemColorOf(TColor color) {
    switch (color) {
    case clBtnFace:
        return COLOR_BTNFACE;
    case clWindowText:
        return COLOR_WINDOWTEXT;
    }
    return COLOR_BTNFACE;
}

DWORD StyleOf(TFormBorderStyle border) {
    // Fixed size either way: no sizing border.
    switch (border) {
    case bsToolWindow:
        return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    case bsSingle:
        return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
               WS_CLIPCHILDREN;
    }
    return WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
}

DWORD ExStyleOf(TFormBorderStyle border) {
    return border == bsToolWindow ? WS_EX_TOOLWINDOW : 0;
}

UINT_PTR TimerIdOf(const TTimer* timer) {
    return reinterpret_cast<UINT_PTR>(timer);
}

LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* form = WindowObject<TForm>(window, message, lParam);
    if (form == nullptr) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_SHOWWINDOW:
        form->OnShowWindow(wParam != FALSE);
        break;
    case WM_CLOSE:
        form->OnClose();
        return 0;
    case WM_TIMER:
        form->OnTimer(wParam);
        return 0;
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(form->OnCtlColorStatic(reinterpret_cast<void*>(wParam),
                                                                reinterpret_cast<void*>(lParam)));
    case WM_ERASEBKGND:
        if (form->OnEraseBackground(reinterpret_cast<void*>(wParam))) {
            return 1;
        }
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterFormClass(HINSTANCE instance) {
    static bool registered = false;
    if (registered) {
        return true;
    }
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = FormWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kFormClass;
    registered = RegisterClassExA(&windowClass) != 0;
    return registered;
}

} // namespace

void SetScreenPixelsPerInchForTesting(int pixelsPerInch) {
    g_screenPixelsPerInchForTesting = pixelsPerInch;
}

TForm::TForm(const TFormDescription& description)
    : TComponent(description.name), description_(description) {
    // Like every form of the program, owned by the application's window.
    Application->CreateHandle();
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    if (!RegisterFormClass(instance)) {
        return;
    }
    ScaleToScreen();

    const DWORD style = StyleOf(description.borderStyle);
    const DWORD exStyle = ExStyleOf(description.borderStyle);
    RECT frame = {0, 0, Scale(description.clientWidth), Scale(description.clientHeight)};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    int left = description.left;
    int top = description.top;
    if (description.position == poScreenCenter) {
        left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    }
    HWND window =
        CreateWindowExA(exStyle, kFormClass, description.caption, style, left, top, width, height,
                        static_cast<HWND>(Application->Handle()), nullptr, instance, this);
    if (window == nullptr) {
        return;
    }
    window_.Reset(window);

    labels_ = std::make_unique<std::unique_ptr<TLabel>[]>(description.labelCount);
    for (std::size_t i = 0; i < description.labelCount; ++i) {
        labels_[i] = std::make_unique<TLabel>(*this, description.labels[i]);
    }
    timers_ = std::make_unique<std::unique_ptr<TTimer>[]>(description.timerCount);
    for (std::size_t i = 0; i < description.timerCount; ++i) {
        timers_[i] = std::make_unique<TTimer>(*this, description.timers[i]);
    }
}

TForm::~TForm() {
    // The timers are killed on the live window; the window and its labels go before the
    // fonts they are drawn with.
    timers_.reset();
    window_.Reset();
}

// The form's font follows the screen's dots per inch; everything else follows the ratio of
// that font's text height to the one the description was laid out with.
void TForm::ScaleToScreen() {
    const TFontDescription& font = description_.font;
    const int screenPixelsPerInch = ScreenPixelsPerInch();
    if (screenPixelsPerInch <= 0 || screenPixelsPerInch == description_.pixelsPerInch) {
        font_.Reset(CreateFontOf(font, font.height));
        return;
    }
    font_.Reset(
        CreateFontOf(font, MulDiv(font.height, screenPixelsPerInch, description_.pixelsPerInch)));
    const int textHeight = TextHeightOf(static_cast<HFONT>(font_.Get()));
    if (textHeight > 0 && description_.textHeight > 0) {
        scaleM_ = textHeight;
        scaleD_ = description_.textHeight;
    }
}

int TForm::Scale(int designed) const {
    return MulDiv(designed, scaleM_, scaleD_);
}

TLabel* TForm::FindLabel(const AnsiString& name) const {
    for (std::size_t i = 0; i < description_.labelCount && labels_ != nullptr; ++i) {
        if (labels_[i] != nullptr && labels_[i]->Name() == name) {
            return labels_[i].get();
        }
    }
    return nullptr;
}

TTimer* TForm::FindTimer(const AnsiString& name) const {
    for (std::size_t i = 0; i < description_.timerCount && timers_ != nullptr; ++i) {
        if (timers_[i] != nullptr && timers_[i]->Name() == name) {
            return timers_[i].get();
        }
    }
    return nullptr;
}

void TForm::Show() {
    HWND window = static_cast<HWND>(Handle());
    if (window == nullptr) {
        return;
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
}

// On the whole screen, as the designer saw it, not on the work area beside a taskbar.
void TForm::CenterOnScreen() {
    HWND window = static_cast<HWND>(Handle());
    RECT frame = {};
    if (window == nullptr || !GetWindowRect(window, &frame)) {
        return;
    }
    const int left = (GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2;
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::OnShowWindow(bool shown) {
    // Centred whenever it is shown, wherever it was moved to meanwhile.
    if (shown && description_.position == poScreenCenter) {
        CenterOnScreen();
    }
}

void TForm::OnClose() {
    if (application_ != nullptr) {
        // The main form: its close ends the run and nothing else.
        application_->Terminate();
        return;
    }
    ShowWindow(static_cast<HWND>(Handle()), SW_HIDE);
}

void TForm::OnTimer(std::uintptr_t id) {
    for (std::size_t i = 0; i < description_.timerCount && timers_ != nullptr; ++i) {
        if (timers_[i] != nullptr && TimerIdOf(timers_[i].get()) == id) {
            timers_[i]->Tick();
            return;
        }
    }
}

void* TForm::OnCtlColorStatic(void* dc, void* control) {
    TColor textColor = description_.font.color;
    for (std::size_t i = 0; i < description_.labelCount && labels_ != nullptr; ++i) {
        if (labels_[i] != nullptr && labels_[i]->Handle() == control) {
            textColor = labels_[i]->Color();
        }
    }
    const int background = SystemColorOf(description_.color);
    SetTextColor(static_cast<HDC>(dc), GetSysColor(SystemColorOf(textColor)));
    SetBkColor(static_cast<HDC>(dc), GetSysColor(background));
    return GetSysColorBrush(background);
}

bool TForm::OnEraseBackground(void* dc) {
    RECT client = {};
    if (!GetClientRect(static_cast<HWND>(Handle()), &client)) {
        return false;
    }
    FillRect(static_cast<HDC>(dc), &client, GetSysColorBrush(SystemColorOf(description_.color)));
    return true;
}

TLabel::TLabel(TForm& owner, const TLabelDescription& description)
    : TComponent(description.name),
      color_(description.parentFont ? owner.Description().font.color : description.font.color) {
    HFONT font = static_cast<HFONT>(owner.FontHandle());
    if (!description.parentFont) {
        font_.Reset(CreateFontOf(description.font, owner.Scale(description.font.height)));
        font = static_cast<HFONT>(font_.Get());
    }
    // Sized to its text: where the screen's font runs wider or taller than the one the
    // label was laid out with, it grows rather than cut its text.
    const SIZE text = TextExtentOf(font, description.caption);
    const int width = owner.Scale(description.width);
    const int height = owner.Scale(description.height);
    HWND window = CreateWindowExA(
        0, "STATIC", description.caption, WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
        owner.Scale(description.left), owner.Scale(description.top),
        text.cx > width ? text.cx : width, text.cy > height ? text.cy : height,
        static_cast<HWND>(owner.Handle()), nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) {
        return;
    }
    handle_ = window;
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

TLabel::~TLabel() = default;

AnsiString TLabel::Caption() const {
    HWND window = static_cast<HWND>(handle_);
    const int length = window != nullptr ? GetWindowTextLengthA(window) : 0;
    if (length <= 0) {
        return AnsiString();
    }
    std::unique_ptr<char[]> text(new char[length + 1]);
    const int copied = GetWindowTextA(window, text.get(), length + 1);
    return AnsiString(text.get(), copied > 0 ? static_cast<std::size_t>(copied) : 0);
}

TTimer::TTimer(TForm& owner, const TTimerDescription& description)
    : TComponent(description.name), owner_(owner), interval_(description.interval),
      onTimer_(description.onTimer) {
    SetEnabled(description.enabled);
}

TTimer::~TTimer() {
    Disarm();
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (enabled) {
        Arm();
    } else {
        Disarm();
    }
}

void TTimer::Tick() {
    // A tick already queued when the timer was stopped is dropped here.
    if (enabled_ && onTimer_ != nullptr) {
        (owner_.*onTimer_)(this);
    }
}

void TTimer::Arm() {
    HWND window = static_cast<HWND>(owner_.Handle());
    if (window == nullptr || interval_ == 0 || onTimer_ == nullptr) {
        return;
    }
    if (SetTimer(window, TimerIdOf(this), interval_, nullptr) == 0) {
        enabled_ = false; // no timer to be had: say so rather than never tick
    }
}

void TTimer::Disarm() {
    HWND window = static_cast<HWND>(owner_.Handle());
    if (window != nullptr) {
        KillTimer(window, TimerIdOf(this));
    }
}
