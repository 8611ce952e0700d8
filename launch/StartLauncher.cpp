#include "launch/StartLauncher.h"

#include "platform/Application.h"
#include "platform/Executable.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "product/ProductRules.h"

namespace {

enum class LauncherFile { kForTheShell, kThisProgram, kFolder };

// What the shell would be given. If this program were the launcher, it would start itself
// again at every start, for ever; a folder the shell would open in a window and report as a
// start. A file that opens is no folder, so that a launcher that starts costs one look at
// the product folder, which may be a slow share: the window does not answer meanwhile.
LauncherFile LauncherFileAt(const Utf8String& launcher) {
    LockedFile file;
    if (file.Open(launcher).status == FileStatus::kDone) {
        return ReadProgramHeaders(file).imageVersion == kThisProgramMark
                   ? LauncherFile::kThisProgram
                   : LauncherFile::kForTheShell;
    }
    return DirectoryExists(launcher) ? LauncherFile::kFolder : LauncherFile::kForTheShell;
}

// The exit statuses with which Windows ends a program it could not start, or that crashed at
// once, as a debug line names them.
const struct {
    unsigned long status;
    const char* name;
} kFailureStatuses[] = {
    {0xC0000005, "access violation"}, {0xC000001D, "illegal instruction"},
    {0xC000007B, "invalid image"},    {0xC00000FD, "stack overflow"},
    {0xC0000135, "DLL not found"},    {0xC0000139, "entry point not found"},
    {0xC0000142, "DLL init failed"},  {0xC0000409, "stack buffer overrun"},
};

// Windows' own statuses of failure; below them, an exit code is the program's business.
constexpr unsigned long kFirstErrorStatus = 0xC0000000;

Utf8String StatusLine(unsigned long status) {
    Utf8String line = "launcher: did not start, ";
    const char* name = "error status";
    for (const auto& known : kFailureStatuses) {
        if (known.status == status) {
            name = known.name;
        }
    }
    char digits[] = "0x00000000";
    for (int digit = 9; digit >= 2; --digit, status >>= 4) {
        digits[digit] = "0123456789ABCDEF"[status & 0xF];
    }
    return line + name + " (status " + digits + ")";
}

} // namespace

LaunchResult StartLauncher(const Utf8String& productFolder) {
    if (!IsAbsolutePath(productFolder)) {
        DebugLog("launcher: not started, product folder unknown");
        return LaunchResult();
    }
    const Utf8String launcher = LauncherPath(productFolder);
    switch (LauncherFileAt(launcher)) {
    case LauncherFile::kFolder:
        DebugLog("launcher: not started, a folder");
        return LaunchResult();
    case LauncherFile::kThisProgram:
        DebugLog("launcher: not started, it is this program");
        return LaunchResult();
    case LauncherFile::kForTheShell:
        break;
    }
    LaunchResult launch;
    const std::uintptr_t result = ShellExecuteDefault(launcher, &launch.process);
    if (result <= kShellExecuteHighestFailure) {
        DebugLog("launcher: not started by the shell", static_cast<unsigned long>(result));
        launch.notAProgram = result == kShellExecuteNotAProgram;
        return launch;
    }
    DebugLog("launcher: started");
    launch.started = true;
    return launch;
}

StartWatch WatchStart(const LaunchResult& launch, unsigned milliseconds) {
    StartWatch watch;
    if (!launch.started) {
        watch.failed = launch.notAProgram;
        return watch;
    }
    const Waited waited = WaitAnswering(milliseconds, &launch.process);
    watch.waited = waited.milliseconds;
    unsigned long exitCode = 0;
    if (waited.ended && launch.process.Ended(exitCode) && exitCode >= kFirstErrorStatus) {
        watch.failed = true;
        watch.status = exitCode;
        DebugLog(StatusLine(exitCode));
    }
    return watch;
}
