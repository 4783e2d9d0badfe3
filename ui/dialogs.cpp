// Dialog 107 confirms a Cancel on the progress page; dialog 108 asks before an existing file
// is replaced. Neither handles IDCANCEL, so only their buttons end them.
#include "ui/dialogs.h"

#include <cstring>

#include "archive/questions.h"
#include "archive/run_report.h"
#include "archive/state.h"
#include "platform/present/presenter.h"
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

void SetTextWithPath(HWND label, const char* format, const char* path) {
    char text[1024], shown[PathSize + 4];  // text: all that wsprintf writes
    // Without a window the text goes to standard error, where it need not fit anything.
    if (!CurrentPresenter().CanShow()) {
        wsprintf(text, format, path);
        SetWindowText(label, text);
        return;
    }
    HDC dc = GetDC(label);
    HGDIOBJ font = static_cast<HGDIOBJ>(SendMessage(label, WM_GETFONT, 0, 0));
    HGDIOBJ previous = font ? SelectObject(dc, font) : 0;
    RECT room;
    GetClientRect(label, &room);
    const int length = static_cast<int>(strlen(path));
    auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    // The text keeping `kept` bytes of the path: a third from its start, the rest from its end,
    // each part in whole characters.
    auto compose = [&](int kept) {
        if (kept >= length) {
            wsprintf(text, format, path);
            return;
        }
        int head = kept / 3, tail = length - (kept - head);
        while (head > 0 && continuation(path[head])) head--;
        while (tail < length && continuation(path[tail])) tail++;
        memcpy(shown, path, head);
        strcpy(shown + head, "...");
        strcpy(shown + head + 3, path + tail);
        wsprintf(text, format, shown);
    };
    // Measured as the label draws it: a path breaks between characters only in a label of
    // SS_EDITCONTROL, and its '&' takes room only in one of SS_NOPREFIX.
    const LONG style = GetWindowLong(label, GWL_STYLE);
    const UINT breaks =
        (style & SS_EDITCONTROL ? DT_EDITCONTROL : 0) | (style & SS_NOPREFIX ? DT_NOPREFIX : 0);
    auto fits = [&](int kept) {
        compose(kept);
        RECT r = {0, 0, room.right, 0};
        DrawText(dc, text, -1, &r, DT_CALCRECT | DT_WORDBREAK | breaks);
        return r.right <= room.right && r.bottom <= room.bottom;
    };
    // The most that fits, found by halving: fewer bytes never take more room.
    int low = 0, high = length;
    if (!fits(high)) {
        while (low < high - 1) {
            int middle = (low + high) / 2;
            (fits(middle) ? low : high) = middle;
        }
        high = low;
    }
    compose(high);
    if (previous) SelectObject(dc, previous);
    ReleaseDC(label, dc);
    SetWindowText(label, text);
}

BOOL OverwriteDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        char shown[PathSize];
        SetTextWithPath(GetDlgItem(dialog, MessageLabel),
                        "The file \"%s\" already exists.  Overwrite it?",
                        ShownPath(sfx.destDir, shown));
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
