#pragma once

// Lines for whoever supports the product, sent to the system's debug output (a debugger or
// a debug-output viewer shows them). The program writes no log file.

// Sends prefix + line to the debug output; a Win32 error other than 0 follows the line as
// " (error N)".
void DebugOutput(const char* prefix, const char* line, unsigned long error);
