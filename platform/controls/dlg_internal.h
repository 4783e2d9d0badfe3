// The dialog manager's record of a dialog, shared with message boxes.
#pragma once
#include "platform/controls/ctl_internal.h"

struct DialogExtra : WindowExtra {
    DLGPROC proc = nullptr;
    bool ended = false;
    int16_t result = 0;
    HWND savedFocus = 0;    // the control that had the focus when the dialog was deactivated
    int16_t defaultId = 0;  // the template's default push button; 0 when it has none
    HFONT font = 0;         // the DS_SETFONT font, deleted with the dialog
    ~DialogExtra() override {
        if (font) DeleteObject(font);
    }
};

DialogExtra* DialogOf(HWND hwnd);
// Shows the dialog, disables its owner (or, task-modal, every other window), runs the modal
// loop until EndDialog, and destroys the dialog. -1 when the run was told to quit first.
int16_t RunModalDialog(HWND dialog, HWND owner, bool taskModal);
