#include "launch/StartLauncher.h"

#include "platform/Executable.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "product/ProductRules.h"

namespace {

// If this program were the launcher, it would start itself again at every start, for ever.
bool IsThisProgram(const Utf8String& launcher) {
    LockedFile file;
    return file.Open(launcher).status == FileStatus::kDone &&
           ReadProgramHeaders(file).imageVersion == kThisProgramMark;
}

} // namespace

LaunchResult StartLauncher(const Utf8String& productFolder) {
    if (!IsAbsolutePath(productFolder)) {
        DebugLog("launcher: not started, product folder unknown");
        return {false};
    }
    const Utf8String launcher = LauncherPath(productFolder);
    // The shell would open a folder window and report it as a start.
    if (DirectoryExists(launcher)) {
        DebugLog("launcher: not started, a folder");
        return {false};
    }
    if (IsThisProgram(launcher)) {
        DebugLog("launcher: not started, it is this program");
        return {false};
    }
    const std::uintptr_t result = ShellExecuteDefault(launcher);
    if (result <= kShellExecuteHighestFailure) {
        DebugLog("launcher: not started by the shell", static_cast<unsigned long>(result));
        return {false};
    }
    DebugLog("launcher: started");
    return {true};
}
