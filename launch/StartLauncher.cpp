#include "launch/StartLauncher.h"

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

} // namespace

LaunchResult StartLauncher(const Utf8String& productFolder) {
    if (!IsAbsolutePath(productFolder)) {
        DebugLog("launcher: not started, product folder unknown");
        return {false};
    }
    const Utf8String launcher = LauncherPath(productFolder);
    switch (LauncherFileAt(launcher)) {
    case LauncherFile::kFolder:
        DebugLog("launcher: not started, a folder");
        return {false};
    case LauncherFile::kThisProgram:
        DebugLog("launcher: not started, it is this program");
        return {false};
    case LauncherFile::kForTheShell:
        break;
    }
    const std::uintptr_t result = ShellExecuteDefault(launcher);
    if (result <= kShellExecuteHighestFailure) {
        DebugLog("launcher: not started by the shell", static_cast<unsigned long>(result));
        return {false};
    }
    DebugLog("launcher: started");
    return {true};
}
