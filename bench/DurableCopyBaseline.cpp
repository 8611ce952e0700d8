// The careful way to install the update that Verif.exe installs, and the least such an
// installer can cost: each downloaded file copied to a temporary file beside its target,
// flushed to disk, renamed over the target in one step that is itself written through, then
// the download deleted, in the program's order; an image that was not downloaded is
// skipped, as the program skips it. Run from the product folder; prints the time the moves
// took.

#include "tests/support/UpdateImages.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring Wide(const char* utf8) {
    wchar_t wide[MAX_PATH] = {};
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, MAX_PATH);
    return wide;
}

bool InstallDurably(const std::wstring& source, const std::wstring& target) {
    const std::wstring temporary = target + L".bench-tmp";
    if (!CopyFileW(source.c_str(), temporary.c_str(), FALSE)) {
        return false;
    }
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool flushed = file != INVALID_HANDLE_VALUE && FlushFileBuffers(file);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    if (!flushed || !MoveFileExW(temporary.c_str(), target.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return DeleteFileW(source.c_str()) != FALSE;
}

} // namespace

int main() {
    LARGE_INTEGER frequency = {}, start = {}, end = {};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    bool installed = InstallDurably(L"Download\\lanceur.exe", L"lanceur.exe");
    for (const UpdateImage& image : kImages) {
        const std::wstring download = L"Download\\" + Wide(image.file);
        if (GetFileAttributesW(download.c_str()) != INVALID_FILE_ATTRIBUTES) {
            installed =
                InstallDurably(download, Wide(image.folder) + Wide(image.file)) && installed;
        }
    }
    QueryPerformanceCounter(&end);
    if (!installed) {
        std::printf("install=- error=copy\n");
        return 1;
    }
    std::printf("install=%.2f\n", static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 /
                                      static_cast<double>(frequency.QuadPart));
    return 0;
}
