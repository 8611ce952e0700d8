#pragma once

// File system operations the program relies on. Paths are absolute 8-bit strings in the
// ANSI code page (1252 on the product's systems), joined with '\'; the file system
// compares them without regard to case. Every operation reports success as a bool.

#include "platform/AnsiString.h"

// True for a path that names its drive or share ("X:\...", "\\server\share\...", "\\?\..."):
// anything else would be completed from the current folder.
bool IsAbsolutePath(const AnsiString& path);

// The leading part of path up to and including its last '\' or ':'; empty when it has
// neither.
AnsiString ExtractFilePath(const AnsiString& path);

// True when the attributes of path can be read and include the directory attribute.
bool DirectoryExists(const AnsiString& path);

// True when a directory entry matches path and is not a directory.
bool FileExists(const AnsiString& path);

// Deletes the file at path.
bool DeleteFile(const AnsiString& path);

// How a copy ended; the Win32 error says more where there is one.
enum class CopyStatus {
    kCopied,
    kSourceBeingWritten, // someone else still has the source open for writing
    kTargetReadOnly,
    kTargetInUse, // open by another program without write sharing: a running launcher
    kFailed,      // any other failure, a missing file or folder and a full disk among them
};
struct CopyResult {
    CopyStatus status;
    unsigned long error; // 0 when there is none
};

// Makes target a copy of source, replacing any file already there, and never leaves a
// torn target behind: the copy goes to a temporary file beside target, is flushed to disk
// and then renamed over target in one step; on any failure target is left as it was and
// the temporary file is removed.
CopyResult CopyFileOver(const AnsiString& source, const AnsiString& target);

// Holds a file open for reading while denying everyone else writing, renaming or deleting
// it, so that the file that was checked is the file that is then copied.
class FileReadLock {
  public:
    FileReadLock() = default;
    ~FileReadLock() { Release(); }
    FileReadLock(const FileReadLock&) = delete;
    FileReadLock& operator=(const FileReadLock&) = delete;

    // False when the file cannot be opened so; BeingWritten then tells whether someone
    // else still has it open for writing.
    bool Acquire(const AnsiString& path);
    void Release();
    bool BeingWritten() const { return error_ == kSharingViolation; }
    unsigned long Error() const { return error_; }

  private:
    static constexpr unsigned long kSharingViolation = 32; // ERROR_SHARING_VIOLATION

    void* handle_ = nullptr; // HANDLE
    unsigned long error_ = 0;
};
