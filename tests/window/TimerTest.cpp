#include "tests/window/TickForm.h"

#include "platform/Application.h"
#include "platform/win32/Forms.h"
#include "tests/window/InitializedApplication.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

long long MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<milliseconds>(to - from).count();
}

// Dispatches whatever comes to this thread for that long.
void PumpFor(milliseconds duration) {
    const Clock::time_point end = Clock::now() + duration;
    while (Clock::now() < end) {
        MSG message = {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        Sleep(5);
    }
}

// Waits for the thread's next WM_TIMER and takes it off the queue undispatched.
bool TakeTimerMessage(MSG* message, milliseconds timeout) {
    const Clock::time_point end = Clock::now() + timeout;
    while (Clock::now() < end) {
        if (PeekMessageW(message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
            return true;
        }
        Sleep(5);
    }
    return false;
}

} // namespace

// The program's whole work hangs on the first tick coming about one interval after the form
// is built, while the main form is on screen, and on ticks going on while enabled.
TEST(Timer, TicksEveryIntervalFromTheFormsBuildingWhileEnabled) {
    const struct {
        const char* fault;
        unsigned interval;
        int ticks;
    } cases[] = {
        {"not armed when built, or its first tick early", 1000, 1},
        {"ticks only once, or faster than its interval", 150, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        TickRecord record;
        TickFormSetup setup;
        setup.record = &record;
        setup.interval = c.interval;
        setup.stopAtTick = c.ticks;
        TTickForm::SetUpNext(setup);
        TTickForm* form = nullptr;
        Application->CreateForm(&form);
        ASSERT_NE(form, nullptr);

        Application->Run(); // the handler terminates it at the last tick

        EXPECT_EQ(record.ticks, c.ticks);
        const long long elapsed = MillisecondsBetween(record.built, record.lastTick);
        // Timers may come a clock step early; the upper bound only says "not stuck".
        EXPECT_GE(elapsed, static_cast<long long>(c.interval) * c.ticks * 9 / 10);
        EXPECT_LT(elapsed, static_cast<long long>(c.interval) * c.ticks + 10000);
        EXPECT_TRUE(record.visibleAtFirstTick);
        EXPECT_TRUE(record.ownedByApplicationWindow);
    }
}

// A timer stopped while its next tick already waits in the queue drops that tick: the
// program's handler stops its timer first so that its work runs once, however long the work
// keeps the thread busy.
TEST(Timer, StoppedTimerDropsATickAlreadyQueued) {
    TickRecord record;
    TickFormSetup setup;
    setup.record = &record;
    setup.interval = 30;
    TTickForm::SetUpNext(setup);
    TTickForm form;
    MSG tick = {};
    ASSERT_TRUE(TakeTimerMessage(&tick, milliseconds(5000)));
    DispatchMessageW(&tick);
    ASSERT_EQ(record.ticks, 1) << "the queued message is not this timer's tick";

    ASSERT_TRUE(TakeTimerMessage(&tick, milliseconds(5000)));
    form.Timer1->SetEnabled(false);
    DispatchMessageW(&tick);
    EXPECT_EQ(record.ticks, 1) << "a queued tick ran after the timer was stopped";

    PumpFor(milliseconds(300));
    EXPECT_EQ(record.ticks, 1) << "the timer still runs once stopped";
}

TEST(Timer, BuiltDisabledStaysSilentUntilEnabled) {
    TickRecord record;
    TickFormSetup setup;
    setup.record = &record;
    setup.interval = 30;
    setup.enabled = false;
    TTickForm::SetUpNext(setup);
    TTickForm form;

    PumpFor(milliseconds(300));
    EXPECT_EQ(record.ticks, 0) << "armed although built disabled";

    form.Timer1->SetEnabled(true);
    const Clock::time_point end = Clock::now() + milliseconds(5000);
    while (record.ticks == 0 && Clock::now() < end) {
        PumpFor(milliseconds(20));
    }
    EXPECT_GT(record.ticks, 0) << "enabling does not arm it";
}
