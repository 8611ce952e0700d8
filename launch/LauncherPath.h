#pragma once

// Where the program and the product's launcher live: both are worked out afresh from the
// running executable's path each time they are needed.

#include "platform/AnsiString.h"

// The folder of the running executable, ending with '\'.
AnsiString ApplicationFolder();

// The product's launcher beside the executable.
AnsiString LauncherPath();
