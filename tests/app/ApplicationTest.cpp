/*
 * Checks how the application's title is cut from an exe's path, what its window looks like to
 * Windows, and that closing either window ends the run. The tests of the window and of the run
 * work on the one global Application, so what one of them does to it is still there for the next.
 * The run's test uses a form whose timer records its ticks, and tells an early end by a count of
 * zero.
 */
#include "platform/Application.h"

#include "tests/app/TickForm.h"
#include "tests/support/Printers.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

TEST(ApplicationTitle, IsTheExeNameCutAtItsFirstDotInLowerCaseAfterTheFirstLetter) {
    const struct {
        // The mistake a failing row points to, shown in the trace; it is not the expected
        // behaviour.
        const char* fault;
        const char* exeName;
        const char* title;
    } cases[] = {
        {"keeps the capitals or the extension", "C:\\Produit\\VERIF.EXE", "Verif"},
        {"changes a name already in that case", "C:\\Produit\\Verif.exe", "Verif"},
        {"capitalises the first letter", "C:\\Produit\\verif.exe", "verif"},
        {"cuts at the last dot", "C:\\Produit\\SETUP.FR.EXE", "Setup"},
        {"cuts at a dot of the folder", "C:\\Mes.Produits\\LANCEUR", "Lanceur"},
        {"keeps the drive of a path relative to it", "C:VERIF.EXE", "Verif"},
        {"fails on a name of one letter", "C:\\A.EXE", "A"},
        {"fails on a name that is only an extension", "C:\\.EXE", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_EQ(ApplicationTitleOf(c.exeName), c.title);
    }
}

TEST(ApplicationTitle, LowersAccentedCapitalsByTheAnsiCodePage) {
    // The bytes below are É (C9) and é (E9) in code page 1252; under another one they may be other
    // characters, with other lower case forms.
    if (GetACP() != 1252) {
        GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 1252";
    }
    // "ÉTÉ.EXE" gives "Été".
    EXPECT_EQ(ApplicationTitleOf("C:\\\xC9T\xC9.EXE"), "\xC9t\xE9");
}

// The application's window carries the taskbar entry that the tool window lacks, and must
// never be seen.
TEST(ApplicationWindow, IsVisibleZeroSizedUnownedAndTitledAfterTheExe) {
    Application->Initialize();
    HWND window = static_cast<HWND>(Application->Handle());
    ASSERT_NE(window, nullptr);

    EXPECT_TRUE(IsWindowVisible(window));
    RECT frame = {};
    ASSERT_TRUE(GetWindowRect(window, &frame));
    EXPECT_EQ(frame.right - frame.left, 0);
    EXPECT_EQ(frame.bottom - frame.top, 0);
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
    EXPECT_EQ(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0)
        << "a tool window gets no taskbar entry";

    // The test's own exe is the running program, so the expected title comes from its path.
    char path[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
    char title[MAX_PATH] = {};
    GetWindowTextA(window, title, MAX_PATH);
    EXPECT_EQ(std::string(title), ApplicationTitleOf(path).c_str());
    EXPECT_EQ(Application->Title(), title);
}

// Closing the waiting window ends the run at once: its timer's work never starts.
TEST(ApplicationRun, EndsWhenTheMainFormOrTheTaskbarEntryIsClosed) {
    const struct {
        const char* fault;
        bool onTheTaskbarEntry;
    } cases[] = {
        {"the form's close button does not end the run", false},
        {"closing the taskbar entry does not end the run", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        TickRecord record;
        TickFormSetup setup;
        setup.record = &record;
        // Three seconds leave the queued close ample time to arrive before the first tick.
        setup.interval = 3000;
        setup.stopAtTick = 1; // ends the run if the close did not
        // Has to come before CreateForm, which builds the form itself and is given no settings.
        TTickForm::SetUpNext(setup);
        TTickForm* form = nullptr;
        Application->CreateForm(&form);
        ASSERT_NE(form, nullptr);
        HWND window = static_cast<HWND>(form->Handle());
        HWND closed = c.onTheTaskbarEntry ? static_cast<HWND>(Application->Handle()) : window;
        // What the close button or the taskbar's menu sends; queued, it comes once the run
        // has shown the form.
        ASSERT_TRUE(PostMessageA(closed, WM_SYSCOMMAND, SC_CLOSE, 0));

        Application->Run();

        EXPECT_EQ(record.ticks, 0) << "the run went on to the timer's tick";
        EXPECT_TRUE(Application->Terminated());
        EXPECT_FALSE(IsWindow(window)) << "the run left its form behind";
    }
    // The application's window outlives both runs, even the one whose close was sent to it, so a
    // later form still finds its owner.
    EXPECT_TRUE(IsWindow(static_cast<HWND>(Application->Handle())));
}
