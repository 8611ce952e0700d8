// Times Verif.exe's own update installer in-process: the same code, built the same way,
// run from a product folder with a pending update. The success dialog is answered at once
// and the clock stops when it is asked for, so the figure is the installation alone.

#include "platform/Dialogs.h"
#include "update/PriorityUpdate.h"

#include <windows.h>

#include <cstdio>

namespace {

LARGE_INTEGER g_dialogAt = {};

int AnswerAtOnce(const AnsiString&, TMsgDlgType, TMsgDlgButtons, int) {
    QueryPerformanceCounter(&g_dialogAt);
    return mrOk;
}

} // namespace

int main() {
    SetMessageDlgHandler(AnswerAtOnce);
    LARGE_INTEGER frequency = {}, start = {};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    InstallPriorityUpdate();
    if (g_dialogAt.QuadPart == 0) {
        std::printf("install=- error=no-dialog\n");
        return 1;
    }
    std::printf("install=%.2f\n", static_cast<double>(g_dialogAt.QuadPart - start.QuadPart) *
                                      1000.0 / static_cast<double>(frequency.QuadPart));
    return 0;
}
