#pragma once

// Starts the product's launcher through the shell, and watches a new one start. It shows
// nothing: the caller tells the user when the launcher could not be started.

#include "platform/Shell.h"
#include "platform/Utf8String.h"

// The caller needs to know whether the launcher started, and a new launcher's caller
// whether it was a program for here. Why it did not start (the shell's error, or why the
// shell was not asked) goes to the debug output.
struct LaunchResult {
    bool started = false;
    bool notAProgram = false; // the shell refused the file as no program for this Windows
    Process process;          // the process started, where the shell says which
};

// Hands the launcher of productFolder (ending with '\') to the shell's default action. It
// does not when the folder is not absolute, or when the launcher is a folder or this program,
// which would start itself again.
LaunchResult StartLauncher(const Utf8String& productFolder);

// How a launcher fared in the moments after its start.
struct StartWatch {
    bool failed = false;      // it did not start
    unsigned long status = 0; // the exit status that said so; 0 when the shell refused it
    unsigned waited = 0;      // milliseconds spent watching
};

// Watches a launcher just started for up to milliseconds, while the windows answer. It did
// not start when the shell refused it as no program for here, or when it ended within that
// time with a status of Windows' own (0xC0000000 and up: it could not be loaded, a DLL or an
// entry point was not found, its initialisation failed, or it crashed at once). One still
// running at the end, or that ended with an exit code of its own, has started.
StartWatch WatchStart(const LaunchResult& launch, unsigned milliseconds);
