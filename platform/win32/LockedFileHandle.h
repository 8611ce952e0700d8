#pragma once

// What a LockedFile holds, for the platform's code that reads it.

#include "platform/FileSystem.h"
#include "platform/win32/FileIo.h"

struct LockedFile::Handle {
    File file;
    DWORD refused = ERROR_SUCCESS; // why file was opened without DELETE access, if it was
    WideString path;
    // As the file was when it was opened.
    unsigned long long size = 0;
};
