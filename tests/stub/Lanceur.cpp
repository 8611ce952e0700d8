// A stand-in for the product's launcher, for the tests and the benchmark: it opens no window
// and only appends one line to "lanceur-ran.txt" beside itself, saying which build it is,
// when its process was created, the performance counter as its own code began (which every
// process reads from the same clock), its working folder, its own path, the show command it
// was given and its command line, tab-separated, in that order, in UTF-8. The show command
// is STARTUPINFO's wShowWindow, or "-" when its starter gave none. Times are the system
// clock in 100 ns units, the clock of GetSystemTimeAsFileTime. Any folder, in any script and
// at any length, must work here, or the tests of such folders would blame the program for
// the stub's limits. Where "lanceur-stays.txt" lies beside it, it runs on for two seconds
// after its record, as a launcher that shows its window would.

#include <windows.h>

#include <string>

#ifndef LANCEUR_BUILD
#error "LANCEUR_BUILD names this build of the stub"
#endif

namespace {

unsigned long long CreationTime() {
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        GetSystemTimeAsFileTime(&created);
    }
    ULARGE_INTEGER time = {};
    time.LowPart = created.dwLowDateTime;
    time.HighPart = created.dwHighDateTime;
    return time.QuadPart;
}

std::string Utf8(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(length > 0 ? length : 0, '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0],
                            length, nullptr, nullptr);
    }
    return utf8;
}

std::wstring OwnPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring WorkingFolder() {
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), &folder[0]));
    return folder;
}

std::string ShowCommand() {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    if ((startup.dwFlags & STARTF_USESHOWWINDOW) == 0) {
        return "-";
    }
    return std::to_string(startup.wShowWindow);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    LARGE_INTEGER entry = {};
    QueryPerformanceCounter(&entry);
    const std::wstring self = OwnPath();
    const std::string record = std::string(LANCEUR_BUILD) + "\t" + std::to_string(CreationTime()) +
                               "\t" + std::to_string(entry.QuadPart) + "\t" +
                               Utf8(WorkingFolder()) + "\t" + Utf8(self) + "\t" + ShowCommand() +
                               "\t" + Utf8(GetCommandLineW()) + "\r\n";

    // The long form reaches a file beside an executable at any length of its path.
    std::wstring recordPath = self.substr(0, self.find_last_of(L'\\') + 1) + L"lanceur-ran.txt";
    if (recordPath.compare(0, 2, L"\\\\") != 0) {
        recordPath = L"\\\\?\\" + recordPath;
    }
    HANDLE file = CreateFileW(recordPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    const std::wstring stays = recordPath.substr(0, recordPath.size() - 7) + L"stays.txt";
    if (GetFileAttributesW(stays.c_str()) != INVALID_FILE_ATTRIBUTES) {
        Sleep(2000);
    }
    return wrote ? 0 : 1;
}
