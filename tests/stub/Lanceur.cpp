// A stand-in for the product's launcher: it opens no window and only appends one line to
// "lanceur-ran.txt" beside itself, saying which build it is, when its process was created,
// its working folder, its own path and its command line, tab-separated, in that order.
// Times are the system clock in 100 ns units, the clock of GetSystemTimeAsFileTime.

#include <windows.h>

#include <cstdio>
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

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);

    char time[32] = {};
    std::snprintf(time, sizeof time, "%llu", CreationTime());
    const std::string record = std::string(LANCEUR_BUILD) + "\t" + time + "\t" + folder + "\t" +
                               self + "\t" + GetCommandLineA() + "\r\n";

    std::string recordPath = self;
    recordPath.erase(recordPath.find_last_of('\\') + 1);
    recordPath += "lanceur-ran.txt";
    HANDLE file = CreateFileA(recordPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    return wrote ? 0 : 1;
}
