#pragma once

// The plan that the tests' build of the file layer follows: it counts the file operations
// of a run and, at the one chosen, fails it with a Win32 error or ends the process there, as
// a kill or a power cut would. Each thread has a plan of its own.

#include "platform/win32/FileIoFaults.h"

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

} // namespace faultplan
