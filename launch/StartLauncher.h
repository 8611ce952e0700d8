#pragma once

// Starts the product's launcher through the shell. It shows nothing: the caller tells the
// user when the launcher could not be started.

#include "platform/Utf8String.h"
#include <cstdint>

struct LaunchResult {
    bool started;
    // The shell's result when it did not start the launcher; 0 when the shell was not
    // asked: the product folder was not an absolute path (the shell would search for the
    // launcher elsewhere), or "lanceur.exe" is a folder or this program itself.
    std::uintptr_t shellError;
};

// Hands the launcher of productFolder (ending with '\') to the shell's default action,
// unless it is no file or would start this program again.
LaunchResult StartLauncher(const Utf8String& productFolder);
