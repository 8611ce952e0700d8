#pragma once

// The program starts files through the Windows shell.

#include "platform/Utf8String.h"
#include <cstdint>

// ShellExecute's largest result that means the file was not started.
constexpr std::uintptr_t kShellExecuteHighestFailure = 32;

// Hands file (a full path, UTF-8) to the shell's default action, as a double-click would: no
// owner window, no verb, no parameters, no working folder, shown with SW_SHOWDEFAULT. The
// file is passed as it is, unquoted, or by its short form where the path is too long for the
// shell. A relative path is never searched for: it, or a long path without a short form,
// gives SE_ERR_FNF at once. Returns the shell's result: above kShellExecuteHighestFailure when the
// file was started.
std::uintptr_t ShellExecuteDefault(const Utf8String& file);
