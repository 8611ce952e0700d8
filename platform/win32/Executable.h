#pragma once

// The headers of a Windows program read from an open file, for the platform's code.

#include "platform/Executable.h"

#include <windows.h>

ProgramHeaders ReadProgramHeaders(HANDLE file, unsigned long long fileSize);

// What Windows says of the processors whose programs it runs, each answer null where this
// Windows lacks the function: GetMachineTypeAttributes came with Windows 11,
// IsWow64Process2 with Windows 10 1511.
struct MachineQueries {
    HRESULT(WINAPI* machineTypeAttributes)(USHORT machine, int* attributes);
    BOOL(WINAPI* isWow64Process2)(HANDLE process, USHORT* processMachine, USHORT* nativeMachine);
    BOOL(WINAPI* isWow64Process)(HANDLE process, BOOL* wow64);
};

// This Windows' own, looked up at run time.
MachineQueries SystemMachineQueries();

// True when a Windows that answers as queries do runs 64-bit user-mode programs for
// machine (an IMAGE_FILE_MACHINE_ value).
bool Runs64BitProgramsFor(WORD machine, const MachineQueries& queries);
