#pragma once

// What a LockedFile holds, for the platform's code that reads it.

#include "platform/FileSystem.h"
#include "platform/win32/FileIo.h"

struct LockedFile::Handle {
    File file;
    WideString path;
    unsigned long long size = 0;
    DWORD attributes = 0;
};
