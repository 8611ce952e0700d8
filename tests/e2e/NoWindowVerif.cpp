// The program's entry, run where no window of its own can be made.

#include "app/UnitVerif.h"
#include "platform/win32/WindowObject.h"

int main() {
    SetWindowsFailForTesting(true);
    Application->Initialize();
    Application->CreateForm(&Form_Verification);
    Application->Run();
    return 0;
}
