#pragma once

// The application object: its own window, which owns the forms and carries the taskbar
// entry, and the message loop of the one GUI thread.

#include "platform/AnsiString.h"
#include "platform/Components.h"

#include <cstddef>
#include <memory>

// As windows.h declares it, so that this header does without it.
struct HWND__;
typedef HWND__* HWND;

class TForm;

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
        TForm* created = form.get();
        const HWND window = form->Handle();
        Adopt(std::move(form), created, window);
    }

    // Shows the main form and dispatches messages until Terminate; then destroys the forms,
    // the last built first.
    void Run();
    // Asks the message loop to end once the running handler has returned.
    void Terminate();

    // Full path of the running executable, in UTF-8; empty when it cannot be known.
    AnsiString ExeName() const;

    // The application's own window: zero-sized, it owns the forms and carries the taskbar
    // entry. Null before Initialize.
    HWND Handle() const;
    TForm* MainForm() const { return mainForm_; }

    // Window messages, handed over by the application window's procedure.
    void OnClose();

  private:
    // The form's window comes with it, so that the main form is shown and closed through
    // its window, without this object knowing forms any further.
    void Adopt(std::unique_ptr<TComponent> component, TForm* form, HWND window);

    // What the application owns, in the order it was adopted.
    std::unique_ptr<std::unique_ptr<TComponent>[]> owned_;
    std::size_t ownedCount_ = 0;
    TForm* mainForm_ = nullptr;
    HWND mainWindow_ = nullptr;
};

extern TApplication* Application;

// The platform's title for an executable: its file name cut at the first dot, every letter
// after the first in lower case, in any script ("C:\Produit\VERIF.EXE" gives "Verif").
AnsiString ApplicationTitleOf(const AnsiString& exeName);

// Blocks the GUI thread: the windows neither repaint nor answer meanwhile.
void SleepMilliseconds(unsigned milliseconds);
