#include "launch/LauncherPath.h"

#include "platform/Application.h"
#include "platform/FileSystem.h"

std::string ApplicationFolder() { return ExtractFilePath(Application->ExeName()); }

std::string LauncherPath() { return ApplicationFolder() + "lanceur.exe"; }
