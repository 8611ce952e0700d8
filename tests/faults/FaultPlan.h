#pragma once

// The plan that the tests' build of the file layer follows: it counts the file operations
// of a run and, at the one chosen, fails it with a Win32 error or ends the process there, as
// a kill or a power cut would. It also keeps what each operation that went ahead changed,
// for a test to work out what a power cut would leave. Each thread has a plan of its own.

#include "platform/win32/FileIoFaults.h"

#include <cstddef>
#include <string>
#include <vector>

namespace faultplan {

// The exit code of a process that was ended at its chosen operation.
constexpr unsigned kCutExitCode = 0xC07;

// From here on every operation goes ahead and is counted afresh.
void CountOnly();
// From here on operation number `at` (the first is 1) fails with error; the others go ahead.
void FailAt(unsigned long at, unsigned long error);
// From here on the process ends just before operation number `at`.
void CutAt(unsigned long at);

// The operations since the last of the calls above, in order.
const std::vector<fileio::Operation>& Operations();
const char* NameOf(fileio::Operation operation);

// A fileio::Change with copies of its names and bytes.
struct Change {
    fileio::Operation operation;
    std::size_t at; // the number of the operation that made it (the first is 1)
    HANDLE file;
    std::wstring path, to;
    unsigned long long offset;
    std::string bytes;
    DWORD how, flags;
    bool existed; // an opening found its file there
};

// What the operations since the last of the calls above changed, in order.
const std::vector<Change>& Changes();

// Whether the volume that the product folders lie on has hard links, for every thread.
// "File System Functionality Comparison": FAT and exFAT have none, and there every
// CreateHardLink fails with ERROR_INVALID_FUNCTION; it still counts as an operation.
void SetHardLinks(bool available);

} // namespace faultplan
