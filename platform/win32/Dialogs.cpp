#include "platform/Dialogs.h"

#include "platform/win32/WideString.h"

#include <windows.h>

// The program shows no button set but OK, and none of its dialogs has help.
int MessageDlg(const Utf8String& text, TMsgDlgType type, TMsgDlgButtons /*buttons*/,
               int /*helpContext*/) {
    // The texts are the program's own UTF-8 and paths it got from the system, so they
    // convert. A text that did not would still show as a dialog the user must close.
    WideString wide;
    ToWide(text, wide);
    UINT icon = MB_ICONINFORMATION;
    const wchar_t* caption = L"Information";
    if (type == mtError) {
        icon = MB_ICONERROR;
        caption = L"Erreur";
    } else if (type == mtWarning) {
        icon = MB_ICONWARNING;
        caption = L"Avertissement";
    }
    // With no owner and MB_TASKMODAL the box is centred on the screen and every window of
    // this thread is disabled while it shows.
    const UINT style = MB_OK | MB_TASKMODAL | MB_SETFOREGROUND | icon;
    return MessageBoxW(nullptr, wide.c_str(), caption, style) == IDOK ? mrOk : mrNone;
}
