// Forms built from a description, tried on a small fixture form whose numbers are not the
// waiting window's, so that a form that only happens to look right cannot pass. The waiting
// window itself is looked at end to end, in the real Verif.exe.

#include "app/UnitVerif.h"
#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/win32/Application.h"
#include "platform/win32/Forms.h"
#include "platform/win32/UniqueHandle.h"
#include "tests/window/InitializedApplication.h"

#include "tests/support/Printers.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Texts beyond code page 1252, an ampersand that must not underline, and two labels: one
// described narrower than its text, one roomier than it, each in its own font and colour.
const TLabelDescription kLabels[] = {
    {"Narrow", 12, 7, 40, 10, "Ελληνικά & été", {"Arial", -19, fcDefaultCharset, clWindowText}},
    {"Roomy", 20, 40, 150, 30, "中文", {"MS Sans Serif", -11, fcDefaultCharset, clBtnFace}},
};
const wchar_t* const kLabelTexts[] = {
    L"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC & \u00E9t\u00E9", L"\u4E2D\u6587"};

const TFormDescription kFixture = {
    "Fixture", "Essai — Ελληνικά",
    230,       90,
    clBtnFace, {"MS Sans Serif", -11, fcDefaultCharset, clWindowText},
    96,        13,
    kLabels,   2,
    nullptr,   0,
};

class FixtureForm : public TForm {
  public:
    FixtureForm() : TForm(kFixture) {}
};

std::wstring TextOf(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

HFONT FontOf(HWND window) {
    return reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
}

LOGFONTW DescriptionOf(HFONT font) {
    LOGFONTW description = {};
    EXPECT_EQ(GetObjectW(font, sizeof(description), &description),
              static_cast<int>(sizeof(description)))
        << "not a font";
    return description;
}

// Measured on the screen the way a user's screen shows it, in a font made here.
struct Measure {
    int textHeight;
    SIZE extent;
};
Measure MeasureText(const wchar_t* face, int height, const wchar_t* text) {
    Measure measure = {};
    const UniqueFont font(CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                      DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face));
    const UniqueScreenDC screen(GetDC(nullptr));
    const ScopedSelectObject selected(screen.get(), font.get());
    TEXTMETRICW metrics = {};
    GetTextMetricsW(screen.get(), &metrics);
    measure.textHeight = metrics.tmHeight;
    RECT bounds = {};
    DrawTextW(screen.get(), text, -1, &bounds, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    measure.extent = {bounds.right - bounds.left, bounds.bottom - bounds.top};
    return measure;
}

// A child's place and size in its parent's client area.
RECT PlaceOf(HWND child) {
    RECT place = {};
    GetWindowRect(child, &place);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

SIZE ClientSizeOf(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    return {client.right, client.bottom};
}

// Builds forms as if the screen were set to another DPI, for the test's length only.
class ScreenPixelsPerInchOverride {
  public:
    explicit ScreenPixelsPerInchOverride(int pixelsPerInch) {
        SetScreenPixelsPerInchForTesting(pixelsPerInch);
    }
    ~ScreenPixelsPerInchOverride() { SetScreenPixelsPerInchForTesting(0); }
    ScreenPixelsPerInchOverride(const ScreenPixelsPerInchOverride&) = delete;
    ScreenPixelsPerInchOverride& operator=(const ScreenPixelsPerInchOverride&) = delete;
};

// The fixture as built at 96 DPI, whatever the test screen's own.
class FormTest : public testing::Test {
  protected:
    HWND Window() const { return HandleOf(form_); }
    HWND Label(int index) const {
        const TLabel* label = form_.FindLabel(kLabels[index].name);
        return label != nullptr ? HandleOf(*label) : nullptr;
    }

    ScreenPixelsPerInchOverride screen_{96};
    FixtureForm form_;
};

} // namespace

TEST_F(FormTest, IsAFixedToolWindowOwnedByTheApplicationsWindow) {
    ASSERT_NE(Window(), nullptr);
    EXPECT_EQ(TextOf(Window()), L"Essai \u2014 \u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC");

    const LONG style = GetWindowLongW(Window(), GWL_STYLE);
    const LONG exStyle = GetWindowLongW(Window(), GWL_EXSTYLE);
    EXPECT_NE(exStyle & WS_EX_TOOLWINDOW, 0) << "no small caption";
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_NE(style & WS_SYSMENU, 0) << "no close button";
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_EQ(style & WS_THICKFRAME, 0) << "can be resized";
    EXPECT_EQ(style & WS_CHILD, 0);
    // Owned, it has no taskbar button of its own; the application's window has it.
    ASSERT_NE(HandleOf(*Application), nullptr);
    EXPECT_EQ(GetWindow(Window(), GW_OWNER), HandleOf(*Application));
    EXPECT_EQ(exStyle & WS_EX_APPWINDOW, 0);

    const SIZE client = ClientSizeOf(Window());
    EXPECT_EQ(client.cx, 230);
    EXPECT_EQ(client.cy, 90);
}

TEST_F(FormTest, IsCentredOnTheWholeScreenWheneverShown) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    for (const char* when : {"first shown", "shown again after being moved away"}) {
        SCOPED_TRACE(when);
        ShowWindow(Window(), SW_SHOW);
        EXPECT_TRUE(IsWindowVisible(Window()));
        RECT frame = {};
        ASSERT_TRUE(GetWindowRect(Window(), &frame));
        EXPECT_NEAR(frame.left + frame.right, screenWidth, 1);
        EXPECT_NEAR(frame.top + frame.bottom, screenHeight, 1);

        ShowWindow(Window(), SW_HIDE);
        SetWindowPos(Window(), nullptr, 3, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

TEST_F(FormTest, LabelIsAStaticTextInItsOwnFontAtLeastAsLargeAsItsText) {
    EXPECT_EQ(form_.FindLabel("Missing"), nullptr);
    for (int i = 0; i < 2; ++i) {
        const TLabelDescription& described = kLabels[i];
        SCOPED_TRACE(described.name);
        const HWND label = Label(i);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(GetParent(label), Window());

        wchar_t className[32] = {};
        GetClassNameW(label, className, 32);
        EXPECT_EQ(lstrcmpiW(className, L"Static"), 0);
        const LONG style = GetWindowLongW(label, GWL_STYLE);
        EXPECT_EQ(style & SS_TYPEMASK, SS_LEFT);
        EXPECT_NE(style & SS_NOPREFIX, 0) << "would underline after an ampersand";
        EXPECT_NE(style & WS_VISIBLE, 0);
        EXPECT_EQ(TextOf(label), kLabelTexts[i]);

        const HFONT font = FontOf(label);
        ASSERT_NE(font, nullptr) << "drawn in the system font";
        const LOGFONTW face = DescriptionOf(font);
        wchar_t expectedFace[LF_FACESIZE] = {};
        MultiByteToWideChar(CP_UTF8, 0, described.font.name, -1, expectedFace, LF_FACESIZE);
        EXPECT_STREQ(face.lfFaceName, expectedFace);
        EXPECT_EQ(face.lfHeight, described.font.height);
        EXPECT_EQ(face.lfCharSet, described.font.charset);
        EXPECT_LE(face.lfWeight, FW_NORMAL);
        EXPECT_FALSE(face.lfItalic);

        // At its place, at least its described size, and never cutting its text where the
        // screen's font runs wider than the one it was laid out with.
        const RECT place = PlaceOf(label);
        EXPECT_EQ(place.left, described.left);
        EXPECT_EQ(place.top, described.top);
        const SIZE text = MeasureText(expectedFace, described.font.height, kLabelTexts[i]).extent;
        EXPECT_EQ(place.right - place.left, std::max<LONG>(described.width, text.cx));
        EXPECT_EQ(place.bottom - place.top, std::max<LONG>(described.height, text.cy));
    }
    // The fixture means to show both ways of sizing.
    const SIZE narrow = MeasureText(L"Arial", -19, kLabelTexts[0]).extent;
    EXPECT_GT(narrow.cx, kLabels[0].width);
    const SIZE roomy = MeasureText(L"MS Sans Serif", -11, kLabelTexts[1]).extent;
    EXPECT_LT(roomy.cx, kLabels[1].width);
}

// Each label's text in its own colour, on the form's colour, not the control's defaults.
TEST_F(FormTest, PaintsEachLabelsColourOnTheFormsColour) {
    const int textColours[] = {COLOR_WINDOWTEXT, COLOR_BTNFACE};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(kLabels[i].name);
        HDC memory = CreateCompatibleDC(nullptr);
        ASSERT_NE(memory, nullptr);
        SetTextColor(memory, RGB(1, 2, 3));
        SetBkColor(memory, RGB(4, 5, 6));
        const LRESULT brush =
            SendMessageW(Window(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(memory),
                         reinterpret_cast<LPARAM>(Label(i)));
        EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), GetSysColorBrush(COLOR_BTNFACE));
        EXPECT_EQ(GetTextColor(memory), GetSysColor(textColours[i]));
        EXPECT_EQ(GetBkColor(memory), GetSysColor(COLOR_BTNFACE));
        DeleteDC(memory);
    }

    // What the screen shows: the face colour in the client area, away from the labels.
    ShowWindow(Window(), SW_SHOW);
    RedrawWindow(Window(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
    const ScopedWindowDC client(Window());
    EXPECT_EQ(GetPixel(client.get(), 225, 85), GetSysColor(COLOR_BTNFACE));
}

TEST(Form, FontsAndWindowsGoWithTheForm) {
    HWND window = nullptr;
    HFONT fonts[2] = {};
    {
        ScreenPixelsPerInchOverride screen(96);
        FixtureForm form;
        window = HandleOf(form);
        for (int i = 0; i < 2; ++i) {
            const TLabel* label = form.FindLabel(kLabels[i].name);
            ASSERT_NE(label, nullptr);
            fonts[i] = FontOf(HandleOf(*label));
            ASSERT_EQ(GetObjectType(fonts[i]), static_cast<DWORD>(OBJ_FONT));
        }
        EXPECT_NE(fonts[0], fonts[1]) << "the labels share a font";
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetObjectType(fonts[0]), 0u) << "a label's font leaks";
    EXPECT_EQ(GetObjectType(fonts[1]), 0u) << "a label's font leaks";
}

// The sizes follow the ratio of the form font's text height at the screen's DPI to the
// description's text height, not the DPI's own ratio; fonts are scaled by the same ratio.
TEST(Form, ScalesToTheScreenByTheTextHeightOfItsFont) {
    const struct {
        const char* fault;
        int pixelsPerInch;
    } cases[] = {
        {"changes anything at the designed DPI", 96},
        {"scales by the DPI's ratio instead of the text height's", 120},
        {"rounds the larger sizes wrong", 144},
        {"cannot shrink", 72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ScreenPixelsPerInchOverride screen(c.pixelsPerInch);
        FixtureForm form;
        ASSERT_NE(HandleOf(form), nullptr);
        int m = 1, d = 1;
        if (c.pixelsPerInch != 96) {
            m = MeasureText(L"MS Sans Serif", MulDiv(-11, c.pixelsPerInch, 96), L"").textHeight;
            d = 13;
        }
        const SIZE client = ClientSizeOf(HandleOf(form));
        EXPECT_EQ(client.cx, MulDiv(230, m, d));
        EXPECT_EQ(client.cy, MulDiv(90, m, d));
        for (const TLabelDescription& described : kLabels) {
            SCOPED_TRACE(described.name);
            const TLabel* found = form.FindLabel(described.name);
            ASSERT_NE(found, nullptr);
            const HWND label = HandleOf(*found);
            const RECT place = PlaceOf(label);
            EXPECT_EQ(place.left, MulDiv(described.left, m, d));
            EXPECT_EQ(place.top, MulDiv(described.top, m, d));
            EXPECT_GE(place.right - place.left, MulDiv(described.width, m, d));
            EXPECT_GE(place.bottom - place.top, MulDiv(described.height, m, d));
            EXPECT_EQ(DescriptionOf(FontOf(label)).lfHeight, MulDiv(described.font.height, m, d));
        }
    }
}

// The waiting window's constructor picks its components by the names its description
// gives them; a name that does not match would leave a null the timer's handler runs into.
TEST(VerificationForm, FindsItsComponentsByTheirNames) {
    TForm_Verification form;
    ASSERT_NE(form.Timer1, nullptr);
    // Before any message is dispatched: the work must not run on the test's folder.
    form.Timer1->SetEnabled(false);
    EXPECT_EQ(form.FindTimer("Timer1"), form.Timer1);
    ASSERT_NE(form.Label1, nullptr);
    EXPECT_EQ(form.FindLabel("Label1"), form.Label1);
    EXPECT_EQ(GetParent(HandleOf(*form.Label1)), HandleOf(form));
}

// The whole run waits for the waiting window's first tick, a second after the window is
// built: each second more is a second more before the product starts. A timer armed for
// 1.5 s just after the form must tick after the form's, however late this thread comes to
// its queue, since the expired timers come in the order they expired.
TEST(VerificationForm, TicksASecondAfterItIsBuilt) {
    const DWORD start = GetTickCount();
    TForm_Verification form;
    const UINT_PTR later = SetTimer(nullptr, 0, 1500, nullptr);
    ASSERT_NE(later, 0u);
    // Taken off the queue undispatched: the work must not run on the test's folder.
    MSG tick = {};
    bool taken = false;
    while (!taken && GetTickCount() - start < 10000) {
        taken = PeekMessageW(&tick, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE) != FALSE;
        if (!taken) {
            Sleep(5);
        }
    }
    const DWORD elapsed = GetTickCount() - start;
    form.Timer1->SetEnabled(false);
    KillTimer(nullptr, later);
    ASSERT_TRUE(taken) << "no tick within 10 s";
    EXPECT_NE(tick.wParam, later) << "the waiting window's first tick came after 1.5 s";
    // Timers may come a clock step early.
    EXPECT_GE(elapsed, 900u);
}
