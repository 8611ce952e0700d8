#pragma once

// Starts the product's launcher through the shell. It shows nothing: the caller tells the
// user when the launcher could not be started.

#include "platform/Utf8String.h"

// The caller needs only to know whether the launcher started. Why it did not (the shell's
// error, or why the shell was not asked) goes to the debug output.
struct LaunchResult {
    bool started;
};

// Hands the launcher of productFolder (ending with '\') to the shell's default action. It
// does not when the folder is not absolute, or when the launcher is a folder or this program,
// which would start itself again.
LaunchResult StartLauncher(const Utf8String& productFolder);
