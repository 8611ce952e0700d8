#pragma once

// Starts the product's launcher through the shell. It shows nothing: the caller tells the
// user when the launcher could not be started.

#include "platform/AnsiString.h"
#include <cstdint>

struct LaunchResult {
    bool started;
    // The shell's result when it did not start the launcher; 0 when the product folder
    // was not an absolute path and the shell was not asked, since it would search for the
    // launcher elsewhere.
    std::uintptr_t shellError;
};

// Hands the launcher of productFolder (ending with '\') to the shell's default action.
LaunchResult StartLauncher(const AnsiString& productFolder);
