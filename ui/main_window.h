// The wizard's main window and the quiet-mode start.
#pragma once
#include "platform/windows.h"

inline constexpr char AppTitle[] = "Vellorin Self-Extracting Archive";

LRESULT WNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void QuietStart();
// Creates `destDir` with its missing parents; true when made, or when it already is a folder.
// Else *cause (when given) gets the disk's refusal, 0 where none is known.
bool MakeDestination(uint16_t* cause = nullptr);
// The main window of start-up, sized and shown on creation; 0 when it cannot be made, after a
// message box that says so.
HWND CreateMainWindow();
// The wizard's message loop, until WM_QUIT.
void RunMessageLoop();
