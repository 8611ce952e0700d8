// Stands in for the product's launcher: notes the moment it was started in
// "lanceur.started" beside itself, then exits. The counter is the system's performance
// counter, which every process reads from the same clock.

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
    char line[32] = {};
    const int size = std::snprintf(line, sizeof(line), "%lld\r\n", now.QuadPart);
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, line, static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
    return wrote ? 0 : 1;
}
