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
    File file; // the file's bytes, which the checks and the copy read
    // The name itself when it is a link (a reparse point), held apart from the file it
    // names so that the removal takes the link away and leaves that file; else none, and
    // file is the name's too.
    File name;
    DWORD refused = ERROR_SUCCESS; // why the name's handle was opened without DELETE access
    WideString path;
    unsigned long long size = 0;
    DWORD attributes = 0; // of the name
    DWORD links = 0;      // names of the file, this one among them
    FileId id;            // the file that the bytes are read from
};
