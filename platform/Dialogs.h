#pragma once

// The program's message dialogs are modal, centred on the screen and in French.

#include "platform/Utf8String.h"

enum TMsgDlgType { mtWarning, mtError, mtInformation };
// Buttons of a dialog, combined as a set of flags.
enum TMsgDlgBtn : unsigned { mbOK = 1u << 0 };
using TMsgDlgButtons = unsigned;
enum TModalResult { mrNone = 0, mrOk = 1 };

// Shows a task-modal dialog of text (UTF-8) centred on the screen, with the kind's icon and
// French caption ("Avertissement", "Erreur", "Information") and the button OK, the only set the
// program shows; the program's other windows are disabled until the user closes it. Returns the
// button pressed.
int MessageDlg(const Utf8String& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);
