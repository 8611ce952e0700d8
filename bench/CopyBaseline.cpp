// The plain way to install the update that Verif.exe installs: CopyFileA of each
// downloaded file over its target, then DeleteFileA of the download, in the program's
// order. Run from the product folder; prints the time the five moves took.

#include <windows.h>

#include <cstdio>

namespace {

struct Move {
    const char* source;
    const char* target;
};

const Move kMoves[] = {
    {"Download\\lanceur.exe", "lanceur.exe"},
    {"Download\\vantorelle_optionsavancees.jpg",
     "htdocs\\_tableaudebord\\images\\vantorelle_optionsavancees.jpg"},
    {"Download\\vantorelle_fond1.jpg", "htdocs\\_tableaudebord\\images\\vantorelle_fond1.jpg"},
    {"Download\\vantorelle_fond2.jpg", "htdocs\\_tableaudebord\\images\\vantorelle_fond2.jpg"},
    {"Download\\image_reduire.bmp", "htdocs\\_Vantorelle\\cube\\images\\commun\\image_reduire.bmp"},
};

} // namespace

int main() {
    LARGE_INTEGER frequency = {}, start = {}, end = {};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    bool copied = true;
    for (const Move& move : kMoves) {
        if (!CopyFileA(move.source, move.target, FALSE)) {
            copied = false;
            continue;
        }
        DeleteFileA(move.source);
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
