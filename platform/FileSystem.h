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
    kRefused,        // the copy's observer refused what it saw
    kNotKept,        // the file to replace could not be kept under its second name
    kUnchanged,      // the file to replace already holds the same bytes: left as it is
    kSameFile,       // the file to replace is the source itself, under another name
    kFailed,         // any other failure, a full disk among them
};
struct FileResult {
    FileStatus status;
    unsigned long error; // the Win32 error, 0 when there is none
    // A sharing violation or access denied that a rename or a removal met and that went
    // away when tried again, as a scanner's hold does; 0 when there was none.
    unsigned long retried = 0;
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
    // Opens path as Open does, but lets its renaming and removal through, for a file of the
    // program's own whose name it renames or removes itself.
    FileResult OpenRenamable(const Utf8String& path);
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
    FileResult Opening(const Utf8String& path, unsigned long share);

    std::unique_ptr<Handle> handle_;
};

// True when path names the file that file holds, under another name: a hard link of it,
// or a link to it.
bool IsSameFile(const LockedFile& file, const Utf8String& path);

// kUnchanged when the file at path holds the bytes that file holds, kDone when it holds
// others, kMissing when there is none; the file at path is held as a LockedFile meanwhile.
FileResult CompareWithFile(const LockedFile& file, const Utf8String& path);

// Gives the file at path the second name name: a hard link where the volume has them, a
// copy where it has not (FAT, many network shares). The copy is written at staging,
// flushed to disk and renamed to name, written through, so that name never holds a part of
// it; staging is a temporary copy's name, which a later run removes when a cut leaves it.
// Whatever stood under name is replaced.
FileResult MakeSecondName(const Utf8String& path, const Utf8String& name,
                          const Utf8String& staging);

// The file that a copy replaced, kept under a second name (MakeSecondName's) from before
// the rename on, until it is known whether the new file may stay. It is held open: nobody
// writes it meanwhile, and a file that took its name is never taken for it.
class KeptFile {
  public:
    // Holds the file under name, as a copy does once it has made the name.
    FileResult Open(const Utf8String& name) { return file_.OpenRenamable(name); }
    bool IsHeld() const { return file_.IsOpen(); }
    void Close() { file_.Close(); }
    const LockedFile& file() const { return file_; }
    // Puts the kept file back in target's place by one rename, written through to the disk;
    // kMissing when its name no longer names the file kept. The hold ends.
    FileResult PutBack(const Utf8String& target);
    // Removes the kept name through the hold, as LockedFile::Remove does. The hold ends.
    FileResult Remove() { return file_.Remove(); }

  private:
    LockedFile file_;
};

// Sees every byte of a copy, in order, as the copy's one pass reads it, and judges them once
// it has seen them all. What the bytes mean is the observer's: the copy knows no format. The
// copy calls an observer through these two pointers, which its kind of observer sets, rather
// than through virtual functions, whose table would cost the exe read-only data.
struct CopyObserver {
    // size bytes lie at offset in the source; they are written to the copy already.
    void (*copied)(CopyObserver& self, unsigned long long offset, const unsigned char* bytes,
                   unsigned long size);
    // Called once every byte is copied: false refuses the copy.
    bool (*accepts)(const CopyObserver& self);
};

// Makes target a copy of source, replacing any file already there, and never leaves a
// torn target behind: the copy goes to temporary, a new file beside target (whatever name
// stood there, what a run cut short left or a link, is removed as a name first), is
// flushed to disk and then renamed over target in one step; on any failure target is left
// as it was and temporary is removed. A target that is read-only, or open without write
// sharing, is not replaced; kSameFile when it is source itself under another name;
// kMissing when target's folder is not there. The one pass over source also hands every
// byte to observer, when there is one, and compares them with a target of the same size:
// kRefused (observer's verdict) and kUnchanged replace nothing. Given kept, a target that
// is there gets the second name keptName before it is replaced, and is held in kept once it
// is; kNotKept replaces nothing. A copy that could not hold it (kept not held) has replaced
// target all the same.
FileResult CopyFileOver(const LockedFile& source, const Utf8String& target,
                        const Utf8String& temporary, CopyObserver* observer = nullptr,
                        KeptFile* kept = nullptr, const Utf8String& keptName = Utf8String());

// Gives back the memory that a copy keeps for the next one, once a run's copies are done.
void ReleaseCopyMemory();

// Removes the temporary file of a copy that a killed run cut short. True when none is left;
// a folder of that name is not ours, and stays.
bool RemoveLeftoverCopy(const Utf8String& temporary);
