#pragma once

// A small form with one timer whose handler only records its ticks, so that the timer and
// the run can be watched without doing any of the program's work.

#include "platform/Forms.h"

#include <chrono>
#include <functional>

// What the form saw; it outlives the form, which the run destroys.
struct TickRecord {
    int ticks = 0;
    std::chrono::steady_clock::time_point built;
    std::chrono::steady_clock::time_point lastTick;
    bool visibleAtFirstTick = false;
    bool ownedByApplicationWindow = false;
};

struct TickFormSetup {
    TickRecord* record = nullptr;
    unsigned interval = 1000; // milliseconds
    bool enabled = true;
    // The handler stops the timer and terminates the application at this tick; 0: never.
    int stopAtTick = 0;
    // Run by the handler at the first tick, once it has stopped the timer.
    std::function<void()> atFirstTick;
};

class TTickForm : public TForm {
  public:
    // CreateForm builds forms without arguments: the next form takes the setup given here.
    static void SetUpNext(const TickFormSetup& setup);

    TTickForm();

    TTimer* Timer1;

    void Timer1Timer(TObject* Sender);

  private:
    TickFormSetup setup_;
};
