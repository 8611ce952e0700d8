#include "app/UnitVerif.h"

#include "launch/StartLauncher.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "product/ProductRules.h"
#include "update/PriorityUpdate.h"

namespace {

// The folder of the running executable, ending with '\': the product folder. Anything but
// an absolute path leaves the work undone rather than done on the current folder.
Utf8String ApplicationFolder() {
    return ExtractFilePath(Application->ExeName());
}

// The pause between the launcher's start and the end of the run.
constexpr unsigned kPauseMilliseconds = 500;

} // namespace

TForm_Verification* Form_Verification = nullptr;

TForm_Verification::TForm_Verification()
    : TForm(Form_VerificationDescription), Label1(FindLabel("Label1")),
      Timer1(FindTimer("Timer1")) {
    // The run goes on without the window: the user started the program for its launcher.
    if (!HandleAllocated()) {
        DebugLog("the waiting window could not be made", WindowError());
    }
}

void TForm_Verification::Timer1Timer(TObject* /*Sender*/) {
    Timer1->SetEnabled(false);
    UpdateAndLaunch();
    Application->Terminate();
}

void TForm_Verification::UpdateAndLaunch() {
    // Once the work has begun, a close or a quit waits until the user has read what it did,
    // the launcher is started and the pause after it is over.
    const TWorkUnderWay underWay(*Application);
    const Utf8String folder = ApplicationFolder();
    DebugLog("product folder \"" + folder + "\"");
    // Most runs find no update. The look for one is a single read of the folder, made here:
    // a thread costs more (under Wine, a megabyte of its stack), and on a slow share the
    // launcher's start below makes one look fewer to make up for it. The file work, the
    // signature check and the wait for another run go on their own thread, so that the
    // window answers and repaints meanwhile; the dialogs are shown here. The launcher that
    // an update replaces stays beside the new one until it has started. The trial's file
    // work reuses the install's thread, which the hold above keeps until the run is over.
    KeptFile replaced;
    UpdateResult update;
    if (FindPriorityUpdate(folder, update)) {
        Application->SetShutdownReason(L"Installation de la mise à jour prioritaire en cours.");
        Application->RunInBackgroundAndWait(
            L"Verif: priority update", [&] { update = InstallFoundUpdate(folder, &replaced); });
    }
    if (update.status == UpdateStatus::kInstalled) {
        MessageDlg("La mise à jour prioritaire de \"lanceur.exe\" (TABLEAU DE BORD) a été "
                   "installée avec succès.",
                   mtInformation, mbOK, 0);
    }
    // The half second after the start is the new launcher's trial: one that Windows could not
    // start gives way to the one it replaced, and the rest of the pause follows that one.
    LaunchResult launch = StartLauncher(folder);
    StartWatch watch;
    if (replaced.IsHeld()) {
        watch = WatchStart(launch, kPauseMilliseconds);
        RestoreResult restore = {RestoreStatus::kFailed, 0};
        Application->RunInBackgroundAndWait(L"Verif: launcher trial", [&] {
            if (watch.failed) {
                restore = RestoreReplacedLauncher(folder, replaced);
            } else {
                RemoveReplacedLauncher(replaced);
            }
        });
        if (watch.failed && restore.status == RestoreStatus::kRestored) {
            MessageDlg("La nouvelle version de \"lanceur.exe\" (TABLEAU DE BORD) n'a pas pu "
                       "démarrer : la version précédente a été rétablie.",
                       mtWarning, mbOK, 0);
            launch = StartLauncher(folder);
        } else if (watch.failed) {
            launch.started = false;
        }
    }
    if (!launch.started) {
        MessageDlg("Impossible de trouver : \"" + LauncherPath(folder) + "\"!", mtError, mbOK, 0);
    }
    WaitAnswering(watch.waited < kPauseMilliseconds ? kPauseMilliseconds - watch.waited : 0);
}
