#include "launch/LauncherPath.h"

const char LauncherFileName[] = "lanceur.exe";

Utf8String LauncherPath(const Utf8String& productFolder) {
    return productFolder + LauncherFileName;
}
