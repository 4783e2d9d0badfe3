// The abort and overwrite dialogs, and window centring.
#pragma once
#include "platform/w16types.h"

int16_t AskAbort();  // 1 when the user confirmed the abort
void CenterWindow(HWND hwnd);
// Sets label's text to format (one %s) with path, the path's middle left out ("...") as far as
// needed for the whole text to fit the label, so that the file's name and the question stay in
// sight however long the path.
void SetTextWithPath(HWND label, const char* format, const char* path);

// The procedures of dialogs 107 (exported under this name) and 108.
BOOL CANCELDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL OverwriteDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
