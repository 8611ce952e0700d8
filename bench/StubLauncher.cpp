// Stands in for the product's launcher: notes in "lanceur.started" beside itself when it
// was started, then exits. One line: the performance counter as its code began, which
// every process reads from the same clock, and the system time at which the process was
// created, as the system recorded it.

#include <windows.h>

#include <cstdio>
#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    LARGE_INTEGER now = {};
    QueryPerformanceCounter(&now);

    char path[MAX_PATH + 16] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return 1;
    }
    char* slash = std::strrchr(path, '\\');
    if (slash == nullptr) {
        return 1;
    }
    std::strcpy(slash + 1, "lanceur.started");

    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    ULARGE_INTEGER createdAt = {};
    createdAt.LowPart = created.dwLowDateTime;
    createdAt.HighPart = created.dwHighDateTime;
    char line[64] = {};
    const int size =
        std::snprintf(line, sizeof(line), "%lld %llu\r\n", now.QuadPart, createdAt.QuadPart);
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, line, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
    return wrote ? 0 : 1;
}
