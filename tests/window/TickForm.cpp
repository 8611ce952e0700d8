#include "tests/window/TickForm.h"

#include "platform/Application.h"
#include "platform/win32/Application.h"
#include "platform/win32/Forms.h"

#include <windows.h>

namespace {

TickFormSetup g_next;
TTimerDescription g_timers[1];
const TLabelDescription kLabels[] = {
    {"Label1", 8, 8, 120, 16, "Tic", {"MS Sans Serif", -11, fcDefaultCharset, clWindowText}},
};
const TFormDescription kDescription = {
    "TickForm", "Tic tac", 200,
    60,         clBtnFace, {"MS Sans Serif", -11, fcDefaultCharset, clWindowText},
    96,         13,        kLabels,
    1,          g_timers,  1,
};

const TFormDescription& NextDescription() {
    g_timers[0] = {"Timer1", g_next.interval, g_next.enabled,
                   static_cast<TNotifyEvent>(&TTickForm::Timer1Timer)};
    return kDescription;
}

} // namespace

void TTickForm::SetUpNext(const TickFormSetup& setup) {
    g_next = setup;
}

TTickForm::TTickForm() : TForm(NextDescription()), Timer1(FindTimer("Timer1")), setup_(g_next) {
    if (setup_.record != nullptr) {
        setup_.record->built = std::chrono::steady_clock::now();
    }
}

void TTickForm::Timer1Timer(TObject* /*Sender*/) {
    TickRecord* record = setup_.record;
    if (record != nullptr) {
        record->lastTick = std::chrono::steady_clock::now();
        if (record->ticks == 0 && setup_.atFirstTick) {
            // As the program's handler does: the timer off first, so that no tick comes in
            // while the messages are dispatched during the work.
            Timer1->SetEnabled(false);
            setup_.atFirstTick();
        }
        if (++record->ticks == 1) {
            HWND window = HandleOf(*this);
            record->visibleAtFirstTick = IsWindowVisible(window) != FALSE;
            record->ownedByApplicationWindow =
                GetWindow(window, GW_OWNER) == HandleOf(*Application);
        }
        if (record->ticks == setup_.stopAtTick) {
            Timer1->SetEnabled(false);
            Application->Terminate();
        }
    }
}
