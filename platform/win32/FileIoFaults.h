#pragma once

// What the file layer calls each of its operations, and the question it asks before each
// when it is built for fault injection. FileIo.cpp built with VERIF_FILE_FAULTS goes into
// test exes only, which define Proceed; the program's own build asks nothing.

namespace fileio {

enum class Operation {
    kCreate,
    kRead,
    kWrite,
    kFlush,
    kClose,
    kInformation,
    kRename,
    kDelete,
    kDeleteOnClose,
    kAttributes,
    kSetAttributes,
    kFindFirst,
};

// False when the operation must fail, with the Win32 error that it fails with already set
// (SetLastError). It may also end the process there.
bool Proceed(Operation operation);

} // namespace fileio
