#pragma once

// A program that a test starts as a process of its own, ended if it still runs when the
// owner goes, so that a failed test leaves nothing behind.

#include <string>

class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts exe (UTF-8, of any length) with its quoted path, then arguments, as its command
    // line, in workingFolder (this process's own when empty). Wine cannot start a program
    // whose path reaches MAX_PATH; Wine's loader then runs it, and the process, which is not
    // this one's child, is found among the processes by its path.
    bool Start(const std::string& exe, const std::string& arguments = std::string(),
               const std::string& workingFolder = std::string());

    void* Process() const { return process_; } // a HANDLE; null until started
    unsigned long Id() const { return id_; }

    // Returns true once the process has ended, within milliseconds, and gives its exit code.
    bool Wait(unsigned long milliseconds, unsigned long* exitCode = nullptr) const;
    // Ends the process as TerminateProcess does (a crash, a forced logoff) and waits for it.
    bool Terminate(unsigned exitCode);

  private:
    bool StartThroughWineLoader(const std::string& exe, const std::wstring& commandLine,
                                const std::wstring& folder);
    void FindProcess(const std::wstring& name, const std::string& exe);

    void* process_ = nullptr;
    unsigned long id_ = 0;
};
