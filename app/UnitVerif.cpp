#include "app/UnitVerif.h"

#include "launch/StartLauncher.h"
#include "update/PriorityUpdate.h"

TForm_Verification* Form_Verification = nullptr;

TForm_Verification::TForm_Verification()
    : TForm(Form_VerificationDescription), Label1(FindLabel("Label1")),
      Timer1(FindTimer("Timer1")) {}

void TForm_Verification::Timer1Timer(TObject* /*Sender*/) {
    Timer1->SetEnabled(false);
    UpdateAndLaunch();
    SleepMilliseconds(500);
    Application->Terminate();
}

void TForm_Verification::UpdateAndLaunch() {
    InstallPriorityUpdate();
    StartLauncher();
}
