#pragma once

// The application object, forms built from a stored description, their labels and
// timers, and message dialogs. Everything runs on the one GUI thread.

#include <cstddef>
#include <memory>

#include "platform/AnsiString.h"

class TObject {
  public:
    virtual ~TObject() = default;
};

class TForm;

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

// A static text on its form, sized and placed at the screen's scale.
class TLabel : public TComponent {
  public:
    TLabel(TForm& owner, const TLabelDescription& description);
    ~TLabel() override;
    AnsiString Caption() const;
    void* Handle() const { return handle_; }

  private:
    void* handle_ = nullptr; // HWND, destroyed with its form
    void* font_ = nullptr;   // HFONT, own font when not the form's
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
    void* Handle() const { return handle_; }
    void* FontHandle() const { return font_; }
    // The screen scale the form was built at: sizes are multiplied by ScaleM / ScaleD.
    int ScaleM() const { return scaleM_; }
    int ScaleD() const { return scaleD_; }
    int Scale(int designed) const;

  private:
    friend class TApplication;
    const TFormDescription& description_;
    void* handle_ = nullptr; // HWND
    void* font_ = nullptr;   // HFONT
    int scaleM_ = 1, scaleD_ = 1;
    // Owned components, as many as the description lists.
    std::unique_ptr<std::unique_ptr<TLabel>[]> labels_;
    std::unique_ptr<std::unique_ptr<TTimer>[]> timers_;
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
    void* Handle() const { return handle_; }
    AnsiString Title() const;

  private:
    void AdoptForm(std::unique_ptr<TForm> form);

    void* handle_ = nullptr; // HWND
    bool terminated_ = false;
    AnsiString exeNameForTesting_;
    static constexpr std::size_t kMaxForms = 4;
    std::unique_ptr<TForm> forms_[kMaxForms];
    std::size_t formCount_ = 0;
};

extern TApplication* Application;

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
