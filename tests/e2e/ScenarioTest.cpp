// The real Verif.exe, copied into a temporary product folder beside a stub launcher, run
// as a process and driven through its windows as a person would.

#include "tests/e2e/UpdateLayout.h"
#include "tests/e2e/VerifDriver.h"
#include "tests/support/Files.h"
#include "tests/support/Folders.h"
#include "tests/support/Paths.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The waiting window as laid out at 96 DPI. On another screen it is scaled by the ratio of
// the form font's text height there to 13.
void ExpectWaitingWindow(const FormSeen& form, int dpi) {
    ASSERT_TRUE(form.found) << "the waiting window never showed with its label";
    const int textHeight = FormTextHeightAt(dpi);
    const auto scaled = [&](int size) { return dpi == 96 ? size : MulDiv(size, textHeight, 13); };
    SCOPED_TRACE("dpi " + std::to_string(dpi) + ", text height " + std::to_string(textHeight));
    EXPECT_EQ(form.caption, "Lancement en cours...");
    EXPECT_EQ(form.client.width, scaled(308));
    EXPECT_EQ(form.client.height, scaled(92));
    EXPECT_TRUE(form.toolWindow);
    EXPECT_TRUE(form.closeBox);
    EXPECT_FALSE(form.minimizeBox);
    EXPECT_FALSE(form.maximizeBox);
    EXPECT_FALSE(form.sizable);
    EXPECT_NEAR(form.window.left, (form.screen.width - form.window.width) / 2, 1);
    EXPECT_NEAR(form.window.top, (form.screen.height - form.window.height) / 2, 1);
    EXPECT_EQ(form.labelText, "Patientez...");
    EXPECT_STRCASEEQ(form.labelClass.c_str(), "Static");
    EXPECT_EQ(form.label.left, scaled(104));
    EXPECT_EQ(form.label.top, scaled(29));
    // Sized to its text in its own font, Arial 14 pt scaled by the same rule: in the
    // form's 8 pt font, or clipped, it would be narrower.
    const Box text = TextExtent("Arial", scaled(-19), ANSI_CHARSET, "Patientez...");
    if (dpi == 96) {
        EXPECT_EQ(form.label.width, text.width);
    }
    EXPECT_GE(form.label.width, text.width);
    EXPECT_GE(form.label.height, text.height);
    EXPECT_LE(form.label.left + form.label.width, form.client.width) << "the label is cut";
    // The application's own window: it owns the form and carries the taskbar entry.
    EXPECT_TRUE(form.hasOwner);
    EXPECT_TRUE(form.ownerVisible);
    EXPECT_EQ(form.ownerTitle, "Verif");
    EXPECT_EQ(form.owner.width, 0);
    EXPECT_EQ(form.owner.height, 0);
}

enum class Message { None, UpdateInstalled, LauncherMissing };

struct Scenario {
    const char* name;
    const char* fault; // what a failure of this row points at
    const char* folderName;
    bool launcherInstalled;
    bool updatePending;
    Act act;
    Message message;
    const char* startedBuild; // the stub that must start once; nullptr: none may start
};

const Scenario kScenarios[] = {
    {"NoUpdate",
     "the waiting window's caption, size, style, place or label; the launcher started with "
     "arguments, from another folder, twice or not at all; the tick early; a non-zero exit",
     "Produit", true, false, Act::PressOk, Message::None, "old"},
    {"FullUpdate",
     "the update not installed, its message wrong or not modal, a launcher started before OK, "
     "or the old launcher started instead of the new one",
     "Produit", true, true, Act::PressOk, Message::UpdateInstalled, "new"},
    {"LauncherMissing",
     "a missing launcher unreported, the message without the full path or its punctuation, or "
     "the program not ending after OK",
     "Produit", false, false, Act::PressOk, Message::LauncherMissing, nullptr},
    {"SpacesAndAccents",
     "a program folder with spaces and accented letters quoted, split or mangled on its way to "
     "the copies or the shell",
     "Produit été 2", true, true, Act::PressOk, Message::UpdateInstalled, "new"},
    {"SpacesAndAccentsLauncherMissing", "the path in the error message not shown as the text it is",
     "Produit été 2", false, false, Act::PressOk, Message::LauncherMissing, nullptr},
    {"ClosedBeforeFirstTick",
     "closing the waiting window not ending the run at once: the update installed or the "
     "launcher started anyway, or a non-zero exit",
     "Produit", true, true, Act::CloseBeforeTick, Message::None, nullptr},
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

// What the product folder held while the dialog showed.
struct AtDialog {
    size_t launcherRuns = 0;
    bool launcherDownloadGone = false;
    int imagesLeftInDownload = 0;
};

void RunScenario(const Scenario& scenario) {
    SCOPED_TRACE(scenario.fault);
    ProductFolder product(scenario.folderName);
    TempFolder work("verif-e2e-cwd");
    ASSERT_TRUE(CopyOneFile(VerifExe(), product / "Verif.exe")) << VerifExe();
    if (scenario.launcherInstalled) {
        ASSERT_TRUE(CopyOneFile(OldLauncher(), product / "lanceur.exe")) << OldLauncher();
    }
    if (scenario.updatePending) {
        LayOutUpdate(product);
    }

    AtDialog atDialog;
    RunHooks hooks;
    hooks.onDialog = [&](const DialogSeen&) {
        atDialog.launcherRuns = ReadLauncherRuns(product.Path()).size();
        atDialog.launcherDownloadGone = !PathExists(product / "Download\\lanceur.exe");
        for (const auto& image : kImages) {
            atDialog.imagesLeftInDownload +=
                PathExists(product / "Download\\" + image.file) ? 1 : 0;
        }
    };
    const RunResult run = RunVerif(product / "Verif.exe", work.Path(), scenario.act, hooks);
    ASSERT_TRUE(run.started) << "cannot start " << product / "Verif.exe";
    ASSERT_TRUE(run.exited) << "still running after 20 s";
    // Only a close that comes before the first tick must end the run with nothing done.
    SCOPED_TRACE(scenario.act != Act::CloseBeforeTick
                     ? std::string("no close")
                     : "close posted " +
                           std::to_string(MillisecondsFrom(run.created, run.closePosted)) +
                           " ms after the process was created");
    EXPECT_EQ(run.exitCode, 0u);
    ExpectWaitingWindow(run.form, ScreenDpi());

    // The dialog shows over the disabled waiting window after the first tick.
    if (scenario.message == Message::None) {
        EXPECT_TRUE(run.dialogs.empty())
            << "unexpected dialog \"" << run.dialogs[0].caption << "\": " << run.dialogs[0].text;
    } else {
        ASSERT_EQ(run.dialogs.size(), 1u);
        const DialogSeen& dialog = run.dialogs[0];
        if (scenario.message == Message::UpdateInstalled) {
            EXPECT_EQ(dialog.caption, "Information");
            EXPECT_EQ(dialog.text, kUpdateMessage);
            // Everything is in place before the message, and nothing is started yet.
            EXPECT_TRUE(atDialog.launcherDownloadGone);
            EXPECT_EQ(atDialog.imagesLeftInDownload, 0);
            EXPECT_EQ(atDialog.launcherRuns, 0u);
        } else {
            EXPECT_EQ(dialog.caption, "Erreur");
            EXPECT_EQ(dialog.text, "Impossible de trouver : \"" + product / "lanceur.exe" + "\"!");
        }
        EXPECT_FALSE(dialog.formEnabled) << "the waiting window answers while the dialog shows";
        EXPECT_TRUE(dialog.okFound);
        // Its whole text inside its text control, and the dialog on the screen.
        EXPECT_LE(dialog.textNeeds.width, dialog.textArea.width);
        EXPECT_LE(dialog.textNeeds.height, dialog.textArea.height)
            << dialog.textNeeds.width << "x" << dialog.textNeeds.height << " in "
            << dialog.textArea.width << "x" << dialog.textArea.height;
        EXPECT_GE(dialog.window.left, 0);
        EXPECT_GE(dialog.window.top, 0);
        EXPECT_LE(dialog.window.left + dialog.window.width, run.form.screen.width);
        EXPECT_LE(dialog.window.top + dialog.window.height, run.form.screen.height);
        EXPECT_GE(MillisecondsFrom(run.created, dialog.seen), 950) << "the first tick came early";
        EXPECT_GE(MillisecondsFrom(dialog.okPressed, run.ended), 450)
            << "the program did not stay half a second after the work";
    }

    if (scenario.updatePending) {
        if (scenario.message == Message::UpdateInstalled) {
            ExpectUpdateInstalled(product);
        } else {
            ExpectUpdateStillPending(product);
        }
    }

    // The launcher starts once, with no arguments, in the program's own working folder.
    const std::vector<LauncherRun> runs =
        WaitForLauncherRuns(product.Path(), scenario.startedBuild != nullptr ? 1 : 0);
    if (scenario.startedBuild == nullptr) {
        EXPECT_TRUE(runs.empty()) << "started: " << runs[0].commandLine;
        return;
    }
    ASSERT_EQ(runs.size(), 1u);
    const LauncherRun& launcher = runs[0];
    EXPECT_EQ(launcher.build, scenario.startedBuild);
    EXPECT_TRUE(SamePath(launcher.exePath, product / "lanceur.exe")) << launcher.exePath;
    EXPECT_EQ(ArgumentsOf(launcher.commandLine, launcher.exePath), "") << launcher.commandLine;
    EXPECT_EQ(launcher.showCommand, "10") << "not SW_SHOWDEFAULT";
    EXPECT_TRUE(SamePath(launcher.workingFolder, work.Path())) << launcher.workingFolder;
    EXPECT_GE(MillisecondsFrom(run.created, launcher.started), 950) << "the first tick came early";
    // Half a second, not seconds: the upper bound leaves a loaded machine two seconds to
    // return from the shell and end the process.
    EXPECT_GE(MillisecondsFrom(launcher.started, run.ended), 450)
        << "the program did not stay half a second after starting the launcher";
    EXPECT_LT(MillisecondsFrom(launcher.started, run.ended), 2500)
        << "the waiting window stayed seconds after the launcher was up";
    if (!run.dialogs.empty()) {
        EXPECT_GE(MillisecondsFrom(run.dialogs[0].okPressed, launcher.started), 0)
            << "started before OK";
    }
}

class VerifScenario : public testing::TestWithParam<Scenario> {};

TEST_P(VerifScenario, RunsAsAPersonSeesIt) {
    ASSERT_EQ(ScreenDpi(), 96) << "these scenarios expect the prefix at 96 DPI";
    RunScenario(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, VerifScenario, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

// Runs in a prefix of its own whose screen is at VERIF_DPI (120, 144 or 192): the form's
// font grows by the DPI over 96, the window and the label by its text height over 13, and
// the label's text and the update's dialog still fit.
TEST(WaitingWindowAtDpi, ScalesByTheTextHeightRule) {
    const char* const dpi = std::getenv("VERIF_DPI");
    ASSERT_NE(dpi, nullptr) << "run in a prefix at another DPI (VERIF_DPI)";
    ASSERT_EQ(ScreenDpi(), std::atoi(dpi)) << "not the prefix at VERIF_DPI";
    ASSERT_NE(MulDiv(308, FormTextHeightAt(ScreenDpi()), 13), 308) << "nothing would scale";
    RunScenario(kScenarios[1]);
}

} // namespace
