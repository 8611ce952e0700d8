#pragma once

// The windows behind the forms and their labels, for the platform's own code and for the
// tests that look at them through the Win32 API.

#include <windows.h>

class TForm;
class TLabel;

// Null where the window could not be made.
HWND HandleOf(const TForm& form);
HWND HandleOf(const TLabel& label);

// The window that owns the forms built from now on: the application's, which carries the
// taskbar entry that a tool window lacks.
void SetFormsOwner(HWND owner);

// What every form calls at WM_ENDSESSION, when the session does end, before it returns:
// Windows may end the process as soon as the message returns.
void SetFormsSessionEnding(void (*handler)());

// For the tests: builds forms as if the screen had another number of dots per inch; 0
// restores the screen's own. The program never calls it.
void SetScreenPixelsPerInchForTesting(int pixelsPerInch);
