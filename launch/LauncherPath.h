#pragma once

// Where the program and the product's launcher live: both are worked out afresh from the
// running executable's path each time they are needed.

#include <string>

// The folder of the running executable, ending with '\'.
std::string ApplicationFolder();

// The product's launcher beside the executable.
std::string LauncherPath();
