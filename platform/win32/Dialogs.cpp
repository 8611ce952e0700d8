#include "platform/Dialogs.h"

#include "platform/win32/WideString.h"

#include <windows.h>

// OK is the only button set the program shows, and no dialog of its has help.
int MessageDlg(const Utf8String& text, TMsgDlgType type, TMsgDlgButtons /*buttons*/,
               int /*helpContext*/) {
    // The program's texts are its own UTF-8 and the paths it got from the system, so this
    // converts; a text that did not would still be a dialog the user must close.
    WideString wide;
    ToWide(text, wide);
    const bool error = type == mtError;
    // With no owner and MB_TASKMODAL the box is centred on the screen and every window of
    // this thread is disabled while it shows.
    const UINT style = MB_OK | MB_TASKMODAL | MB_SETFOREGROUND |
                       static_cast<UINT>(error ? MB_ICONERROR : MB_ICONINFORMATION);
    return MessageBoxW(nullptr, wide.c_str(), error ? L"Erreur" : L"Information", style) == IDOK
               ? mrOk
               : mrNone;
}
