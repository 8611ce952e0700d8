/*
 * A background thread collects the times at which a window answered, and a separate calculation
 * turns those times into the longest gap. The probe's own thread alone appends to the list, and
 * Stop joins it before copying the list out.
 */
#include "tests/support/AnswerProbe.h"

#include <windows.h>

#include <algorithm>

void AnswerProbe::Start(HWND window) {
    thread_ = std::thread([this, window] {
        while (!stop_) {
            DWORD_PTR answer = 0;
            if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 100, &answer)) {
                answers_.push_back(clock_());
            }
            Sleep(50);
        }
    });
}

std::vector<long long> AnswerProbe::Stop() {
    if (thread_.joinable()) {
        stop_ = true;
        thread_.join();
    }
    return answers_;
}

namespace {

// The longest part of [from, to) outside the quiet spans, which come in order.
long long OutsideQuiet(long long from, long long to, const std::vector<QuietSpan>& quiet) {
    // Each span cuts the gap, and what follows the last span is measured at the end. From 100 to
    // 450 with [150, 300) quiet, 50 and 150 remain, so the result is 150.
    long long longest = 0;
    for (const QuietSpan& span : quiet) {
        if (span.from >= to || span.to <= from) {
            continue;
        }
        if (span.from > from) {
            longest = std::max(longest, span.from - from);
        }
        from = std::max(from, span.to);
    }
    return to > from ? std::max(longest, to - from) : longest;
}

} // namespace

long long LongestSilence(long long from, const std::vector<long long>& answers, long long until,
                         const std::vector<QuietSpan>& quiet) {
    long long longest = 0;
    for (long long answer : answers) {
        if (answer >= until) {
            break;
        }
        if (answer > from) {
            longest = std::max(longest, OutsideQuiet(from, answer, quiet));
            from = answer;
        }
    }
    // The stretch after the last counted answer is a silence too.
    return std::max(longest, OutsideQuiet(from, until, quiet));
}
