#include "launch/StartLauncher.h"

#include "launch/LauncherPath.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"

void StartLauncher() {
    const AnsiString launcher = LauncherPath();
    if (ShellExecuteDefault(launcher) <= kShellExecuteLastError) {
        MessageDlg("Impossible de trouver : \"" + launcher + "\"!", mtError, mbOK, 0);
    }
}
