#pragma once

// The application object, forms built from a stored description, their labels and
// timers, and message dialogs. Everything runs on the one GUI thread.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/AnsiString.h"

class TObject {
  public:
    virtual ~TObject() = default;
};

class TForm;
class TApplication;

// An event handler: a member function of the form that owns the component.
using TNotifyEvent = void (TForm::*)(TObject* sender);

// System colours, as the window classes know them.
enum TColor { clBtnFace, clWindowText };

enum TFormBorderStyle { bsSingle, bsToolWindow };
enum TPosition { poDesigned, poScreenCenter };

// Character sets of a font description (the values GDI gives them).
enum TFontCharset { fcAnsiCharset = 0, fcDefaultCharset = 1 };

// Sizes in a description are at the description's own PixelsPerInch; heights of fonts
// are negative character heights in pixels, as GDI takes them.
struct TFontDescription {
    const char* name;
    int height;
    TFontCharset charset;
    TColor color;
};

struct TLabelDescription {
    const char* name;
    int left, top, width, height;
    const char* caption;
    bool parentFont;
    TFontDescription font; // used when parentFont is false
};

struct TTimerDescription {
    const char* name;
    unsigned interval; // milliseconds
    bool enabled;
    TNotifyEvent onTimer;
};

struct TFormDescription {
    const char* name;
    const char* caption;
    TFormBorderStyle borderStyle;
    int left, top; // used only with poDesigned
    int clientWidth, clientHeight;
    TPosition position;
    TColor color;
    TFontDescription font;
    int pixelsPerInch; // at which the sizes above were laid out
    int textHeight;    // of font at pixelsPerInch; scaling goes by its ratio to the new one
    const TLabelDescription* labels;
    std::size_t labelCount;
    const TTimerDescription* timers;
    std::size_t timerCount;
};

class TComponent : public TObject {
  public:
    explicit TComponent(AnsiString name) : name_(std::move(name)) {}
    const AnsiString& Name() const { return name_; }

  private:
    AnsiString name_;
};

// A GDI font that is deleted with its owner.
class TFontHandle {
  public:
    TFontHandle() = default;
    ~TFontHandle();
    TFontHandle(const TFontHandle&) = delete;
    TFontHandle& operator=(const TFontHandle&) = delete;
    void Reset(void* font = nullptr);
    void* Get() const { return font_; }

  private:
    void* font_ = nullptr; // HFONT
};

// A window that is destroyed with its owner (its child windows go with it).
class TWindowHandle {
  public:
    TWindowHandle() = default;
    ~TWindowHandle();
    TWindowHandle(const TWindowHandle&) = delete;
    TWindowHandle& operator=(const TWindowHandle&) = delete;
    void Reset(void* window = nullptr);
    void* Get() const { return window_; }

  private:
    void* window_ = nullptr; // HWND
};

// A static text on its form, sized and placed at the screen's scale, and never smaller than
// its text in the screen's font.
class TLabel : public TComponent {
  public:
    TLabel(TForm& owner, const TLabelDescription& description);
    ~TLabel() override;
    AnsiString Caption() const;
    void* Handle() const { return handle_; }
    TColor Color() const { return color_; }

  private:
    void* handle_ = nullptr; // HWND, a child destroyed with its form
    TFontHandle font_;       // own font when not the form's
    TColor color_;
};

// Calls its handler on the GUI thread every Interval milliseconds while enabled.
class TTimer : public TComponent {
  public:
    TTimer(TForm& owner, const TTimerDescription& description);
    ~TTimer() override;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval() const { return interval_; }

    // Called by the form's window when this timer ticks.
    void Tick();

  private:
    void Arm();
    void Disarm();

    TForm& owner_;
    unsigned interval_;
    bool enabled_ = false;
    TNotifyEvent onTimer_;
};

// A top-level window built from a description, owning the components it lists.
class TForm : public TComponent {
  public:
    explicit TForm(const TFormDescription& description);
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    TLabel* FindLabel(const AnsiString& name) const;
    TTimer* FindTimer(const AnsiString& name) const;

    void Show();
    void* Handle() const { return window_.Get(); }
    void* FontHandle() const { return font_.Get(); }
    const TFormDescription& Description() const { return description_; }
    // The screen scale the form was built at: sizes are multiplied by ScaleM / ScaleD.
    int ScaleM() const { return scaleM_; }
    int ScaleD() const { return scaleD_; }
    int Scale(int designed) const;

    // Window messages, handed over by the form's window procedure.
    void OnShowWindow(bool shown);
    void OnClose();
    void OnTimer(std::uintptr_t id);
    void* OnCtlColorStatic(void* dc, void* control);
    bool OnEraseBackground(void* dc);

  private:
    friend class TApplication;
    void ScaleToScreen();
    void CenterOnScreen();

    const TFormDescription& description_;
    TApplication* application_ = nullptr; // set while this is an application's main form
    int scaleM_ = 1, scaleD_ = 1;
    TFontHandle font_;
    // Owned components, as many as the description lists.
    std::unique_ptr<std::unique_ptr<TLabel>[]> labels_;
    std::unique_ptr<std::unique_ptr<TTimer>[]> timers_;
    TWindowHandle window_; // declared last: destroyed before the fonts its children use
};

class TApplication : public TComponent {
  public:
    TApplication();
    ~TApplication() override;

    void Initialize();

    // Builds a form of class T, sets reference to it and makes the first form built the
    // main form. The application owns the form.
    template <class T> void CreateForm(T** reference) {
        auto form = std::make_unique<T>();
        *reference = form.get();
        AdoptForm(std::move(form));
    }

    // Shows the main form and dispatches messages until Terminate; then destroys the forms.
    void Run();
    // Asks the message loop to end once the running handler has returned.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Full path of the running executable.
    AnsiString ExeName() const;
    // Lets tests run the program's logic as if the executable lived elsewhere; an empty
    // path restores the real one.
    void SetExeNameForTesting(const AnsiString& path) { exeNameForTesting_ = path; }

    // The application's own window: zero-sized, it owns the forms and carries the
    // taskbar entry.
    void* Handle() const { return window_.Get(); }
    // The taskbar entry's text.
    AnsiString Title() const;
    TForm* MainForm() const { return formCount_ != 0 ? forms_[0].get() : nullptr; }

    // Window messages, handed over by the application window's procedure.
    void OnClose();

  private:
    friend class TForm;
    void AdoptForm(std::unique_ptr<TForm> form);
    void CreateHandle();

    TWindowHandle window_;
    bool terminated_ = false;
    AnsiString exeNameForTesting_;
    static constexpr std::size_t kMaxForms = 4;
    std::unique_ptr<TForm> forms_[kMaxForms];
    std::size_t formCount_ = 0;
};

extern TApplication* Application;

// The platform's title for an executable: its file name cut at the first dot, every letter
// after the first in lower case ("C:\Produit\VERIF.EXE" gives "Verif").
AnsiString ApplicationTitleOf(const AnsiString& exeName);

// Lets tests build forms as if the screen had another number of dots per inch; 0 restores
// the screen's own.
void SetScreenPixelsPerInchForTesting(int pixelsPerInch);

// Blocks the GUI thread: the windows neither repaint nor answer meanwhile.
void SleepMilliseconds(unsigned milliseconds);

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
// Buttons of a dialog, combined as a set of flags.
enum TMsgDlgBtn : unsigned { mbOK = 1u << 0 };
using TMsgDlgButtons = unsigned;
enum TModalResult { mrNone = 0, mrOk = 1 };

// Shows a task-modal dialog centred on the screen, with the kind's icon and French caption
// ("Information", "Erreur", ...) and the given buttons; the program's other windows are
// disabled until the user closes it. Returns the button pressed.
int MessageDlg(const AnsiString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);

// Tests put a recording double in the dialog's place; nullptr restores the real dialog.
using MessageDlgHandler = int (*)(const AnsiString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                  int helpContext);
MessageDlgHandler SetMessageDlgHandler(MessageDlgHandler handler);
