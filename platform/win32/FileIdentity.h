#pragma once

// A file's identity on disk, for the platform's code that tells files apart by it.

#include <windows.h>

// Reads the identity of an open file: the 64-bit volume serial and the 128-bit file ID
// where Windows gives them (from Windows 8 on), since a 64-bit file index is not unique on
// ReFS; elsewhere the 32-bit serial and the 64-bit index, in the ID's first 8 bytes. False,
// with the Win32 error set, when neither can be read.
bool ReadIdentity(HANDLE file, FILE_ID_INFO& identity);

// False for an ID that says nothing of the file: 0 where the file system keeps none, all
// ones where it cannot give a unique one ("2.1.9 64-bit file ID" and "2.1.10 128-bit file
// ID", MS-FSCC). Two files are never the same by such an ID.
bool IsKnown(const FILE_ID_INFO& identity);
