// The plain way to install the update that Verif.exe installs: CopyFileA of each
// downloaded file over its target, then DeleteFileA of the download, in the program's
// order. Run from the product folder; prints the time the five moves took.

#include "tests/support/UpdateImages.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

bool Move(const std::string& source, const std::string& target) {
    if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) {
        return false;
    }
    DeleteFileA(source.c_str());
    return true;
}

} // namespace

int main() {
    LARGE_INTEGER frequency = {}, start = {}, end = {};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    bool copied = Move("Download\\lanceur.exe", "lanceur.exe");
    for (const UpdateImage& image : kImages) {
        copied =
            Move(std::string("Download\\") + image.file, std::string(image.folder) + image.file) &&
            copied;
    }
    QueryPerformanceCounter(&end);
    if (!copied) {
        std::printf("install=- error=copy\n");
        return 1;
    }
    std::printf("install=%.2f\n", static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 /
                                      static_cast<double>(frequency.QuadPart));
    return 0;
}
