#pragma once

// The program starts files through the Windows shell.

#include "platform/Utf8String.h"
#include <cstdint>

// ShellExecute's largest result that means the file was not started.
constexpr std::uintptr_t kShellExecuteHighestFailure = 32;

// The shell's result for a file that is no program for this Windows (ERROR_BAD_FORMAT).
constexpr std::uintptr_t kShellExecuteNotAProgram = 11;

// A process that the shell started, held so that its end and exit code can be read.
typedef void* HANDLE;
class Process {
  public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    Process(Process&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    Process& operator=(Process&& other) noexcept;

    // False when the shell did not say which process it started (it may have handed the
    // file to a program that was already running).
    bool IsKnown() const { return handle_ != nullptr; }
    // Its exit code once it has ended; false while it runs or when it is not known.
    bool Ended(unsigned long& exitCode) const;

    HANDLE handle() const { return handle_; }
    void Take(HANDLE handle);

  private:
    HANDLE handle_ = nullptr;
};

// Hands file (a full path, UTF-8) to the shell's default action, as a double-click would: no
// owner window, no verb, no parameters, no working folder, shown with SW_SHOWDEFAULT. The
// file is passed as it is, unquoted, or by its short form where the path is too long for the
// shell. A relative path is never searched for: it, or a long path without a short form,
// gives SE_ERR_FNF at once. Returns the shell's result: above kShellExecuteHighestFailure when
// the file was started. The process started, where the shell says, goes to started.
std::uintptr_t ShellExecuteDefault(const Utf8String& file, Process* started = nullptr);
