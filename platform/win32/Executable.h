#pragma once

// The headers of a Windows program read from an open file, for the platform's code.

#include "platform/Executable.h"

#include <windows.h>

ProgramHeaders ReadProgramHeaders(HANDLE file, unsigned long long fileSize);
