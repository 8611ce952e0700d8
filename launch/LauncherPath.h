#pragma once

// Where the product's launcher lives: beside this program, in the product folder.

#include "platform/AnsiString.h"

extern const char LauncherFileName[];

// The launcher in productFolder, which ends with '\'.
AnsiString LauncherPath(const AnsiString& productFolder);
