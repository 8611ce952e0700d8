#pragma once

// The waiting window: shown for the whole run, its one-shot timer starts the work.

#include "platform/Application.h"
#include "platform/Forms.h"

class TForm_Verification : public TForm {
  public:
    TForm_Verification();

    TLabel* Label1;
    TTimer* Timer1;

    void Timer1Timer(TObject* Sender);

  private:
    void UpdateAndLaunch();
};

extern TForm_Verification* Form_Verification;

// The window's stored description.
extern const TFormDescription Form_VerificationDescription;
