// The program's entry: build the waiting window and run until its timer has done the work.

#include "app/UnitVerif.h"

int main() {
    Application->Initialize();
    Application->CreateForm(&Form_Verification);
    Application->Run();
    return 0;
}
