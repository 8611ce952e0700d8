// The program, main and all (app/Verif.cpp), where no window of its own can be made: every
// window fails from before main runs.

#include "platform/win32/WindowObject.h"

namespace {

struct WindowsFail {
    WindowsFail() { SetWindowsFailForTesting(true); }
} const g_windowsFail;

} // namespace
