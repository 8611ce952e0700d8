#include "launch/LauncherPath.h"

#include "platform/Application.h"
#include "platform/FileSystem.h"

AnsiString ApplicationFolder() {
    return ExtractFilePath(Application->ExeName());
}

AnsiString LauncherPath() {
    return ApplicationFolder() + "lanceur.exe";
}
