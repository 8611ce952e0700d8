#pragma once

// Timers of the one GUI thread, as a form's description lists them.

#include "platform/Components.h"

#include <cstdint>

class TForm;
struct HWND__;

// An event handler: a member function of the form that owns the component.
using TNotifyEvent = void (TForm::*)(TObject* sender);

struct TTimerDescription {
    const char* name;
    unsigned interval; // milliseconds
    bool enabled;
    TNotifyEvent onTimer;
};

// Calls its handler on the GUI thread every Interval milliseconds while enabled.
class TTimer : public TComponent {
  public:
    TTimer(TForm& owner, const TTimerDescription& description);
    ~TTimer() override;
    void SetEnabled(bool enabled);

  private:
    void Tick();
    void Arm();
    void Disarm();
    // The callback of the thread's timers.
    static void __stdcall OnThreadTimer(HWND__* window, unsigned message, std::uintptr_t id,
                                        unsigned long time);

    TForm& owner_;
    unsigned interval_;
    bool enabled_ = false;
    TNotifyEvent onTimer_;
    std::uintptr_t threadTimer_ = 0;    // Windows' identifier, while armed
    TTimer* nextThreadTimer_ = nullptr; // the next armed timer
};
