#pragma once

// File system operations the program relies on. Paths are absolute UTF-8 strings joined
// with '\', of any length the file system takes; the file system compares them without
// regard to case. A relative path is refused, never completed from the current folder.

#include "platform/Utf8String.h"

#include <memory>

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
    kEndsInZeros,    // a program ends in zeros that no checksum or signature vouches for
    kUnchanged,      // the file to replace already holds the same bytes: left as it is
    kSameFile,       // the file to replace is the source itself, under another name
    kFailed,         // any other failure, a full disk among them
};
struct FileResult {
    FileStatus status;
    unsigned long error; // the Win32 error, 0 when there is none
};

// A file held open for reading while nobody else may write, rename or delete it, so that
// the file that is checked is the file that is then copied, and then removed.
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
    // Removes the name the file was opened by, even a read-only one, and closes it. Only
    // that name goes: a file with other names keeps them and every byte. The name removed
    // is the one held since Open: where the hold could not include deletion (a reader shut
    // it out), nothing is removed, and the result carries why.
    FileResult Remove();

    // The open file as the platform sees it.
    struct Handle;
    const Handle* handle() const { return handle_.get(); }

  private:
    std::unique_ptr<Handle> handle_;
};

// True when path names the file that file holds, under another name: a hard link of it,
// or a link to it.
bool IsSameFile(const LockedFile& file, const Utf8String& path);

// The zero bytes at its end from which a program is taken for a download that was given
// its size first and then cut off. The padding that file alignment adds stays below it.
constexpr unsigned long kZeroTail = 512;

// What the copy of a program checks as it reads it. A program that ends in kZeroTail zero
// bytes or more is refused, unless whole says that a verified signature covers it or the
// PE checksum its headers declare matches: the sum, and where the headers declare it
// (those four bytes count as zeros; headers lie in the file's first MiB, and a checksum
// declared further on never matches), none when checksum is 0. A checksum that does not
// match refuses nothing on its own: Windows starts such programs.
struct ProgramBody {
    bool checked = false;
    bool whole = false;
    unsigned long checksum = 0;
    unsigned long long checksumAt = 0;
};

// Makes target a copy of source, replacing any file already there, and never leaves a
// torn target behind: the copy goes to temporary, a new file beside target (whatever name
// stood there, what a run cut short left or a link, is removed as a name first), is
// flushed to disk and then renamed over target in one step; on any failure target is left
// as it was and temporary is removed. A target that is read-only, or open without write
// sharing, is not replaced; kSameFile when it is source itself under another name;
// kMissing when target's folder is not there. The one pass over source also checks it as
// program says and compares it with a target of the same size: kEndsInZeros and kUnchanged
// replace nothing.
FileResult CopyFileOver(const LockedFile& source, const Utf8String& target,
                        const Utf8String& temporary, const ProgramBody& program = {});

// Removes the temporary file of a copy that a killed run cut short. True when none is left;
// a folder of that name is not ours, and stays.
bool RemoveLeftoverCopy(const Utf8String& temporary);
