// Forms built from their stored description, with their labels and timers. Sizes are laid
// out at the description's dots per inch and scaled to the screen here, in one place. A form
// knows nothing of the application: it is told which window owns it and what the session's
// end waits for, and tells whoever asked when the user wants it closed.

#include "platform/Forms.h"

#include "platform/win32/Forms.h"
#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WideString.h"
#include "platform/win32/WindowObject.h"

// A label and its window, a child of the form's.
class TLabelWindow final : public TLabel {
  public:
    TLabelWindow(const char* name, HWND handle) : TLabel(name), handle_(handle) {}
    HWND Handle() const { return handle_; }

  private:
    HWND handle_;
};

// The form's window with its labels' windows and fonts, and its timers.
class TFormWindow {
  public:
    TFormWindow(TForm& form, const TFormDescription& description);
    TFormWindow(const TFormWindow&) = delete;
    TFormWindow& operator=(const TFormWindow&) = delete;

    // Called once the form holds this window: puts the labels on it and builds the timers.
    void AddComponents();
    HWND Handle() const { return window_.get(); }
    DWORD CreationError() const { return creationError_; }
    TLabel* FindLabel(const Utf8String& name) const;
    TTimer* FindTimer(const Utf8String& name) const;

    // Window messages, handed over by the form's window procedure.
    void OnShowWindow(bool shown);
    void OnClose();
    HBRUSH OnCtlColorStatic(HDC dc, HWND control);
    bool OnEraseBackground(HDC dc);

  private:
    void ScaleToScreen();
    int Scale(int designed) const;
    void AddLabel(std::size_t index);

    TForm& form_;
    const TFormDescription& description_;
    int scaleM_ = 1, scaleD_ = 1; // sizes are multiplied by scaleM_ / scaleD_
    DWORD creationError_ = ERROR_SUCCESS;
    // Members go in the order opposite to their declaration: the timers are killed on the
    // live window, the window and its labels' windows go while the labels it may still
    // paint are known, and the fonts outlive every window that draws with them.
    std::unique_ptr<UniqueFont[]> labelFonts_;
    std::unique_ptr<std::unique_ptr<TLabelWindow>[]> labels_;
    UniqueWindow window_;
    std::unique_ptr<std::unique_ptr<TTimer>[]> timers_;
};

namespace {

const wchar_t kFormClass[] = L"VerifForm";

// A form has a fixed size and a small caption with only the close button.
constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kFormExStyle = WS_EX_TOOLWINDOW;

int g_screenPixelsPerInchForTesting = 0;
HWND g_formsOwner = nullptr;
void (*g_sessionEnding)() = nullptr;

int ScreenPixelsPerInch() {
    if (g_screenPixelsPerInchForTesting != 0) {
        return g_screenPixelsPerInchForTesting;
    }
    const UniqueScreenDC screen(GetDC(nullptr));
    return screen ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0;
}

// The height of a line of text in the font, in pixels; 0 when it cannot be measured.
int TextHeightOf(HFONT font) {
    const UniqueScreenDC screen(GetDC(nullptr));
    if (!screen || font == nullptr) {
        return 0;
    }
    const ScopedSelectObject selected(screen.get(), font);
    TEXTMETRICW metrics = {};
    return GetTextMetricsW(screen.get(), &metrics) ? metrics.tmHeight : 0;
}

// The extent of the text, lines and all, in the font; 0 x 0 when it cannot be measured.
SIZE TextExtentOf(HFONT font, const WideString& text) {
    SIZE extent = {};
    const UniqueScreenDC screen(GetDC(nullptr));
    if (!screen || font == nullptr) {
        return extent;
    }
    const ScopedSelectObject selected(screen.get(), font);
    RECT bounds = {};
    if (DrawTextW(screen.get(), text.c_str(), static_cast<int>(text.size()), &bounds,
                  DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS) != 0) {
        extent.cx = bounds.right - bounds.left;
        extent.cy = bounds.bottom - bounds.top;
    }
    return extent;
}

UniqueFont CreateFontOf(const TFontDescription& font, int height) {
    WideString face;
    if (!ToWide(font.name, face)) {
        return UniqueFont();
    }
    return UniqueFont(CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                  static_cast<DWORD>(font.charset), OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                  face.c_str()));
}

int SystemColorOf(TColor color) {
    return color == clWindowText ? COLOR_WINDOWTEXT : COLOR_BTNFACE;
}

LRESULT CALLBACK FormWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* form = WindowObject<TFormWindow>(window, message, lParam);
    if (form == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_SHOWWINDOW:
        form->OnShowWindow(wParam != FALSE);
        break;
    case WM_CLOSE:
        form->OnClose();
        return 0;
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(
            form->OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_ENDSESSION:
        if (wParam != FALSE && g_sessionEnding != nullptr) {
            g_sessionEnding();
        }
        return 0;
    case WM_ERASEBKGND:
        if (form->OnEraseBackground(reinterpret_cast<HDC>(wParam))) {
            return 1;
        }
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

void SetScreenPixelsPerInchForTesting(int pixelsPerInch) {
    g_screenPixelsPerInchForTesting = pixelsPerInch;
}

void SetFormsOwner(HWND owner) {
    g_formsOwner = owner;
}

void SetFormsSessionEnding(void (*handler)()) {
    g_sessionEnding = handler;
}

HWND HandleOf(const TForm& form) {
    return form.Window().Handle();
}

HWND HandleOf(const TLabel& label) {
    return static_cast<const TLabelWindow&>(label).Handle();
}

TFormWindow::TFormWindow(TForm& form, const TFormDescription& description)
    : form_(form), description_(description) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WideString caption;
    if (!RegisterWindowClass(kFormClass, FormWindowProc, nullptr,
                             reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)) ||
        !ToWide(description.caption, caption)) {
        creationError_ = GetLastError();
        return;
    }
    ScaleToScreen();
    RECT frame = {0, 0, Scale(description.clientWidth), Scale(description.clientHeight)};
    AdjustWindowRectEx(&frame, kFormStyle, FALSE, kFormExStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    // The window is centred from the start, and WM_SHOWWINDOW centres it again at every show.
    window_.reset(CreateWindowExW(kFormExStyle, kFormClass, caption.c_str(), kFormStyle,
                                  (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                                  (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
                                  g_formsOwner, nullptr, instance, this));
    if (!window_) {
        creationError_ = GetLastError();
    }
}

// Without the form's window there is nothing to put labels on, but the timers tick all the
// same, on the thread.
void TFormWindow::AddComponents() {
    if (window_) {
        labelFonts_ = std::make_unique<UniqueFont[]>(description_.labelCount);
        labels_ = std::make_unique<std::unique_ptr<TLabelWindow>[]>(description_.labelCount);
        for (std::size_t i = 0; i < description_.labelCount; ++i) {
            AddLabel(i);
        }
    }
    timers_ = std::make_unique<std::unique_ptr<TTimer>[]>(description_.timerCount);
    for (std::size_t i = 0; i < description_.timerCount; ++i) {
        timers_[i] = std::make_unique<TTimer>(form_, description_.timers[i]);
    }
}

// The form's font follows the screen's dots per inch; everything else follows the ratio of
// that font's text height to the one the description was laid out with. Nothing is drawn in
// the form's font: it is only measured.
void TFormWindow::ScaleToScreen() {
    const int screenPixelsPerInch = ScreenPixelsPerInch();
    if (screenPixelsPerInch <= 0 || screenPixelsPerInch == description_.pixelsPerInch) {
        return;
    }
    const UniqueFont font =
        CreateFontOf(description_.font, MulDiv(description_.font.height, screenPixelsPerInch,
                                               description_.pixelsPerInch));
    const int textHeight = TextHeightOf(font.get());
    if (textHeight > 0 && description_.textHeight > 0) {
        scaleM_ = textHeight;
        scaleD_ = description_.textHeight;
    }
}

int TFormWindow::Scale(int designed) const {
    return MulDiv(designed, scaleM_, scaleD_);
}

void TFormWindow::AddLabel(std::size_t index) {
    const TLabelDescription& label = description_.labels[index];
    WideString caption;
    if (!ToWide(label.caption, caption)) {
        return;
    }
    labelFonts_[index] = CreateFontOf(label.font, Scale(label.font.height));
    const HFONT font = labelFonts_[index].get();
    // A label is sized to its text: where the screen's font runs wider or taller than the one
    // the label was laid out with, the label grows rather than cut its text.
    const SIZE text = TextExtentOf(font, caption);
    const int width = Scale(label.width);
    const int height = Scale(label.height);
    HWND window = CreateWindowExW(
        0, L"STATIC", caption.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
        Scale(label.left), Scale(label.top), text.cx > width ? text.cx : width,
        text.cy > height ? text.cy : height, Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        return;
    }
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    labels_[index] = std::make_unique<TLabelWindow>(label.name, window);
}

TLabel* TFormWindow::FindLabel(const Utf8String& name) const {
    for (std::size_t i = 0; labels_ != nullptr && i < description_.labelCount; ++i) {
        if (labels_[i] != nullptr && labels_[i]->Name() == name) {
            return labels_[i].get();
        }
    }
    return nullptr;
}

TTimer* TFormWindow::FindTimer(const Utf8String& name) const {
    for (std::size_t i = 0; timers_ != nullptr && i < description_.timerCount; ++i) {
        if (timers_[i]->Name() == name) {
            return timers_[i].get();
        }
    }
    return nullptr;
}

// A form is centred on the whole screen, as the designer saw it, not on the work area beside
// a taskbar, whenever it is shown and wherever it was moved to meanwhile.
void TFormWindow::OnShowWindow(bool shown) {
    RECT frame = {};
    if (!shown || !GetWindowRect(Handle(), &frame)) {
        return;
    }
    const int left = (GetSystemMetrics(SM_CXSCREEN) - (frame.right - frame.left)) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - (frame.bottom - frame.top)) / 2;
    SetWindowPos(Handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TFormWindow::OnClose() {
    form_.CloseRequested();
}

HBRUSH TFormWindow::OnCtlColorStatic(HDC dc, HWND control) {
    TColor textColor = description_.font.color;
    for (std::size_t i = 0; labels_ != nullptr && i < description_.labelCount; ++i) {
        if (labels_[i] != nullptr && labels_[i]->Handle() == control) {
            textColor = description_.labels[i].font.color;
        }
    }
    const int background = SystemColorOf(description_.color);
    SetTextColor(dc, GetSysColor(SystemColorOf(textColor)));
    SetBkColor(dc, GetSysColor(background));
    return GetSysColorBrush(background);
}

bool TFormWindow::OnEraseBackground(HDC dc) {
    RECT client = {};
    if (!GetClientRect(Handle(), &client)) {
        return false;
    }
    FillRect(dc, &client, GetSysColorBrush(SystemColorOf(description_.color)));
    return true;
}

TForm::TForm(const TFormDescription& description)
    : TComponent(description.name), window_(std::make_unique<TFormWindow>(*this, description)) {
    window_->AddComponents();
}

TForm::~TForm() = default;

bool TForm::HandleAllocated() const {
    return window_->Handle() != nullptr;
}

unsigned long TForm::WindowError() const {
    return window_->CreationError();
}

TLabel* TForm::FindLabel(const Utf8String& name) const {
    return window_->FindLabel(name);
}

TTimer* TForm::FindTimer(const Utf8String& name) const {
    return window_->FindTimer(name);
}

void TForm::SetOnCloseRequest(TCloseRequest handler, void* context) {
    onCloseRequest_ = handler;
    closeContext_ = context;
}

void TForm::CloseRequested() {
    if (onCloseRequest_ != nullptr) {
        onCloseRequest_(closeContext_, *this);
        return;
    }
    ShowWindow(HandleOf(*this), SW_HIDE);
}
