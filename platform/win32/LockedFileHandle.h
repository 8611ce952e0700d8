#pragma once

// What a LockedFile holds, for the platform's code that reads it.

#include "platform/FileSystem.h"
#include "platform/win32/FileIo.h"

// Where a file lies on disk: two names with the same volume and index name one file.
struct FileId {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
};

struct LockedFile::Handle {
    File file;
    DWORD refused = ERROR_SUCCESS; // why file was opened without DELETE access, if it was
    WideString path;
    // As the file was when it was opened.
    unsigned long long size = 0;
    DWORD attributes = 0;
    DWORD links = 0; // its names, path among them
    FileId id;
};
