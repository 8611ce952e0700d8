#pragma once

// The application object: its own window, which owns the forms and carries the taskbar
// entry, and the message loop of the one GUI thread. It owns the rule that closing the main
// form ends the run.

#include "platform/Components.h"
#include "platform/Utf8String.h"

#include <cstddef>
#include <memory>

class TForm;
class TApplicationWindow; // the application's own window, kept by the platform

class TApplication {
  public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Creates the application's window: forms built afterwards are owned by it.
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

    // Runs work on a thread of its own while this thread goes on dispatching messages, so
    // that the windows answer and repaint; returns once the work is done. The work makes no
    // window or dialog call: what it has to tell, this thread shows afterwards. Meanwhile a
    // close of the main form is refused.
    template <class Work> void RunInBackground(Work& work) {
        RunInBackground([](void* context) { (*static_cast<Work*>(context))(); }, &work);
    }
    void RunInBackground(void (*work)(void* context), void* context);

    // Full path of the running executable, in UTF-8; empty when it cannot be known.
    Utf8String ExeName() const;

    TForm* MainForm() const { return mainForm_; }
    // Null before Initialize.
    TApplicationWindow* Window() const { return window_.get(); }

    // The user closed the taskbar entry: the main form is closed as by its own button.
    void OnClose();

  private:
    void Adopt(std::unique_ptr<TComponent> component, TForm& form);
    // The main form's close: the end of the run, unless work is under way.
    static void OnMainFormCloseRequest(void* application, TForm& form);

    std::unique_ptr<TApplicationWindow> window_;
    // What the application owns, in the order it was adopted.
    std::unique_ptr<std::unique_ptr<TComponent>[]> owned_;
    std::size_t ownedCount_ = 0;
    TForm* mainForm_ = nullptr;
    bool working_ = false;
};

extern TApplication* const Application;

// The platform's title for an executable: its file name cut at the first dot, every letter
// after the first in lower case, in any script ("C:\Produit\VERIF.EXE" gives "Verif").
Utf8String ApplicationTitleOf(const Utf8String& exeName);

// Blocks the GUI thread: the windows neither repaint nor answer meanwhile.
void SleepMilliseconds(unsigned milliseconds);
