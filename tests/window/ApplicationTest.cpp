#include "platform/Application.h"
#include "platform/win32/Application.h"
#include "platform/win32/Forms.h"

#include "tests/support/Printers.h"
#include "tests/window/InitializedApplication.h"
#include "tests/window/TickForm.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

TEST(ApplicationTitle, IsTheExeNameCutAtItsFirstDotInLowerCaseAfterTheFirstLetter) {
    const struct {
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
        {"leaves accented capitals", "C:\\ÉTÉ\\ÉTÉ.EXE", "Été"},
        {"leaves Greek capitals", "C:\\Ελληνικά\\ΔΟΚΙΜΗ.EXE", "Δοκιμη"},
        {"leaves Cyrillic capitals", "C:\\ПРОВЕРКА.EXE", "Проверка"},
        {"mangles a script without case", "C:\\中文产品\\中文.EXE", "中文"},
        {"mangles a first letter beyond the BMP", "C:\\😀AB.EXE", "😀ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_EQ(ApplicationTitleOf(c.exeName), c.title);
    }
}

TEST(ApplicationExeName, IsTheWholePathOfTheRunningExe) {
    const Utf8String exeName = Application->ExeName();
    ASSERT_GT(exeName.size(), 3u);
    EXPECT_EQ(exeName[1], ':');
    EXPECT_EQ(exeName.substr(exeName.find_last_of('\\') + 1), "window_tests.exe");
    wchar_t wide[1024] = {};
    ASSERT_GT(MultiByteToWideChar(CP_UTF8, 0, exeName.c_str(), -1, wide, 1024), 0);
    EXPECT_NE(GetFileAttributesW(wide), INVALID_FILE_ATTRIBUTES) << exeName.c_str();
}

// The application's window carries the taskbar entry that the tool window lacks, and must
// never be seen.
TEST(ApplicationWindow, IsVisibleZeroSizedUnownedAndTitledAfterTheExe) {
    HWND window = HandleOf(*Application);
    ASSERT_NE(window, nullptr);

    EXPECT_TRUE(IsWindowVisible(window));
    RECT frame = {};
    ASSERT_TRUE(GetWindowRect(window, &frame));
    EXPECT_EQ(frame.right - frame.left, 0);
    EXPECT_EQ(frame.bottom - frame.top, 0);
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
    EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0)
        << "a tool window gets no taskbar entry";

    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"window_tests");
}

// Closing the waiting window ends the run at once: its timer's work never starts. The timer
// would end the run too, three seconds on, after its first tick.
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
        setup.interval = 3000;
        setup.stopAtTick = 1;
        TTickForm::SetUpNext(setup);
        TTickForm* form = nullptr;
        Application->CreateForm(&form);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(Application->MainForm(), form);
        HWND window = HandleOf(*form);
        HWND closed = c.onTheTaskbarEntry ? HandleOf(*Application) : window;
        // What the close button or the taskbar's menu sends; queued, it comes once the run
        // has shown the form.
        ASSERT_TRUE(PostMessageW(closed, WM_SYSCOMMAND, SC_CLOSE, 0));

        Application->Run();

        EXPECT_EQ(record.ticks, 0) << "the run went on to the timer's tick";
        EXPECT_FALSE(IsWindow(window)) << "the run left its form behind";
        EXPECT_EQ(Application->MainForm(), nullptr) << "the next run would show a dead form";
    }
    EXPECT_TRUE(IsWindow(HandleOf(*Application)));
}

namespace {

// What the form's thread saw once the background work of its first tick had returned.
struct AfterTheWork {
    bool formKept = false; // the form still on screen
    bool quitAsked = true; // a quit already waiting
    int ticks = 0;
};

// Runs a small form whose first tick hands its window to inTick, which runs work in the
// background, and reads what followed.
AfterTheWork RunWorkAtFirstTick(const std::function<void(HWND form)>& inTick) {
    AfterTheWork after;
    TickRecord record;
    TickFormSetup setup;
    setup.record = &record;
    setup.interval = 100;
    setup.stopAtTick = 1;
    TTickForm* form = nullptr;
    setup.atFirstTick = [&] {
        const HWND window = HandleOf(*form);
        inTick(window);
        after.formKept = IsWindow(window) && IsWindowVisible(window);
        MSG quit = {};
        after.quitAsked = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
    };
    TTickForm::SetUpNext(setup);
    Application->CreateForm(&form);
    EXPECT_NE(form, nullptr);
    Application->Run();
    after.ticks = record.ticks;
    return after;
}

} // namespace

// The program's work runs in the background while the form stays on screen: the form must
// answer meanwhile, and a close as the user gives it, with the form's button or the taskbar
// entry's, must neither end the run nor take the form away under the work.
TEST(ApplicationRunInBackground, AnswersAndRefusesTheMainFormsCloseWhileTheWorkRuns) {
    DWORD workThread = 0;
    bool answered = false, closesHandled = false;
    const AfterTheWork after = RunWorkAtFirstTick([&](HWND window) {
        Application->RunInBackgroundAndWait(L"test work", [&] {
            workThread = GetCurrentThreadId();
            DWORD_PTR result = 0;
            answered =
                SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
            // Sent, not posted: each is handled before the call returns.
            closesHandled = SendMessageTimeoutW(window, WM_SYSCOMMAND, SC_CLOSE, 0,
                                                SMTO_ABORTIFHUNG, 5000, &result) != 0 &&
                            SendMessageTimeoutW(HandleOf(*Application), WM_SYSCOMMAND, SC_CLOSE, 0,
                                                SMTO_ABORTIFHUNG, 5000, &result) != 0;
        });
    });

    EXPECT_NE(workThread, 0u) << "the work never ran";
    EXPECT_NE(workThread, GetCurrentThreadId()) << "the work ran on the window's thread";
    EXPECT_TRUE(answered) << "the form did not answer while the work ran";
    EXPECT_TRUE(closesHandled);
    EXPECT_TRUE(after.formKept) << "the close took the form away under the work";
    EXPECT_FALSE(after.quitAsked) << "the close ended the run under the work";
    EXPECT_EQ(after.ticks, 1);
}

namespace {

// The thread a background work ran on, with a handle that shows when it has ended, and
// whether the form answered while the work ran.
struct WorkThread {
    DWORD id = 0;
    HANDLE handle = nullptr;
    bool answered = false;

    ~WorkThread() {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
    void Record(HWND form) {
        id = GetCurrentThreadId();
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &handle,
                        SYNCHRONIZE, FALSE, 0);
        DWORD_PTR result = 0;
        answered = SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
    }
    bool Ended() const { return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }
};

} // namespace

// An update's install and its new launcher's trial are two works under the run's one hold:
// under Wine a thread for each costs a megabyte of stack more. Each work, and one run
// without an outer hold, must still run off the form's thread while the form answers, and
// no thread may outlive its hold.
TEST(ApplicationRunInBackground, TheWorksOfOneHoldShareAThreadThatEndsWithIt) {
    WorkThread first, second, alone;
    bool firstAliveForTheSecond = false, endedWithTheHold = false, endedWithTheCall = false;
    RunWorkAtFirstTick([&](HWND window) {
        {
            const TWorkUnderWay underWay(*Application);
            Application->RunInBackgroundAndWait(L"first test work", [&] { first.Record(window); });
            Application->RunInBackgroundAndWait(L"second test work", [&] {
                second.Record(window);
                firstAliveForTheSecond = first.handle != nullptr && !first.Ended();
            });
        }
        endedWithTheHold = second.handle != nullptr && second.Ended();
        Application->RunInBackgroundAndWait(L"test work alone", [&] { alone.Record(window); });
        endedWithTheCall = alone.handle != nullptr && alone.Ended();
    });

    for (const WorkThread* work : {&first, &second, &alone}) {
        EXPECT_NE(work->id, 0u) << "a work never ran";
        EXPECT_NE(work->id, GetCurrentThreadId()) << "a work ran on the form's thread";
        EXPECT_TRUE(work->answered) << "the form did not answer while a work ran";
    }
    EXPECT_TRUE(second.id == first.id && firstAliveForTheSecond)
        << "the second work had a thread of its own";
    EXPECT_TRUE(endedWithTheHold) << "the works' thread outlived their hold";
    EXPECT_TRUE(endedWithTheCall) << "a work's thread outlived its call";
}

// Without the declaration Windows draws the forms as a 96 DPI bitmap stretched to the
// screen's scale, and a window made before it keeps that; Wine counts every program aware,
// so only the order can be seen here.
TEST(ApplicationInitialize, DeclaresDpiAwarenessBeforeAnyWindow) {
    const DpiDeclarationSeen declaration = DpiDeclarationForTesting();
    ASSERT_TRUE(declaration.declared);
    EXPECT_TRUE(declaration.made) << "refused";
    EXPECT_EQ(declaration.classesBefore, 0) << "declared once a window could be made";
}

// A quit that comes while the work is under way, even in a loop that would end on it as a
// dialog's does, waits until the work is over; then it ends the run with its own code.
TEST(ApplicationWorkUnderWay, HoldsAQuitInEveryLoopUntilTheWorkIsOver) {
    bool quitSeenUnderWay = false;
    {
        const TWorkUnderWay underWay(*Application);
        PostQuitMessage(7);
        // A modal loop of its own, as MessageBoxW runs one.
        const DWORD end = GetTickCount() + 200;
        MSG message = {};
        while (GetTickCount() < end) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                quitSeenUnderWay = quitSeenUnderWay || message.message == WM_QUIT;
            }
            Sleep(5);
        }
    }
    EXPECT_FALSE(quitSeenUnderWay) << "a loop ended on the quit under the work";
    MSG quit = {};
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit was lost";
    EXPECT_EQ(quit.wParam, 7u);
}

namespace {

// A window whose WM_APP runs a second background work, as a handler dispatched during the
// first one's wait may.
LRESULT CALLBACK NestedWorkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        auto* ran = reinterpret_cast<bool*>(lParam);
        Application->RunInBackgroundAndWait(L"inner test work", [ran] { *ran = true; });
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

// A second call from a handler that runs during the first one's wait waits for its own work;
// once it returns, the first work still runs, and the main form's close is still refused.
TEST(ApplicationRunInBackground, ANestedCallLeavesTheOuterWorkGuarded) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = NestedWorkProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VerifNestedWorkTest";
    RegisterClassW(&windowClass);
    const HWND nester = CreateWindowExW(0, L"VerifNestedWorkTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(nester, nullptr);

    bool innerRan = false, closeHandled = false;
    const AfterTheWork after = RunWorkAtFirstTick([&](HWND window) {
        Application->RunInBackgroundAndWait(L"outer test work", [&] {
            DWORD_PTR result = 0;
            SendMessageTimeoutW(nester, WM_APP, 0, reinterpret_cast<LPARAM>(&innerRan),
                                SMTO_ABORTIFHUNG, 5000, &result);
            closeHandled = SendMessageTimeoutW(window, WM_SYSCOMMAND, SC_CLOSE, 0, SMTO_ABORTIFHUNG,
                                               5000, &result) != 0;
        });
    });
    DestroyWindow(nester);

    EXPECT_TRUE(innerRan) << "the nested work never ran";
    EXPECT_TRUE(closeHandled);
    EXPECT_TRUE(after.formKept) << "the close took the form away under the outer work";
    EXPECT_FALSE(after.quitAsked) << "the close ended the run under the outer work";
    EXPECT_EQ(after.ticks, 1);
}
