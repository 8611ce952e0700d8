#pragma once

// Forms built from a stored description, with their labels and timers. Every form is a tool
// window (a small caption with only the close button, fixed size), owned by the
// application's window and centred on the whole screen whenever it is shown. Sizes are laid
// out at the description's dots per inch and scaled to the screen's. Everything runs on the
// one GUI thread.

#include "platform/Components.h"
#include "platform/Timer.h"
#include "platform/Utf8String.h"

#include <cstddef>
#include <memory>

// System colours, as the window classes know them.
enum TColor { clBtnFace, clWindowText };

// Character sets of a font description (the values GDI gives them).
enum TFontCharset { fcAnsiCharset = 0, fcDefaultCharset = 1 };

// Texts are UTF-8. Sizes are at the description's own PixelsPerInch; heights of fonts are
// negative character heights in pixels, as GDI takes them.
struct TFontDescription {
    const char* name;
    int height;
    TFontCharset charset;
    TColor color;
};

// A label draws its caption in its own font.
struct TLabelDescription {
    const char* name;
    int left, top, width, height;
    const char* caption;
    TFontDescription font;
};

struct TFormDescription {
    const char* name;
    const char* caption;
    int clientWidth, clientHeight;
    TColor color;
    TFontDescription font; // scaling goes by its text height
    int pixelsPerInch;     // at which the sizes above were laid out
    int textHeight;        // of font at pixelsPerInch
    const TLabelDescription* labels;
    std::size_t labelCount;
    const TTimerDescription* timers;
    std::size_t timerCount;
};

// A static text on its form, placed at the screen's scale and never smaller than its text.
// Its window, a child of the form's, is the platform's.
class TLabel : public TComponent {
  protected:
    explicit TLabel(const char* name) : TComponent(name) {}
};

class TFormWindow; // the window and what it draws with, kept by the platform

// A top-level window built from a description, owning the components it lists.
class TForm : public TComponent {
  public:
    explicit TForm(const TFormDescription& description);
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    TLabel* FindLabel(const Utf8String& name) const;
    TTimer* FindTimer(const Utf8String& name) const;

    // Whether the form's window was made; without it the form has no labels and shows
    // nothing, but its timers tick. WindowError is then the Win32 error that said why.
    bool HandleAllocated() const;
    unsigned long WindowError() const;

    // Who decides what the user's close of this form does; without one it hides the form.
    using TCloseRequest = void (*)(void* context, TForm& form);
    void SetOnCloseRequest(TCloseRequest handler, void* context);
    // Called by the form's window when the user asks to close it.
    void CloseRequested();

    TFormWindow& Window() const { return *window_; }

  private:
    std::unique_ptr<TFormWindow> window_;
    TCloseRequest onCloseRequest_ = nullptr;
    void* closeContext_ = nullptr;
};
