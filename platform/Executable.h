#pragma once

// Whether a download is a whole Windows program, judged by its own headers.

#include "platform/FileSystem.h"

// True when file starts with "MZ", has a PE signature at the offset its DOS header gives
// and a 32- or 64-bit optional header, and its headers, every section's raw data and the
// certificate table it declares (if any) lie inside the file. Bytes after the last section
// (an overlay, as signed and self-extracting programs have) are allowed. Only the headers
// are read, whatever the size of the file.
bool IsCompleteExecutable(const LockedFile& file);
