#pragma once

// Every call the program makes to the file system goes through these functions, and every
// file it opens is a File, closed through Close: one place to watch the file operations of
// a run, or to make one of them fail.

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/WideString.h"

#include <windows.h>

namespace fileio {

// A copy reads and writes this many bytes at a time, as CopyFile does under Wine. No size
// from 64 KiB to 1 MiB copied faster than another up to 256 MiB, a larger buffer costs its
// size in private bytes while a copy runs, and larger writes made each 64 MiB image after a
// 1 GiB launcher three times slower on the benchmark's machine (bench/README.md has the
// figures).
constexpr DWORD kCopyBufferSize = 64 * 1024;

HANDLE Create(const WideString& path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
bool Seek(HANDLE file, unsigned long long offset);
bool ReadAt(HANDLE file, unsigned long long offset, void* buffer, DWORD size, DWORD* read);
bool Read(HANDLE file, void* buffer, DWORD size, DWORD* read);
bool Write(HANDLE file, const void* buffer, DWORD size, DWORD* written);
bool Flush(HANDLE file);
bool Close(HANDLE file);
// Information also reads the volume's serial number, which costs a request to the volume
// (under Wine 8, a millisecond through its mount manager); StandardInformation and
// AttributeTag read the file's own record only.
bool Information(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);
// The size and the number of names of an open file.
bool StandardInformation(HANDLE file, FILE_STANDARD_INFO* standard);
// The 128-bit identity of an open file; false where the file system or Windows (before 8)
// has none.
bool IdInformation(HANDLE file, FILE_ID_INFO* identity);
// The attributes and reparse tag of an open file.
bool AttributeTag(HANDLE file, FILE_ATTRIBUTE_TAG_INFO* tag);
// Replaces to with from in one step, written through to the disk.
bool Rename(const WideString& from, const WideString& to);
// Gives the file at existing the second name name, a hard link.
bool Link(const WideString& existing, const WideString& name);
// Marks an open file for deletion; file needs DELETE access. The name that the handle was
// opened by goes, and the file's other names stay. With flags of 0 (FileDispositionInfo) it
// goes once the file's last handle, this one's or another program's, is closed; other flags
// are those of FileDispositionInfoEx (from Windows 10 1607 on), where
// FILE_DISPOSITION_FLAG_POSIX_SEMANTICS takes it away at once.
bool DeleteOnClose(HANDLE file, DWORD flags);
DWORD Attributes(const WideString& path); // INVALID_FILE_ATTRIBUTES when unreadable
// The attributes and the size of the file at path, read as Attributes reads them, with no
// handle: false when they cannot be read. A link's are its own.
bool AttributeData(const WideString& path, WIN32_FILE_ATTRIBUTE_DATA* data);
// Sets an open file's attributes; file needs FILE_WRITE_ATTRIBUTES access.
bool SetAttributes(HANDLE file, DWORD attributes);
HANDLE FindFirst(const WideString& path, WIN32_FIND_DATAW* found);
// The first of the data streams of the file at path, its main one ("::$DATA") among them;
// INVALID_HANDLE_VALUE with ERROR_HANDLE_EOF where there are none. Closed with FindClose.
HANDLE FindFirstStream(const WideString& path, WIN32_FIND_STREAM_DATA* found);
bool FindNextStream(HANDLE find, WIN32_FIND_STREAM_DATA* found);

} // namespace fileio

// A file opened through fileio::Create.
using File = UniqueAny<HANDLE, fileio::Close, kInvalidHandle>;
