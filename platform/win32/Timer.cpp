// Timers of the GUI thread, each calling its form's handler.

#include "platform/Timer.h"

#include "platform/Forms.h"

#include <windows.h>

namespace {

// The armed timers, by which a tick finds its timer.
TTimer* g_threadTimers = nullptr;

} // namespace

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

// A timer of the thread rather than of the form's window: it ticks whether or not the
// window could be made, in whichever loop of the thread dispatches its message. Its
// identifier is of Windows' choosing, by which its callback finds it.
void TTimer::Arm() {
    threadTimer_ = interval_ != 0 && onTimer_ != nullptr
                       ? SetTimer(nullptr, 0, interval_, &TTimer::OnThreadTimer)
                       : 0;
    // Where there is no tick to be had, the timer says so rather than never tick.
    enabled_ = threadTimer_ != 0;
    if (enabled_) {
        nextThreadTimer_ = g_threadTimers;
        g_threadTimers = this;
    }
}

void TTimer::Disarm() {
    if (threadTimer_ == 0) {
        return;
    }
    KillTimer(nullptr, threadTimer_);
    threadTimer_ = 0;
    for (TTimer** link = &g_threadTimers; *link != nullptr; link = &(*link)->nextThreadTimer_) {
        if (*link == this) {
            *link = nextThreadTimer_;
            break;
        }
    }
    nextThreadTimer_ = nullptr;
}

void CALLBACK TTimer::OnThreadTimer(HWND /*window*/, UINT /*message*/, UINT_PTR id,
                                    DWORD /*time*/) {
    for (TTimer* timer = g_threadTimers; timer != nullptr; timer = timer->nextThreadTimer_) {
        if (timer->threadTimer_ == id) {
            timer->Tick();
            return;
        }
    }
}
