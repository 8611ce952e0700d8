/*
 * Builds the real waiting window and reads it back through the Win32 API: styles, place, fonts,
 * colours, and what is left once it is destroyed. The fixture's tests hold exact pixel figures and
 * are skipped unless the screen is at 96 DPI; the others build a form of their own. In each case
 * the form's timer is stopped right after the form is built, since its tick would start the real
 * work. The last test builds the form under simulated DPI values and works out the expected sizes
 * from the font it really got.
 */
#include "app/UnitVerif.h"

#include "tests/support/Printers.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

int ScreenPixelsPerInch() {
    HDC screen = GetDC(nullptr);
    const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return pixelsPerInch;
}

// A handle that is not a font records a failure but does not stop the test; the caller then gets a
// description that is all zero.
LOGFONTA FontOf(HGDIOBJ font) {
    LOGFONTA description = {};
    EXPECT_EQ(GetObjectA(font, sizeof(description), &description),
              static_cast<int>(sizeof(description)))
        << "not a font";
    return description;
}

int TextHeightOf(HGDIOBJ font) {
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(screen, font);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(screen, &metrics);
    // The font has to leave the device context before that is released, since a font still
    // selected cannot be deleted properly.
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return metrics.tmHeight;
}

SIZE TextExtentOf(HGDIOBJ font, const char* text) {
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(screen, font);
    SIZE extent = {};
    GetTextExtentPoint32A(screen, text, lstrlenA(text), &extent);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return extent;
}

// A child's place and size in its parent's client area.
RECT PlaceOf(HWND child) {
    RECT place = {};
    GetWindowRect(child, &place);
    // The two points are the rectangle's corners, turned from screen coordinates into the
    // parent's.
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

SIZE ClientSizeOf(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    // A client rectangle starts at 0, 0, so its right and bottom are its width and height.
    return {client.right, client.bottom};
}

// Timer1Timer would run the real installer and launcher on the test's folder: the tests
// stop the timer as soon as the form is built, before any message is dispatched.
void StopTheWork(TForm_Verification& form) {
    // A failed ASSERT leaves this function only; the test that called it goes on.
    ASSERT_NE(form.Timer1, nullptr);
    form.Timer1->SetEnabled(false);
}

// The waiting window as built at the test screen's 96 dots per inch.
class VerificationFormTest : public testing::Test {
  protected:
    void SetUp() override {
        // The form is already built when SetUp starts, so its timer is stopped first, before the
        // DPI check can skip the test.
        StopTheWork(form_);
        if (ScreenPixelsPerInch() != 96) {
            GTEST_SKIP() << "the screen is at " << ScreenPixelsPerInch() << " DPI, not 96";
        }
    }

    HWND Window() const { return static_cast<HWND>(form_.Handle()); }
    HWND Label() const { return static_cast<HWND>(form_.Label1->Handle()); }

    // Googletest makes a new fixture for each test, so each one gets a form that no other has
    // moved or shown.
    TForm_Verification form_;
};

} // namespace

TEST(VerificationForm, TimerIsArmedForOneSecondWhenBuilt) {
    TForm_Verification form;
    ASSERT_NE(form.Timer1, nullptr);
    // Read before StopTheWork, which would turn it off; the check itself can wait until the timer
    // is stopped.
    const bool enabled = form.Timer1->Enabled();
    StopTheWork(form);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(form.Timer1->Interval(), 1000u);
    EXPECT_EQ(form.FindTimer("Timer1"), form.Timer1);
}

TEST_F(VerificationFormTest, IsAFixedToolWindowWithOnlyACloseButton) {
    ASSERT_NE(Window(), nullptr);
    char caption[64] = {};
    GetWindowTextA(Window(), caption, sizeof(caption));
    EXPECT_STREQ(caption, "Lancement en cours...");

    const LONG style = GetWindowLongA(Window(), GWL_STYLE);
    const LONG exStyle = GetWindowLongA(Window(), GWL_EXSTYLE);
    EXPECT_NE(exStyle & WS_EX_TOOLWINDOW, 0) << "no small caption";
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME; a test for non-zero would pass
    // with a border alone.
    EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
    EXPECT_NE(style & WS_SYSMENU, 0) << "no close button";
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_EQ(style & WS_THICKFRAME, 0) << "can be resized";
    EXPECT_EQ(style & WS_CHILD, 0);
    // Owned, it has no taskbar button of its own; the application's window has it.
    EXPECT_EQ(GetWindow(Window(), GW_OWNER), Application->Handle());
    EXPECT_EQ(exStyle & WS_EX_APPWINDOW, 0);

    const SIZE client = ClientSizeOf(Window());
    EXPECT_EQ(client.cx, 308);
    EXPECT_EQ(client.cy, 92);
}

TEST_F(VerificationFormTest, IsCentredOnTheScreenWheneverShown) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    for (const char* when : {"first shown", "shown again after being moved away"}) {
        SCOPED_TRACE(when);
        form_.Show();
        EXPECT_TRUE(IsWindowVisible(Window()));
        RECT frame = {};
        ASSERT_TRUE(GetWindowRect(Window(), &frame));
        // Centred, the two margins are equal, so left + right gives the screen's width: a frame
        // 314 wide on a screen of 1024 lies from 355 to 669, which adds up to 1024. An odd
        // remainder shifts the sum by 1.
        EXPECT_NEAR(frame.left + frame.right, screenWidth, 1);
        EXPECT_NEAR(frame.top + frame.bottom, screenHeight, 1);

        // Hidden and moved to a corner, the window passes the second round only if Show centres it
        // again.
        ShowWindow(Window(), SW_HIDE);
        SetWindowPos(Window(), nullptr, 3, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

TEST_F(VerificationFormTest, LabelIsAStaticTextInArial14AtItsPlace) {
    ASSERT_NE(form_.Label1, nullptr);
    EXPECT_EQ(form_.FindLabel("Label1"), form_.Label1);
    EXPECT_EQ(form_.FindLabel("Label2"), nullptr);
    ASSERT_NE(Label(), nullptr);
    EXPECT_EQ(GetParent(Label()), Window());

    char className[32] = {};
    GetClassNameA(Label(), className, sizeof(className));
    EXPECT_EQ(lstrcmpiA(className, "Static"), 0) << className;
    const LONG style = GetWindowLongA(Label(), GWL_STYLE);
    // SS_LEFT is 0, so it cannot be tested as a bit; the whole type field is compared.
    EXPECT_EQ(style & SS_TYPEMASK, SS_LEFT);
    EXPECT_NE(style & SS_NOPREFIX, 0) << "would underline after an ampersand";
    // IsWindowVisible also asks whether the parent is visible, and the form may not be shown yet.
    // The label's own WS_VISIBLE bit is checked next.
    EXPECT_TRUE(IsWindowVisible(Label()) || !IsWindowVisible(Window()));
    EXPECT_NE(style & WS_VISIBLE, 0);

    char text[32] = {};
    GetWindowTextA(Label(), text, sizeof(text));
    EXPECT_STREQ(text, "Patientez...");
    EXPECT_EQ(form_.Label1->Caption(), "Patientez...");

    const RECT place = PlaceOf(Label());
    EXPECT_EQ(place.left, 104);
    EXPECT_EQ(place.top, 29);

    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(Label(), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr) << "drawn in the system font";
    const LOGFONTA description = FontOf(font);
    EXPECT_STREQ(description.lfFaceName, "Arial");
    // 14 points at 96 DPI are 14 * 96 / 72 = 18.67, rounded to 19. The minus sign asks for the
    // height of the characters rather than of the whole cell.
    EXPECT_EQ(description.lfHeight, -19);
    EXPECT_EQ(description.lfCharSet, ANSI_CHARSET);
    EXPECT_LE(description.lfWeight, FW_NORMAL);
    EXPECT_FALSE(description.lfItalic);

    // At least its designed size, and never cutting its text where the screen's Arial runs
    // wider than the one it was laid out with.
    const SIZE extent = TextExtentOf(font, "Patientez...");
    EXPECT_GE(place.right - place.left, 93);
    EXPECT_GE(place.bottom - place.top, 22);
    EXPECT_GE(place.right - place.left, extent.cx);
    EXPECT_GE(place.bottom - place.top, extent.cy);
}

TEST_F(VerificationFormTest, FormFontIsMsSansSerif8) {
    ASSERT_NE(form_.FontHandle(), nullptr);
    const LOGFONTA description = FontOf(form_.FontHandle());
    EXPECT_STREQ(description.lfFaceName, "MS Sans Serif");
    // 8 points at 96 DPI: 8 * 96 / 72 = 10.67, rounded to 11.
    EXPECT_EQ(description.lfHeight, -11);
    EXPECT_EQ(description.lfCharSet, DEFAULT_CHARSET);
}

// Window text on the button face, as the form around it, not the control's defaults.
TEST_F(VerificationFormTest, LabelAndFormPaintWindowTextOnButtonFace) {
    HDC memory = CreateCompatibleDC(nullptr);
    ASSERT_NE(memory, nullptr);
    // Marks the device context with odd colours, so that a handler which sets none is noticed.
    SetTextColor(memory, RGB(1, 2, 3));
    SetBkColor(memory, RGB(4, 5, 6));
    const LRESULT brush =
        SendMessageA(Window(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(memory),
                     reinterpret_cast<LPARAM>(Label()));
    // The system keeps one brush for each of its colours, so the handles can be compared and
    // nobody has to delete them.
    EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), GetSysColorBrush(COLOR_BTNFACE));
    EXPECT_EQ(GetTextColor(memory), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(GetBkColor(memory), GetSysColor(COLOR_BTNFACE));
    DeleteDC(memory);

    // What the screen shows: the face colour in the client area, away from the label.
    form_.Show();
    // RDW_UPDATENOW has the window painted before the call returns, so the pixel can be read
    // without a message loop.
    RedrawWindow(Window(), nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
    HDC client = GetDC(Window());
    // Inside the 308 by 92 client area, and left of and below the label's corner at 104, 29.
    EXPECT_EQ(GetPixel(client, 10, 80), GetSysColor(COLOR_BTNFACE));
    ReleaseDC(Window(), client);
}

TEST(VerificationForm, FontsAndWindowsGoWithTheForm) {
    HWND window = nullptr;
    HGDIOBJ formFont = nullptr;
    HGDIOBJ labelFont = nullptr;
    {
        TForm_Verification form;
        StopTheWork(form);
        // The handles are taken while the form lives, since it cannot be asked for them
        // afterwards.
        window = static_cast<HWND>(form.Handle());
        formFont = static_cast<HGDIOBJ>(form.FontHandle());
        labelFont = reinterpret_cast<HGDIOBJ>(
            SendMessageA(static_cast<HWND>(form.Label1->Handle()), WM_GETFONT, 0, 0));
        // Shows that both handles were fonts to begin with; without this, the 0 expected after the
        // form's end would prove nothing.
        ASSERT_EQ(GetObjectType(formFont), static_cast<DWORD>(OBJ_FONT));
        ASSERT_EQ(GetObjectType(labelFont), static_cast<DWORD>(OBJ_FONT));
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetObjectType(formFont), 0u) << "the form's font leaks";
    EXPECT_EQ(GetObjectType(labelFont), 0u) << "the label's font leaks";
}

namespace {

// Builds forms as if the screen were set to another DPI, for the test's length only.
class ScreenPixelsPerInchOverride {
  public:
    explicit ScreenPixelsPerInchOverride(int pixelsPerInch) {
        SetScreenPixelsPerInchForTesting(pixelsPerInch);
    }
    // 0 ends the override. As a destructor it also runs when an ASSERT leaves the test early, so
    // later tests see the real screen.
    ~ScreenPixelsPerInchOverride() { SetScreenPixelsPerInchForTesting(0); }
};

} // namespace

// The font follows the screen's DPI; the window, the label's place and size and its font
// follow the ratio of the new font's text height to 13, not the DPI's ratio.
TEST(VerificationForm, ScalesToTheScreenByTheTextHeightOfItsFont) {
    const struct {
        const char* fault;
        int pixelsPerInch;
    } cases[] = {
        {"scales at the designed DPI, where nothing may change", 96},
        {"scales by the DPI's ratio instead of the text height's", 120},
        {"rounds the larger sizes wrong", 144},
        {"cannot shrink", 72},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // Declared before the form, so that it is in force while the form is built and ends only
        // after the form is gone.
        ScreenPixelsPerInchOverride screen(c.pixelsPerInch);
        TForm_Verification form;
        StopTheWork(form);
        HWND window = static_cast<HWND>(form.Handle());
        HWND label = static_cast<HWND>(form.Label1->Handle());
        ASSERT_NE(window, nullptr);
        ASSERT_NE(label, nullptr);

        const LOGFONTA formFont = FontOf(form.FontHandle());
        // MulDiv rounds to the nearest whole number: at 120 DPI, -11 * 120 / 96 = -13.75 gives
        // -14.
        EXPECT_EQ(formFont.lfHeight, MulDiv(-11, c.pixelsPerInch, 96));
        int m = 1, d = 1;
        if (c.pixelsPerInch != 96) {
            // Measured, not calculated, since a font's text height does not grow exactly with the
            // DPI. Were it 16 at 120 DPI, the client area would be 308 * 16 / 13 = 379 wide, where
            // the DPI's ratio would give 385.
            m = TextHeightOf(form.FontHandle());
            d = 13;
        }
        // Multiplied crosswise, so that the form may hold the same ratio in other terms, such as
        // 32 / 26 for 16 / 13.
        EXPECT_EQ(form.ScaleM() * d, form.ScaleD() * m);

        const SIZE client = ClientSizeOf(window);
        EXPECT_EQ(client.cx, MulDiv(308, m, d));
        EXPECT_EQ(client.cy, MulDiv(92, m, d));
        const RECT place = PlaceOf(label);
        EXPECT_EQ(place.left, MulDiv(104, m, d));
        EXPECT_EQ(place.top, MulDiv(29, m, d));
        // Lower bounds only, since the label may grow to fit its text.
        EXPECT_GE(place.right - place.left, MulDiv(93, m, d));
        EXPECT_GE(place.bottom - place.top, MulDiv(22, m, d));
        const LOGFONTA labelFont =
            FontOf(reinterpret_cast<HGDIOBJ>(SendMessageA(label, WM_GETFONT, 0, 0)));
        // The label's font follows the text height too: with 16 / 13, -19 becomes -23, where 120 /
        // 96 would give -24.
        EXPECT_EQ(labelFont.lfHeight, MulDiv(-19, m, d));
    }
}
