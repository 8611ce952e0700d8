#pragma once

// Starting files through the Windows shell.

#include "platform/AnsiString.h"
#include <cstdint>

// ShellExecute's largest result that means the file was not started.
constexpr std::uintptr_t kShellExecuteLastError = 32;

// Hands file to the shell's default action, as a double-click would: no owner window, no
// verb, no parameters, no working folder, shown with SW_SHOWDEFAULT. The file is passed
// as it is, unquoted. Returns the shell's result: above kShellExecuteLastError when the
// file was started.
std::uintptr_t ShellExecuteDefault(const AnsiString& file);
