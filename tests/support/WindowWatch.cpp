/*
 * Finds a process's top-level windows, recognises dialogs and shown windows, and measures how long
 * a window goes without answering. The thread that Start makes fills answers_ without a lock, so
 * the list is read only once Stop has joined it. LongestSilence then takes such times in ascending
 * order and measures each gap through OutsideQuiet.
 */
#include "tests/support/WindowWatch.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

namespace {

struct WindowsOf {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
    WindowsOf* windows = reinterpret_cast<WindowsOf*>(param);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == windows->processId) {
        windows->found.push_back(window);
    }
    // FALSE would end the enumeration at this window.
    return TRUE;
}

} // namespace

std::vector<HWND> TopLevelWindowsOf(unsigned long processId) {
    WindowsOf windows = {processId, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows.found;
}

bool IsDialog(HWND window) {
    wchar_t name[16] = {};
    return GetClassNameW(window, name, 16) != 0 && std::wcscmp(name, L"#32770") == 0;
}

bool IsShown(HWND window) {
    RECT rect = {};
    return IsWindowVisible(window) && GetWindowRect(window, &rect) && rect.right > rect.left &&
           rect.bottom > rect.top;
}

void PressOk(HWND dialog) {
    // Posted, not sent, so the caller does not wait while the dialog handles the click.
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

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
    // A second call, as from the destructor after an explicit Stop, finds nothing to join and
    // changes nothing.
    if (thread_.joinable()) {
        stop_ = true;
        thread_.join();
    }
    return answers_;
}

namespace {

// The longest part of [from, to) outside the quiet spans, which come in order.
long long OutsideQuiet(long long from, long long to, const std::vector<QuietSpan>& quiet) {
    // From 0 to 100 with a quiet span of 20 to 50, the parts are 20 and 50 long, so the result is
    // 50.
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
    // A quiet span reaching past to leaves no last part to count.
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
    // The stretch after the last counted answer; with no answers, it is the whole time.
    return std::max(longest, OutsideQuiet(from, until, quiet));
}
