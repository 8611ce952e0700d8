#pragma once

// What the file layer calls each of its operations, the question it asks before each and
// what it tells after each that changed the disk, when it is built for fault injection.
// FileIo.cpp built with VERIF_FILE_FAULTS goes into test exes only, which define Proceed
// and Changed; the program's own build asks and tells nothing.

#include <windows.h>

namespace fileio {

enum class Operation {
    kCreate,
    kRead,
    kWrite,
    kFlush,
    kClose,
    kInformation,
    kRename,
    kDeleteOnClose,
    kAttributes,
    kSetAttributes,
    kFindFirst,
    kLink,
};

// False when the operation must fail, with the Win32 error that it fails with already set
// (SetLastError). It may also end the process there.
bool Proceed(Operation operation);

// What one operation did to the disk, or to a handle that later ones act through. The
// fields that an operation does not use stay zero.
struct Change {
    Operation operation = Operation::kCreate;
    HANDLE file = nullptr;         // the handle it acted through, or the one it opened
    const wchar_t* path = nullptr; // the name it acted on, or opened; a rename's old name, a
                                   // link's file
    const wchar_t* to = nullptr;   // a rename's new name, a link's second name
    unsigned long long offset = 0; // where a write began; a size change's new size
    const void* bytes = nullptr;   // what a write wrote
    DWORD length = 0;              // how many bytes it wrote
    DWORD how = 0;                 // an opening's disposition, a rename's MoveFileEx flags, a
                                   // disposition's DeleteFile, new attributes
    DWORD flags = 0;               // an opening's flags and attributes
};

// Told of every opening, write, flush, size change, rename, deletion, disposition and
// attribute change that went ahead, and of every close, in the order they were made; told
// at once, so that GetLastError still holds what the operation set (an opening that found
// its file there says ERROR_ALREADY_EXISTS). It leaves GetLastError as it found it.
void Changed(const Change& change);

} // namespace fileio
