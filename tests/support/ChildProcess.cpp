/*
 * Starts a program, waits for it and ends it, through one process handle that the object owns from
 * a successful start until its destructor. A path short enough for CreateProcessW is started
 * directly. A longer one goes through Wine's loader, after which the process list is polled until
 * the program itself turns up. Wait and Terminate work alike on a handle from either route, and
 * both return false before a start.
 */
#include "tests/support/ChildProcess.h"

#include "tests/support/Paths.h"

#include <windows.h>

#include <tlhelp32.h>

namespace {

constexpr DWORD kPollMilliseconds = 10;

} // namespace

ChildProcess::~ChildProcess() {
    if (process_ != nullptr) {
        // A wait of zero only asks whether the process has ended already.
        if (!Wait(0)) {
            Terminate(1);
        }
        CloseHandle(process_);
    }
}

bool ChildProcess::Start(const std::string& exe, const std::string& arguments,
                         const std::string& workingFolder) {
    const std::wstring path = Wide(exe);
    const std::wstring folder = Wide(workingFolder);
    // Not const, because CreateProcessW may write into the command line it is given.
    std::wstring commandLine = L"\"" + path + L"\"";
    if (!arguments.empty()) {
        commandLine += L" " + Wide(arguments);
    }
    if (path.size() >= MAX_PATH) {
        return StartThroughWineLoader(exe, commandLine, folder);
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
        return false;
    }
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = info.dwProcessId;
    return true;
}

bool ChildProcess::Wait(unsigned long milliseconds, unsigned long* exitCode) const {
    if (process_ == nullptr || WaitForSingleObject(process_, milliseconds) != WAIT_OBJECT_0) {
        return false;
    }
    // The caller's exitCode stays as it was when the wait fails or the code cannot be read.
    DWORD code = 0;
    if (exitCode != nullptr && GetExitCodeProcess(process_, &code)) {
        *exitCode = code;
    }
    return true;
}

bool ChildProcess::Terminate(unsigned exitCode) {
    const bool terminated = process_ != nullptr && TerminateProcess(process_, exitCode);
    // TerminateProcess only requests the end, so this gives the process up to five seconds to be
    // gone. The result still tells of the request alone.
    Wait(5000);
    return terminated;
}

bool ChildProcess::StartThroughWineLoader(const std::string& exe, const std::wstring& commandLine,
                                          const std::wstring& folder) {
    wchar_t loader[MAX_PATH] = {};
    // Zero means the variable is unset or empty; a value too long for the buffer gives the size
    // needed, which is at least MAX_PATH.
    const DWORD length = GetEnvironmentVariableW(L"WINELOADER", loader, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || loader[0] != L'/') {
        return false;
    }
    const std::wstring loaderPath = Wide(FromBuildMachine(Utf8(loader, length)));
    // The loader is named separately, so this first word only fills its argv[0], and the program's
    // quoted path follows as its first argument.
    std::wstring loaderCommandLine = L"wine " + commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(loaderPath.c_str(), &loaderCommandLine[0], nullptr, nullptr, FALSE, 0,
                        nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
        return false;
    }
    // Both handles belong to the loader, not to the program that process_ must stand for.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    const std::wstring name = Wide(exe.substr(exe.find_last_of('\\') + 1));
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (process_ == nullptr && GetTickCount64() < deadline) {
        Sleep(kPollMilliseconds);
        FindProcess(name, exe);
    }
    return process_ != nullptr;
}

void ChildProcess::FindProcess(const std::wstring& name, const std::string& exe) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return;
    }
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && process_ == nullptr;
         more = Process32NextW(snapshot, &entry)) {
        // The bare file name, compared without regard to case, spares opening every process; the
        // full path then decides.
        if (CompareStringOrdinal(entry.szExeFile, -1, name.c_str(), -1, TRUE) != CSTR_EQUAL) {
            continue;
        }
        // The handle must serve for reading the path and exit code, for waiting and for
        // terminating.
        HANDLE process =
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE, FALSE,
                        entry.th32ProcessID);
        std::wstring image(32768, L'\0');
        DWORD size = static_cast<DWORD>(image.size());
        if (process != nullptr && QueryFullProcessImageNameW(process, 0, &image[0], &size) &&
            SamePath(Utf8(image.data(), size), exe)) {
            // The handle stays open and now belongs to the object, which also ends the loop.
            process_ = process;
            id_ = entry.th32ProcessID;
        } else if (process != nullptr) {
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
}
