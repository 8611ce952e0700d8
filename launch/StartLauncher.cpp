#include "launch/StartLauncher.h"

#include "launch/LauncherPath.h"
#include "platform/DebugLog.h"
#include "platform/FileSystem.h"
#include "platform/Shell.h"

LaunchResult StartLauncher(const AnsiString& productFolder) {
    if (!IsAbsolutePath(productFolder)) {
        DebugLog("launcher: not started, the product folder is unknown");
        return {false, 0};
    }
    const std::uintptr_t result = ShellExecuteDefault(LauncherPath(productFolder));
    if (result <= kShellExecuteLastError) {
        DebugLog("launcher: the shell did not start it", static_cast<unsigned long>(result));
        return {false, result};
    }
    DebugLog("launcher: started");
    return {true, 0};
}
