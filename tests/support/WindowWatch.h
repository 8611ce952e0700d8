#pragma once

// Watching another process's windows as a person in front of them would, for the end-to-end
// tests' driver and the benchmark's alike: its top-level windows, which of them are message
// boxes and which is shown, OK pressed on a box; and whether a window answers, as Windows
// judges it before it calls a window "Not responding": a thread of its own asks it every
// 50 ms (WM_NULL through SendMessageTimeout, SMTO_ABORTIFHUNG, 100 ms) and notes when it
// answered, by the clock it is given; and the longest silence those answers leave.

#include <atomic>
#include <thread>
#include <vector>

struct HWND__;
typedef HWND__* HWND;

// The top-level windows of the process, in the window manager's order.
std::vector<HWND> TopLevelWindowsOf(unsigned long processId);
// A message box, or any dialog of the system's dialog class.
bool IsDialog(HWND window);
// Visible and of some size: the zero-sized application window that owns a program's forms
// is not.
bool IsShown(HWND window);
// Presses the dialog's OK button as a click would.
void PressOk(HWND dialog);

class AnswerProbe {
  public:
    using Clock = long long (*)();
    explicit AnswerProbe(Clock clock) : clock_(clock) {}
    ~AnswerProbe() { Stop(); }
    AnswerProbe(const AnswerProbe&) = delete;
    AnswerProbe& operator=(const AnswerProbe&) = delete;

    void Start(HWND window);
    // The times the window answered, in order; the asking stops.
    std::vector<long long> Stop();

  private:
    Clock clock_;
    std::atomic<bool> stop_{false};
    std::vector<long long> answers_;
    std::thread thread_;
};

// A time in which the window is not expected to answer, as while a dialog shows: [from, to).
struct QuietSpan {
    long long from, to;
};

// The longest time from `from` to `until` in which the window did not answer, leaving out
// the quiet spans (in order); answers at or after until do not count. In the clock's units.
long long LongestSilence(long long from, const std::vector<long long>& answers, long long until,
                         const std::vector<QuietSpan>& quiet);
