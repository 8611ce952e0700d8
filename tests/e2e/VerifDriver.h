#pragma once

// Drives the real Verif.exe as a person would: starts it as a process, finds its windows
// through the window manager, reads them, presses OK on its dialogs or closes its window,
// and waits for it to end. Also reads what the stub launcher recorded. Texts and paths are
// UTF-8, as the program's are; paths may be of any length.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The system clock in 100 ns units (a FILETIME), the clock the stub launcher writes.
using SystemTime = unsigned long long;
constexpr SystemTime kMillisecond = 10000;
SystemTime Now();
// Milliseconds from one time to a later one; negative when it is earlier.
inline long long MillisecondsFrom(SystemTime from, SystemTime to) {
    return (static_cast<long long>(to) - static_cast<long long>(from)) /
           static_cast<long long>(kMillisecond);
}

struct LauncherRun {
    std::string build; // "old" or "new": which stub was started
    SystemTime started = 0;
    std::string workingFolder;
    std::string exePath;
    std::string showCommand; // STARTUPINFO's wShowWindow, or "-" when none was given
    std::string commandLine;
};

// The stub's records in folder (ending with '\'), one per start, oldest first.
std::vector<LauncherRun> ReadLauncherRuns(const std::string& folder);
// Reads the same once at least count starts are recorded, or after 15 s. On a busy machine a
// launcher that the shell started just before the program ended may not have written its
// record yet.
std::vector<LauncherRun> WaitForLauncherRuns(const std::string& folder, std::size_t count);

// What follows the program's own path on a command line, spaces trimmed.
std::string ArgumentsOf(const std::string& commandLine, const std::string& exePath);

struct Box {
    int left = 0, top = 0, width = 0, height = 0;
};

// The waiting window, read once it is on screen with its label.
struct FormSeen {
    bool found = false;
    SystemTime seen = 0;
    std::string caption;
    Box window; // screen coordinates
    Box client; // size only
    Box screen; // the screen it was centred on
    bool toolWindow = false, closeBox = false, minimizeBox = false, maximizeBox = false;
    bool sizable = false;
    std::string labelClass, labelText;
    Box label; // in the form's client coordinates
    // The window that owns the form and carries the taskbar entry.
    bool hasOwner = false, ownerVisible = false;
    std::string ownerTitle;
    Box owner;
};

struct DialogSeen {
    SystemTime seen = 0;
    std::string caption, text;
    Box window; // screen coordinates
    // The text control's client area, and what its text needs there in the control's font,
    // wrapped at that width.
    Box textArea, textNeeds;
    bool formEnabled = true; // the waiting window, while the dialog shows
    bool okFound = false;
    SystemTime okPressed = 0;
    bool shownUntilOk = false; // still on screen when OK was pressed
};

enum class Act {
    PressOk,         // wait for the work, pressing OK on every dialog
    CloseBeforeTick, // close the waiting window with its close button as soon as it shows
    Watch,           // only look: a person at the screen presses OK (deadline 10 minutes)
};

// What another program, or Windows, does to the run at a moment of the test's choosing.
enum class Interruption {
    Quit, // WM_QUIT posted to the thread of the waiting window
    // The session ends, as at a logoff: WM_QUERYENDSESSION, then WM_ENDSESSION sent to each
    // of the program's top-level windows, then the process ended as soon as the last one
    // returns, as Windows may end it.
    SessionEnd,
};

// Called while the window or the dialog shows: once the form is read, and for each
// dialog before OK is pressed.
struct RunHooks {
    std::function<void(const FormSeen&)> onForm;
    std::function<void(const DialogSeen&)> onDialog;
    // How long a person reads each dialog before pressing OK.
    unsigned readMilliseconds = 0;
    // When set (a full path): once a file is made there, the driver interrupts the run as
    // interruption says, before it looks at anything else, and once the waiting window is
    // read. It watches the file's folder from before the start, and Windows keeps what it
    // saw for the driver's next look: a file that stands for a moment between two polls is
    // not missed.
    std::string interruptWhenMade;
    Interruption interruption = Interruption::Quit;
    // When not 0: that many ms after the waiting window is read, the driver covers it with
    // a window of its own for 300 ms, then uncovers it and watches its label come back.
    unsigned coverAfterMilliseconds = 0;
};

// The waiting window covered and uncovered as a person's other window would do it.
struct UncoverSeen {
    bool labelSeenBefore = false; // its text was on the screen before the cover came
    bool labelHidden = false;     // and was gone from it under the cover
    SystemTime uncovered = 0;
    long long repaintMilliseconds = -1; // uncovered to the label's text shown again; -1: never
};

struct RunResult {
    bool started = false;
    bool exited = false; // by itself, before the deadline
    unsigned long exitCode = 0;
    SystemTime created = 0, ended = 0;
    SystemTime closePosted = 0;
    FormSeen form;
    std::vector<DialogSeen> dialogs;
    // From the waiting window's reading on, the driver sends it WM_NULL every 50 ms
    // (SendMessageTimeout, SMTO_ABORTIFHUNG, 100 ms): the moments it answered.
    std::vector<long long> answers;
    UncoverSeen uncover;
    SystemTime interrupted = 0; // when the interruption began; 0: never
    // At a session's end: every window agreed to it, and when the last WM_ENDSESSION
    // returned, just before the process was ended.
    bool sessionAgreed = false;
    SystemTime sessionEnded = 0;
};

// The longest time, in ms, that the waiting window went without answering between its
// reading and until, leaving out the time dialogs showed (from each one's reading to its
// OK). -1 when the window was never read.
long long LongestSilence(const RunResult& run, SystemTime until);

// Runs exe (a Windows path, of any length: see ChildProcess) with workingFolder as its
// current folder and no arguments. A process still running at the deadline (20 s) is
// terminated.
RunResult RunVerif(const std::string& exe, const std::string& workingFolder, Act act,
                   const RunHooks& hooks = {});

// The screen's dots per inch and the text height of the waiting window's font scaled to
// them, measured as the program does.
int ScreenDpi();
int FormTextHeightAt(int dpi);

// The size of text drawn on the screen in the font face at height (GDI's), charset.
Box TextExtent(const char* face, int height, int charset, const std::string& text);
