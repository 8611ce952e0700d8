#pragma once

// What a run decided, for the product's support staff: one short line per decision, sent
// to the system's debug output (a debugger or a debug-output viewer shows it). The program
// writes no log file.

#include "platform/Utf8String.h"

// Sends "Verif: " + line to the debug output; a Win32 error other than 0 follows the line
// as " (error N)".
void DebugLog(const char* line, unsigned long error = 0);
inline void DebugLog(const Utf8String& line, unsigned long error = 0) {
    DebugLog(line.c_str(), error);
}
