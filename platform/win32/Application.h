#pragma once

// The application's own window, for the platform's own code and for the tests that look at
// it through the Win32 API.

#include <windows.h>

class TApplication;

// Null before Initialize, or where the window could not be made.
HWND HandleOf(const TApplication& application);

// Signalled once the session ends (see SessionEnds); null before Initialize.
HANDLE SessionEndsEvent();

// For the tests, which the program never calls: what Initialize's declaration of DPI
// awareness found, whether Windows took it, and how many classes of our windows were
// registered before it (none of our windows can be made before its class).
struct DpiDeclarationSeen {
    bool declared; // Initialize asked
    bool made;     // and Windows took it
    int classesBefore;
};
DpiDeclarationSeen DpiDeclarationForTesting();
