// Times Verif.exe's own update installer in-process: the same code, built the same way,
// run from a product folder with a pending update. The figure is the installation alone:
// the clock runs around InstallPriorityUpdate, and no dialog is shown.

#include "update/PriorityUpdate.h"

#include <windows.h>

#include <cstdio>

int main() {
    char exe[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        std::printf("install=- error=no-exe-path\n");
        return 1;
    }
    Utf8String folder(exe, length);
    folder = folder.substr(0, folder.find_last_of('\\') + 1);

    LARGE_INTEGER frequency = {}, start = {}, end = {};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    const UpdateResult result = InstallPriorityUpdate(folder);
    QueryPerformanceCounter(&end);
    if (result.status != UpdateStatus::kInstalled) {
        std::printf("install=- error=not-installed\n");
        return 1;
    }
    std::printf("install=%.2f\n", static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 /
                                      static_cast<double>(frequency.QuadPart));
    return 0;
}
