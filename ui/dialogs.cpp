// Dialog 107 confirms a Cancel on the progress page; dialog 108 asks before an existing file
// is replaced. Neither handles IDCANCEL, so only their buttons end them.
#include "ui/dialogs.h"

#include "archive/questions.h"
#include "archive/run_report.h"
#include "archive/state.h"
#include "platform/windows.h"
#include "ui/ids.h"

void CenterWindow(HWND hwnd) {
    RECT w;
    GetWindowRect(hwnd, &w);
    int16_t screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int16_t screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // 16-bit halves, truncated toward zero: a window larger than the screen goes negative.
    int16_t x = static_cast<int16_t>(static_cast<int16_t>(screenWidth - (w.right - w.left)) / 2);
    int16_t y = static_cast<int16_t>(static_cast<int16_t>(screenHeight - (w.bottom - w.top)) / 2);
    SetWindowPos(hwnd, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CANCELDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CenterWindow(dialog);
        SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return TRUE;  // the focus goes to "&Continue"
    case WM_COMMAND:
        if (wParam == CancelButton || wParam == ContinueButton)
            EndDialog(dialog, static_cast<int16_t>(wParam));
        return FALSE;
    default: return FALSE;
    }
}

int16_t AskAbort() {
    return DialogBox(sfx.instance, AbortDialog, sfx.mainWindow, CANCELDLGPROC) == CancelButton ? 1
                                                                                               : 0;
}

BOOL OverwriteDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        char question[1024], shown[PathSize];  // all that wsprintf writes
        wsprintf(question, "The file \"%s\" already exists.  Overwrite it?",
                 ShownPath(sfx.destDir, shown));
        SendDlgItemMessage(dialog, MessageLabel, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(question));
        CenterWindow(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        if (wParam == YesButton)
            sfx.overwriteAnswer = 0;
        else if (wParam == YesToAllButton)
            sfx.overwriteAnswer = 2;
        else if (wParam == NoButton)
            sfx.overwriteAnswer = 1;
        else
            return FALSE;
        EndDialog(dialog, 0);
        return FALSE;
    default: return FALSE;
    }
}

int16_t AskOverwrite() {
    sfx.overwriteAnswer = 1;  // also the answer when the dialog cannot be created
    if (sfx.keepExisting) return sfx.overwriteAnswer;  // -n: never replaced, never asked
    if (DialogBox(sfx.instance, OverwriteDialog, sfx.mainWindow, OverwriteDlgProc) == -1)
        return OverwriteUnanswered;
    return sfx.overwriteAnswer;
}
