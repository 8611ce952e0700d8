#include "app/UnitVerif.h"

namespace {

const TLabelDescription kLabels[] = {
    {"Label1", 104, 29, 93, 22, "Patientez...", {"Arial", -19, fcAnsiCharset, clWindowText}},
};

const TTimerDescription kTimers[] = {
    {"Timer1", 1000, true, static_cast<TNotifyEvent>(&TForm_Verification::Timer1Timer)},
};

} // namespace

// Laid out at 96 dots per inch; the platform scales it to the screen. Like every form, a
// fixed tool window centred on the screen whenever it is shown.
const TFormDescription Form_VerificationDescription = {
    "Form_Verification",
    "Lancement en cours...",
    308,
    92,
    clBtnFace,
    {"MS Sans Serif", -11, fcDefaultCharset, clWindowText},
    96,
    13,
    kLabels,
    sizeof(kLabels) / sizeof(kLabels[0]),
    kTimers,
    sizeof(kTimers) / sizeof(kTimers[0]),
};
