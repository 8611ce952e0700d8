#pragma once

// Whether a window answers, as Windows judges it before it calls a window "Not responding",
// for the end-to-end tests and the benchmark's driver alike: a thread of its own asks it
// every 50 ms (WM_NULL through SendMessageTimeout, SMTO_ABORTIFHUNG, 100 ms) and notes when
// it answered, by the clock it is given; and the longest silence those answers leave.

#include <atomic>
#include <thread>
#include <vector>

struct HWND__;
typedef HWND__* HWND;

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

// A time in which the window was not asked to answer, as while a dialog showed: [from, to).
struct QuietSpan {
    long long from, to;
};

// The longest time from `from` to `until` in which the window did not answer, leaving out
// the quiet spans (in order); answers at or after until do not count. In the clock's units.
long long LongestSilence(long long from, const std::vector<long long>& answers, long long until,
                         const std::vector<QuietSpan>& quiet);
