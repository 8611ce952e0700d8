#include "launch/LauncherPath.h"

const char LauncherFileName[] = "lanceur.exe";

AnsiString LauncherPath(const AnsiString& productFolder) {
    return productFolder + LauncherFileName;
}
