#pragma once

// File system operations the program relies on. Paths are absolute 8-bit strings in the
// ANSI code page (1252 on the product's systems), joined with '\'; the file system
// compares them without regard to case. Every operation reports success as a bool.

#include "platform/AnsiString.h"

// The leading part of path up to and including its last '\' or ':'; empty when it has
// neither.
AnsiString ExtractFilePath(const AnsiString& path);

// True when the attributes of path can be read and include the directory attribute.
bool DirectoryExists(const AnsiString& path);

// True when a directory entry matches path and is not a directory.
bool FileExists(const AnsiString& path);

// Deletes the file at path.
bool DeleteFile(const AnsiString& path);

// Makes target a copy of source, replacing any file already there, and never leaves a
// torn target behind: the copy goes to a temporary file beside target, is flushed to disk
// and then renamed over target in one step; on any failure target is left as it was and
// the temporary file is removed. Fails, leaving target alone, when target is read-only or
// open without write sharing, and when source is still open for writing by someone else.
bool CopyFileOver(const AnsiString& source, const AnsiString& target);

// Holds a file open for reading while denying everyone else writing, renaming or deleting
// it, so that the file that was checked is the file that is then copied.
class FileReadLock {
  public:
    FileReadLock() = default;
    ~FileReadLock() { Release(); }
    FileReadLock(const FileReadLock&) = delete;
    FileReadLock& operator=(const FileReadLock&) = delete;

    // False when the file cannot be opened so, one still open for writing among them.
    bool Acquire(const AnsiString& path);
    void Release();

  private:
    void* handle_ = nullptr; // HANDLE
};
