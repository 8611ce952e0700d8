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
    SleepMilliseconds(500);
    Application->Terminate();
}

void TForm_Verification::UpdateAndLaunch() {
    // Once the work has begun, a close or a quit waits until the user has read what it did
    // and the launcher is started.
    const TWorkUnderWay underWay(*Application);
    const Utf8String folder = ApplicationFolder();
    DebugLog("product folder \"" + folder + "\"");
    // Most runs find no update. The look for one is a single read of the folder, made here:
    // a thread costs more (under Wine, a megabyte of its stack), and on a slow share the
    // launcher's start below makes one look fewer to make up for it. The file work, the
    // signature check and the wait for another run go on their own thread, so that the
    // window answers and repaints meanwhile; the dialogs are shown here.
    UpdateResult update;
    if (FindPriorityUpdate(folder, update)) {
        Application->RunInBackgroundAndWait(L"Verif: priority update",
                                            [&] { update = InstallFoundUpdate(folder); });
    }
    if (update.status == UpdateStatus::kInstalled) {
        MessageDlg("La mise à jour prioritaire de \"lanceur.exe\" (TABLEAU DE BORD) a été "
                   "installée avec succès.",
                   mtInformation, mbOK, 0);
    }
    if (!StartLauncher(folder).started) {
        MessageDlg("Impossible de trouver : \"" + LauncherPath(folder) + "\"!", mtError, mbOK, 0);
    }
}
