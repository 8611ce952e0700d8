#pragma once

// The windows behind the framework's objects, for the platform's own code and for the tests
// that look at them through the Win32 API.

#include <windows.h>

class TApplication;
class TForm;
class TLabel;

// Null while there is none (before Initialize, or where the window could not be made).
HWND HandleOf(const TApplication& application);
HWND HandleOf(const TForm& form);
HWND HandleOf(const TLabel& label);

// The window that owns the forms built from now on: the application's, which carries the
// taskbar entry that a tool window lacks.
void SetFormsOwner(HWND owner);

// Called by every window of ours at WM_ENDSESSION, when the session does end: returns once
// the application's background work is done, since Windows may end the process as soon as
// the message returns.
void SessionEnding();
