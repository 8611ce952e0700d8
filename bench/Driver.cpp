// Starts one program from its own folder and watches it until it exits, as a person
// waiting in front of it would see it. Prints one line of key=value pairs:
//   visible  the first visible window of the process that has an area (the zero-sized
//            application window does not count), ms after just before CreateProcess
//   box      the first message box of the process; OK is pressed as soon as it shows
//   launch   the creation of the stub launcher's process beside the program, as the system
//            recorded it (the stub, tests/stub's, notes it in lanceur-ran.txt)
//   entry    the moment the stub launcher's own code began
//   exit     the process's end
//   code     its exit code
//   silence  the longest time the window went without answering WM_NULL, from its showing
//            to the launcher's start, leaving out the time the message box showed; the
//            window is asked every 50 ms (SendMessageTimeout, SMTO_ABORTIFHUNG, 100 ms), as
//            Windows asks before it calls a window "Not responding"
//   peak_ws, peak_private   the largest working set and private bytes seen, in bytes
// A missing event prints "-". The watch is polled every millisecond.
//
// usage: benchdriver program.exe [arguments]
//        benchdriver --hold   waits until killed: keeps Wine's server and desktop up
//                             between runs, so that no run pays for their start

#include "platform/win32/UniqueHandle.h"
#include "tests/support/WindowWatch.h"

#include <windows.h>

#include <mmsystem.h>
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const double kDeadlineMs = 60000;
const double kClickRetryMs = 200;

LARGE_INTEGER g_frequency = {};
LONGLONG g_start = 0;
ULONGLONG g_startTime = 0; // the system time at g_start, in 100 ns units

LONGLONG Now() {
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double Ms(LONGLONG counter) {
    return static_cast<double>(counter - g_start) * 1000.0 /
           static_cast<double>(g_frequency.QuadPart);
}

// The first shown window of the process and its first message box.
struct Windows {
    DWORD processId = 0;
    HWND window = nullptr;
    HWND box = nullptr;
};

void LookAtWindows(Windows& seen) {
    for (HWND window : TopLevelWindowsOf(seen.processId)) {
        if (!IsShown(window)) {
            continue;
        }
        if (IsDialog(window)) {
            seen.box = seen.box != nullptr ? seen.box : window;
        } else {
            seen.window = seen.window != nullptr ? seen.window : window;
        }
    }
}

struct Memory {
    SIZE_T workingSet = 0;
    SIZE_T privateBytes = 0;
};

void SampleMemory(HANDLE process, Memory& peak) {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof(counters);
    if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof(counters))) {
        return;
    }
    const SIZE_T workingSet = counters.PeakWorkingSetSize > counters.WorkingSetSize
                                  ? counters.PeakWorkingSetSize
                                  : counters.WorkingSetSize;
    const SIZE_T privateBytes = counters.PeakPagefileUsage > counters.PrivateUsage
                                    ? counters.PeakPagefileUsage
                                    : counters.PrivateUsage;
    if (workingSet > peak.workingSet) {
        peak.workingSet = workingSet;
    }
    if (privateBytes > peak.privateBytes) {
        peak.privateBytes = privateBytes;
    }
}

ULONGLONG SystemTime() {
    FILETIME now = {};
    GetSystemTimePreciseAsFileTime(&now);
    ULARGE_INTEGER time = {};
    time.LowPart = now.dwLowDateTime;
    time.HighPart = now.dwHighDateTime;
    return time.QuadPart;
}

struct Launch {
    LONGLONG entry = 0;    // performance counter
    ULONGLONG created = 0; // system time
};

// The first start the stub launcher noted; all zero when it has not run (yet). Its line
// begins with the stub's build, its process's creation and the counter at its entry.
Launch ReadLaunch(const char* path) {
    Launch launch;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return launch;
    }
    unsigned long long created = 0;
    long long entry = 0;
    if (std::fscanf(file, "%*[^\t]\t%llu\t%lld", &created, &entry) == 2) {
        launch.entry = entry;
        launch.created = created;
    }
    std::fclose(file);
    return launch;
}

void PrintTime(const char* key, LONGLONG counter) {
    if (counter == 0) {
        std::printf(" %s=-", key);
    } else {
        std::printf(" %s=%.2f", key, Ms(counter));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: benchdriver program.exe [arguments] | --hold\n");
        return 2;
    }
    if (std::strcmp(argv[1], "--hold") == 0) {
        Sleep(INFINITE);
        return 0;
    }
    char program[MAX_PATH] = {};
    char* fileName = nullptr;
    if (GetFullPathNameA(argv[1], MAX_PATH, program, &fileName) == 0 || fileName == nullptr) {
        std::fprintf(stderr, "benchdriver: bad path %s\n", argv[1]);
        return 2;
    }
    char folder[MAX_PATH] = {};
    std::memcpy(folder, program, static_cast<size_t>(fileName - program));
    char launchFile[MAX_PATH + 16] = {};
    std::snprintf(launchFile, sizeof(launchFile), "%slanceur-ran.txt", folder);
    DeleteFileA(launchFile);

    // Static: a frame holds three quarters of a page at most, and main's has its paths.
    static char commandLine[2048] = {};
    std::snprintf(commandLine, sizeof(commandLine), "\"%s\"", program);
    for (int i = 2; i < argc; ++i) {
        std::strncat(commandLine, " ", sizeof(commandLine) - std::strlen(commandLine) - 1);
        std::strncat(commandLine, argv[i], sizeof(commandLine) - std::strlen(commandLine) - 1);
    }

    timeBeginPeriod(1);
    QueryPerformanceFrequency(&g_frequency);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION started = {};
    g_start = Now();
    g_startTime = SystemTime();
    if (!CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, folder, &startup,
                        &started)) {
        std::fprintf(stderr, "benchdriver: cannot start %s (error %lu)\n", program, GetLastError());
        return 2;
    }
    const UniqueKernelHandle process(started.hProcess);
    const UniqueKernelHandle thread(started.hThread);

    LONGLONG visibleAt = 0, boxAt = 0, boxGoneAt = 0, exitAt = 0, clickedAt = 0;
    AnswerProbe probe(Now);
    Memory peak;
    Windows seen;
    seen.processId = started.dwProcessId;
    for (;;) {
        const DWORD waited = WaitForSingleObject(process.get(), 1);
        const LONGLONG now = Now();
        if (waited != WAIT_TIMEOUT) {
            exitAt = now;
            break;
        }
        if (Ms(now) > kDeadlineMs) {
            TerminateProcess(process.get(), 255);
            WaitForSingleObject(process.get(), INFINITE);
            std::fprintf(stderr, "benchdriver: %s did not end in time\n", program);
            break;
        }
        SampleMemory(process.get(), peak);
        if (seen.window == nullptr || seen.box == nullptr) {
            LookAtWindows(seen);
        }
        if (visibleAt == 0 && seen.window != nullptr) {
            visibleAt = now;
            probe.Start(seen.window);
        }
        if (boxAt != 0 && boxGoneAt == 0 && !IsWindow(seen.box)) {
            boxGoneAt = now;
        }
        if (seen.box != nullptr) {
            if (boxAt == 0) {
                boxAt = now;
            }
            // A box that is still there a while after its click gets another one.
            if (clickedAt == 0 || (Ms(now) - Ms(clickedAt) > kClickRetryMs && IsWindow(seen.box) &&
                                   IsWindowVisible(seen.box))) {
                PressOk(seen.box);
                clickedAt = now;
            }
        }
    }
    SampleMemory(process.get(), peak);
    const std::vector<long long> answers = probe.Stop();
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);

    // The launcher may still be on its way up when a program ends right after starting it.
    Launch launch = ReadLaunch(launchFile);
    for (int i = 0; launch.entry == 0 && i < 200; ++i) {
        Sleep(10);
        launch = ReadLaunch(launchFile);
    }
    timeEndPeriod(1);

    std::printf("run");
    PrintTime("visible", visibleAt);
    PrintTime("box", boxAt);
    if (launch.created == 0) {
        std::printf(" launch=-");
    } else {
        std::printf(" launch=%.2f",
                    (static_cast<double>(launch.created) - static_cast<double>(g_startTime)) /
                        10000.0);
    }
    PrintTime("entry", launch.entry);
    PrintTime("exit", exitAt);
    if (visibleAt == 0 || launch.created == 0) {
        std::printf(" silence=-");
    } else {
        // The launcher's creation, a system time, on the performance counter's clock.
        const LONGLONG launched =
            g_start + static_cast<LONGLONG>(
                          (static_cast<double>(launch.created) - static_cast<double>(g_startTime)) /
                          1e7 * static_cast<double>(g_frequency.QuadPart));
        const LONGLONG boxFrom = boxAt != 0 ? boxAt : launched;
        const LONGLONG boxTo = boxGoneAt != 0 ? boxGoneAt : boxFrom;
        const long long longest = LongestSilence(visibleAt, answers, launched, {{boxFrom, boxTo}});
        std::printf(" silence=%.2f", Ms(g_start + longest));
    }
    std::printf(" code=%lu peak_ws=%lu peak_private=%lu\n", code,
                static_cast<unsigned long>(peak.workingSet),
                static_cast<unsigned long>(peak.privateBytes));
    return 0;
}
