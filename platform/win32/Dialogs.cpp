#include "platform/Application.h"

#include <windows.h>

namespace {

MessageDlgHandler g_handler = nullptr;

const char* CaptionOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return "Avertissement";
    case mtError:
        return "Erreur";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirmation";
    }
    return "";
}

UINT IconOf(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return MB_ICONWARNING;
    case mtError:
        return MB_ICONERROR;
    case mtInformation:
        return MB_ICONINFORMATION;
    case mtConfirmation:
        return MB_ICONQUESTION;
    }
    return 0;
}

} // namespace

MessageDlgHandler SetMessageDlgHandler(MessageDlgHandler handler) {
    MessageDlgHandler previous = g_handler;
    g_handler = handler;
    return previous;
}

int MessageDlg(const AnsiString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
    if (g_handler != nullptr) {
        return g_handler(text, type, buttons, helpContext);
    }
    // The only set the program shows is mbOK. With no owner and MB_TASKMODAL the box is
    // centred on the screen and every window of this thread is disabled while it shows.
    const UINT style = MB_OK | MB_TASKMODAL | MB_SETFOREGROUND | IconOf(type);
    return MessageBoxA(nullptr, text.c_str(), CaptionOf(type), style) == IDOK ? mrOk : mrNone;
}
