#pragma once

// A model of Windows' file system where Wine shows it otherwise: the program's file layer
// (the fileio calls) made over Wine's own calls, with what Microsoft documents for each
// point below in their place. A test exe that links it (WindowsFileIo.cpp) runs the
// program's real platform and update code on it. Every rule starts off, which is NTFS on
// Windows 10 as Wine shows it, save for the names that a deletion leaves behind, which
// Windows keeps; a test turns on what it needs and Reset turns everything off again.
// Paths are those the program uses, UTF-8, compared without regard to case.

#include <string>

namespace winmodel {

// What the file system gives as files' IDs.
enum class Ids {
    kAsShown,       // Wine's own: the inode, in the 64-bit index and the 128-bit ID alike
    kNone,          // a file system that keeps none: every ID is 0
    kNotUnique,     // none that is unique can be established: every ID is all ones
    kIndexCollides, // ReFS: one 64-bit index for every file, 128-bit IDs that differ
    kNoIdInfo,      // Windows 7: no FileIdInfo, the 64-bit index as Wine shows it
};

void Reset();
void SetIds(Ids ids);

// The file at path carries a reparse point of tag (a cloud file's placeholder, a file that
// Windows compressed or deduplicated, or a name surrogate). Opened as itself, it reads as
// zeros, or, for a name surrogate, as empty; opened through its filter, as its bytes.
void SetReparsePoint(const std::string& path, unsigned long tag);

// From now on path, opened through its filter (without FILE_FLAG_OPEN_REPARSE_POINT),
// reaches the file at other instead, as a link that someone put in its place would.
void ReachesThroughFilter(const std::string& path, const std::string& other);

// Another program (a scanner, an indexer) holds path open, sharing everything, from now
// until ScannerCloses: a name marked for deletion without POSIX semantics stays until then.
void ScannerOpens(const std::string& path);
void ScannerCloses(const std::string& path);

// The next count renames from or to path, and removals of it, fail with error, as they do
// while a scanner holds the file for a moment.
void Busy(const std::string& path, int count, unsigned long error);

// Windows before 10 1607 has no FileDispositionInfoEx.
void SetPosixDeletion(bool available);

// A volume without hard links: FAT, exFAT, many network shares.
void SetHardLinks(bool available);

// Gives the file at path a named stream (as "Zone.Identifier") that holds bytes, and reads
// one back; empty when there is none.
void AddStream(const std::string& path, const std::string& name, const std::string& bytes);
std::string StreamOf(const std::string& path, const std::string& name);

// What a downloader's CreateFile of a new file at path gets now: 0 when it made one (and
// closed it), else the Win32 error.
unsigned long CreateNew(const std::string& path);

} // namespace winmodel
