#pragma once

// What the tests of the window layer change or read in it, beside the file layer's own in
// FileIoFaults.h. The program never calls these.

// Builds forms as if the screen had another number of dots per inch; 0 restores the
// screen's own.
void SetScreenPixelsPerInchForTesting(int pixelsPerInch);

// While true, every window of ours fails to be made, as on a desktop out of heap or one
// that refuses windows.
void SetWindowsFailForTesting(bool fail);

// What Initialize's declaration of DPI awareness found: whether Windows took it, and how
// many classes of our windows were registered before it (none of our windows can be made
// before its class).
struct DpiDeclarationSeen {
    bool declared; // Initialize asked
    bool made;     // and Windows took it
    int classesBefore;
};
DpiDeclarationSeen DpiDeclarationForTesting();
