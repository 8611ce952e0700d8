#pragma once

// The layout of a Windows program as its headers declare it, read from an open file.

#include <windows.h>

struct PeLayout {
    bool readable = false;         // false when a read failed: nothing else is known
    bool isProgram = false;        // "MZ", the PE signature and a 32- or 64-bit optional header
    bool complete = false;         // headers, sections and certificate table inside the file
    bool certificateTable = false; // a certificate table is declared (an embedded signature)
};

PeLayout ReadPeLayout(HANDLE file, unsigned long long fileSize);
