#include "launch/StartLauncher.h"

#include "launch/LauncherPath.h"
#include "platform/DebugLog.h"
#include "platform/FileSystem.h"
#include "platform/Shell.h"

LaunchResult StartLauncher(const AnsiString& productFolder) {
    if (!IsAbsolutePath(productFolder)) {
        DebugLog("launcher: not started, product folder unknown");
        return {false, 0};
    }
    const std::uintptr_t result = ShellExecuteDefault(LauncherPath(productFolder));
    if (result <= kShellExecuteLastError) {
        DebugLog("launcher: not started by the shell", static_cast<unsigned long>(result));
        return {false, result};
    }
    DebugLog("launcher: started");
    return {true, 0};
}
