// The abort and overwrite dialogs, and window centring.
#pragma once
#include "platform/w16types.h"

int16_t AskAbort();  // 1 when the user confirmed the abort
void CenterWindow(HWND hwnd);

// The procedures of dialogs 107 (exported under this name) and 108.
BOOL CANCELDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL OverwriteDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
