// sample_watch VERIF_EXE HANDSHAKE_FOLDER [--press-ok]
//
// Runs Verif.exe from its own folder, as a double-click would, for scripts/run-sample,
// and tells the script when to take its screenshots: once the waiting window shows it
// creates "window.ready" in the handshake folder and waits for the script's "window.shot";
// the same with "dialog.ready" and "dialog.shot" while a dialog shows. With --press-ok it
// then presses OK, for a screen nobody looks at. Prints what it saw, in UTF-8.

#include "tests/e2e/VerifDriver.h"
#include "tests/support/Files.h"
#include "tests/support/Paths.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// Time for the program to paint what has just appeared.
constexpr DWORD kPaintMilliseconds = 250;
constexpr SystemTime kShotDeadline = 10000 * kMillisecond;

// Says "ready" to the script and waits until it has taken its screenshot.
void HandOver(const std::string& folder, const char* what) {
    Sleep(kPaintMilliseconds);
    WriteTextFile(folder + what + ".ready", what);
    const SystemTime deadline = Now() + kShotDeadline;
    while (!PathExists(folder + what + ".shot") && Now() < deadline) {
        Sleep(20);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sample_watch VERIF_EXE HANDSHAKE_FOLDER [--press-ok]\n");
        return 2;
    }
    const std::string exe = argv[1];
    std::string handshake = argv[2];
    if (handshake.back() != '\\') {
        handshake += '\\';
    }
    const bool pressOk = argc > 3 && std::strcmp(argv[3], "--press-ok") == 0;
    const std::string folder = exe.substr(0, exe.find_last_of('\\') + 1);

    RunHooks hooks;
    hooks.onForm = [&](const FormSeen& form) {
        std::printf("window \"%s\": client area %dx%d, at (%d,%d) on a %dx%d screen; "
                    "label \"%s\" %dx%d at (%d,%d)\n",
                    form.caption.c_str(), form.client.width, form.client.height, form.window.left,
                    form.window.top, form.screen.width, form.screen.height, form.labelText.c_str(),
                    form.label.width, form.label.height, form.label.left, form.label.top);
        std::fflush(stdout);
        HandOver(handshake, "window");
    };
    hooks.onDialog = [&](const DialogSeen& dialog) {
        std::printf("dialog \"%s\": %s\n", dialog.caption.c_str(), dialog.text.c_str());
        std::fflush(stdout);
        HandOver(handshake, "dialog");
        if (pressOk) {
            std::printf("OK pressed\n");
            std::fflush(stdout);
        }
    };
    const RunResult run = RunVerif(exe, folder, pressOk ? Act::PressOk : Act::Watch, hooks);
    if (!run.started) {
        std::printf("cannot start %s\n", exe.c_str());
        return 1;
    }
    if (!run.exited) {
        std::printf("still running at the deadline: stopped\n");
        return 1;
    }
    std::printf("exit code %lu after %lld ms\n", run.exitCode,
                MillisecondsFrom(run.created, run.ended));
    return 0;
}
