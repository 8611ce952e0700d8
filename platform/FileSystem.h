#pragma once

// File system operations the program relies on. Paths are absolute UTF-8 strings joined
// with '\', of any length the file system takes; the file system compares them without
// regard to case. A relative path is refused, never completed from the current folder.

#include "platform/Utf8String.h"

#include <memory>

// True for a path that names its drive or share ("X:\...", "\\server\share\...", "\\?\..."):
// anything else would be completed from the current folder.
bool IsAbsolutePath(const Utf8String& path);

// The leading part of path up to and including its last '\' or ':'; empty when it has
// neither.
Utf8String ExtractFilePath(const Utf8String& path);

// True when the attributes of path can be read and include the directory attribute.
bool DirectoryExists(const Utf8String& path);

// True when a directory entry matches path and is not a directory.
bool FileExists(const Utf8String& path);

// How a file operation ended, as far as its caller decides anything by it.
enum class FileStatus {
    kDone,
    kBeingWritten,   // someone else has the file open for writing, or shuts readers out
    kReadOnly,       // the file to replace is read-only
    kInUse,          // the file to replace is open without write sharing: a running launcher
    kMissing,        // no such file (a folder of that name counts as none), or no folder for it
    kFolderInTheWay, // a folder where the file to replace, or its temporary copy, goes
    kChecksumWrong,  // the bytes copied do not add up to the checksum given: nothing replaced
    kUnchanged,      // the file to replace already holds the same bytes: left as it is
    kFailed,         // any other failure, a full disk among them
};
struct FileResult {
    FileStatus status;
    unsigned long error; // the Win32 error, 0 when there is none
};

// A file held open for reading while nobody else may write, rename or delete it, so that
// the file that is checked is the file that is then copied.
class LockedFile {
  public:
    LockedFile();
    ~LockedFile();
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // kBeingWritten while someone else still has the file open for writing, kMissing when
    // there is no such file.
    FileResult Open(const Utf8String& path);
    bool IsOpen() const { return handle_ != nullptr; }
    unsigned long long Size() const; // when it was opened; 0 when not open
    void Close();
    // Closes the file and deletes it, even when it is read-only. aside names a place on the
    // same volume where a later run removes any file it finds (a temporary copy's name):
    // the file is moved there before it is emptied.
    FileResult Remove(const Utf8String& aside);

    // The open file as the platform sees it.
    struct Handle;
    const Handle* handle() const { return handle_.get(); }

  private:
    std::unique_ptr<Handle> handle_;
};

// A PE checksum for a copy to verify: the sum the source's headers declare, and where in
// the file they declare it (those four bytes count as zeros; headers lie in the file's
// first MiB, and a checksum declared further on never matches). None when expected is 0.
struct PeChecksum {
    unsigned long expected = 0;
    unsigned long long at = 0;
};

// Makes target a copy of source, replacing any file already there, and never leaves a
// torn target behind: the copy goes to temporary, a file beside target that whatever a run
// cut short left there is overwritten in, is flushed to disk and then renamed over target
// in one step; on any failure target is left as it was and temporary is removed. A target
// that is read-only, or open without write sharing, is not replaced; kMissing when
// target's folder is not there. The one pass over source also sums it for checksum and
// compares it with a target of the same size: kChecksumWrong and kUnchanged replace
// nothing.
FileResult CopyFileOver(const LockedFile& source, const Utf8String& target,
                        const Utf8String& temporary, const PeChecksum& checksum = {});

// Removes the temporary file of a copy that a killed run cut short. True when none is left;
// a folder of that name is not ours, and stays.
bool RemoveLeftoverCopy(const Utf8String& temporary);
