// The disk prompt, the part-location dialog (110) and the password dialog (120). The two
// dialogs hand their text back through `promptText` and their Cancel through
// `dialogCancelled`; each ends with the result 0 whatever the answer.
#include "archive/questions.h"
#include "archive/state.h"
#include "platform/present/presenter.h"
#include "platform/windows.h"
#include "ui/dialogs.h"
#include "ui/ids.h"
#include "volumes/cipher.h"

namespace {

constexpr const char* Caption = "Vellorin Self-Extracting Archive";
constexpr int PromptTextSize = sizeof sfx.promptText;

void KeepOnTop(HWND dialog) {
    CenterWindow(dialog);
    SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// What OK and Cancel do in both dialogs; returns TRUE when the command was one of them.
BOOL EndOnCommand(HWND dialog, WPARAM id, bool cancelStopsRun) {
    if (id == IDOK) {
        SendDlgItemMessage(dialog, TextField, WM_GETTEXT, PromptTextSize,
                           reinterpret_cast<LPARAM>(sfx.promptText));
        sfx.promptText[PromptTextSize - 1] = 0;
    } else if (id == IDCANCEL) {
        sfx.dialogCancelled = 1;
        if (cancelStopsRun) sfx.cancelRequested = 1;
    } else {
        return FALSE;
    }
    EndDialog(dialog, 0);
    return TRUE;
}

BOOL PartLocationProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        char text[100];
        wsprintf(text, "Please enter the location of part %d of the archive.", sfx.partNumber);
        SendDlgItemMessage(dialog, MessageLabel, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
        SendDlgItemMessage(dialog, TextField, WM_SETTEXT, 0,
                           reinterpret_cast<LPARAM>(sfx.promptText));
        KeepOnTop(dialog);
        return TRUE;  // the focus goes to the first tab stop, OK, so Enter takes the text as is
    }
    case WM_COMMAND: return EndOnCommand(dialog, wParam, false);
    default: return FALSE;
    }
}

BOOL PasswordProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        SetTextWithPath(GetDlgItem(dialog, MessageLabel),
                        "The file %s is encrypted.  Please enter the decryption password.",
                        sfx.promptText);
        KeepOnTop(dialog);
        // As long a password as --password-file takes; the field refuses a character that
        // would not fit whole.
        SendDlgItemMessage(dialog, TextField, EM_LIMITTEXT, MaxPasswordLength, 0);
        // The field is never given a text: a previous password is never shown.
        SetFocus(GetDlgItem(dialog, TextField));
        return TRUE;
    }
    case WM_COMMAND: return EndOnCommand(dialog, wParam, true);
    default: return FALSE;
    }
}

// Runs a dialog; one that cannot be created (or shown: no display) counts as Cancel, though
// not as the user's: the run goes on without the answer.
bool RunDialog(int16_t resource, DLGPROC proc) {
    sfx.dialogCancelled = 0;
    if (DialogBox(sfx.instance, resource, sfx.mainWindow, proc) == -1) sfx.dialogCancelled = 1;
    return !sfx.dialogCancelled;
}

}  // namespace

bool PromptForDisk(uint16_t number, uint16_t drive) {
    char text[80];
    wsprintf(text, "Please insert disk %d in drive %c:", number, 'A' + drive);
    // Only OK goes on; a message box that could not be shown (0) is taken as Cancel. Without
    // a display nobody cancelled: the set ends there, and the run with it, as after the last
    // volume found.
    if (MessageBox(sfx.mainWindow, text, Caption, MB_OKCANCEL) != IDOK) {
        if (CurrentPresenter().CanShow()) sfx.cancelRequested = 1;
        return false;
    }
    return true;
}

bool PromptForPartLocation(char* location, uint16_t number) {
    CopyString(sfx.promptText, location, PromptTextSize);
    sfx.partNumber = static_cast<int16_t>(number);
    if (!RunDialog(PartLocationDialog, PartLocationProc)) return false;
    CopyString(location, sfx.promptText, PromptTextSize);
    return true;
}

bool PromptForPassword(const char* entryName, char* result) {
    // A password given on the command line is the only one: the entries it does not open are
    // not extracted, and nobody is asked.
    if (sfx.passwordGiven) return false;
    CopyString(sfx.promptText, entryName, PromptTextSize);
    bool confirmed = RunDialog(PasswordDialog, PasswordProc);
    if (confirmed) CopyString(result, sfx.promptText, PromptTextSize);
    // The typed password stays only where the caller keeps it.
    ClearSecret(sfx.promptText, PromptTextSize);
    return confirmed;
}
