#pragma once

// The application object: its own window, which owns the forms and carries the taskbar
// entry, and the message loop of the one GUI thread. It owns the rule that closing the main
// form ends the run.

#include "platform/Components.h"
#include "platform/Shell.h"
#include "platform/Utf8String.h"

#include <memory>
#include <type_traits>

class TForm;
class TApplicationWindow; // the application's own window, kept by the platform
class TWorkerThread;      // a thread that runs background works, kept by the platform

// True once Windows has said that the session ends. Work that has not yet begun what must
// not be cut short then does nothing, since Windows waits only a few seconds.
bool SessionEnds();

class TApplication {
  public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Declares the process aware of the screen's dots per inch, before any window exists,
    // so that Windows draws the forms at the size they scale themselves to instead of
    // stretching them; then creates the application's window: forms built afterwards are
    // owned by it.
    void Initialize();

    // Builds a form of class T, sets reference to it and makes the first form built the
    // main form. The application owns the form.
    template <class T> void CreateForm(T** reference) {
        auto form = std::make_unique<T>();
        *reference = form.get();
        TForm& created = *form;
        Adopt(std::move(form), created);
    }

    // Shows the main form and dispatches messages until Terminate; then destroys the forms,
    // the last built first.
    void Run();
    // Asks the message loop to end once the running handler has returned.
    void Terminate();

    // Runs work on another thread, named threadName for a debugger, while this thread goes
    // on dispatching messages so that the windows answer and repaint; returns only once the
    // work is done. The work makes no window or dialog call: what it has to tell, this
    // thread shows afterwards. Meanwhile the run is held as by a TWorkUnderWay, and a session
    // that ends waits for the work. A handler that runs meanwhile may call it again: each
    // call waits for its own work. The works of one hold share a thread, which waits between
    // them and ends with the hold; the work is done on this thread when none can be had.
    template <class Work> void RunInBackgroundAndWait(const wchar_t* threadName, Work&& work) {
        using WorkType = std::remove_reference_t<Work>;
        RunInBackgroundAndWait(
            threadName, [](void* context) { (*static_cast<WorkType*>(context))(); }, &work);
    }
    void RunInBackgroundAndWait(const wchar_t* threadName, void (*work)(void* context),
                                void* context);
    // What Windows shows beside the program while a session that ends waits for background
    // work: why it cannot end yet. None while null.
    void SetShutdownReason(const wchar_t* reason) { shutdownReason_ = reason; }

    // Full path of the running executable, in UTF-8; empty when it cannot be known.
    Utf8String ExeName() const;

    TForm* MainForm() const { return mainForm_; }
    // Null before Initialize.
    TApplicationWindow* Window() const { return window_.get(); }

    // The user closed the taskbar entry: the main form is closed as by its own button.
    void OnClose();
    // The session ends, and Windows may end the process once this returns: it returns when
    // the background work under way, if any, is done. From then on SessionEnds() is true.
    void OnSessionEnding();

  private:
    friend class TWorkUnderWay;
    struct Worker; // one background work under way, and the one it runs inside of

    void Hold();
    void Release();
    void Adopt(std::unique_ptr<TComponent> component, TForm& form);
    // The main form's close: the end of the run, unless work is under way.
    static void OnMainFormCloseRequest(void* application, TForm& form);

    std::unique_ptr<TApplicationWindow> window_;
    // What the application owns, the last adopted first.
    struct Owned {
        std::unique_ptr<TComponent> component;
        std::unique_ptr<Owned> next;
    };
    std::unique_ptr<Owned> owned_;
    TForm* mainForm_ = nullptr;
    Worker* worker_ = nullptr; // the innermost background work; null when none runs
    // The thread that ran the last work, kept for the next one while the run is held.
    std::unique_ptr<TWorkerThread> idleThread_;
    const wchar_t* shutdownReason_ = nullptr;
};

extern TApplication* const Application;

// While one lives, the run cannot be ended under the work it guards: the main form's close
// is refused, and a quit that comes meanwhile, from a handler of this thread or from another
// program, even in a dialog's loop, is held and posted again once the last one goes. The
// background works run meanwhile share one thread, which ends once the last one goes.
class TWorkUnderWay {
  public:
    explicit TWorkUnderWay(TApplication& application) : application_(application) {
        application_.Hold();
    }
    ~TWorkUnderWay() { application_.Release(); }
    TWorkUnderWay(const TWorkUnderWay&) = delete;
    TWorkUnderWay& operator=(const TWorkUnderWay&) = delete;

  private:
    TApplication& application_;
};

// The platform's title for an executable: its file name cut at the first dot, every letter
// after the first in lower case, in any script ("C:\Produit\VERIF.EXE" gives "Verif").
Utf8String ApplicationTitleOf(const Utf8String& exeName);

// Blocks the GUI thread: the windows neither repaint nor answer meanwhile.
void SleepMilliseconds(unsigned milliseconds);

// Waits milliseconds while this thread goes on dispatching messages, so that its windows
// answer and repaint; or less, once process ends, when one is given. Called while a
// TWorkUnderWay holds the run, so that a quit meanwhile waits for the run's loop.
struct Waited {
    bool ended;            // the process ended
    unsigned milliseconds; // how long the wait took
};
Waited WaitAnswering(unsigned milliseconds, const Process* process = nullptr);
