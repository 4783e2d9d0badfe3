// Shared parts of the controls (BUTTON, EDIT, STATIC) and the dialog manager.
#pragma once
#include <string>

#include "platform/user/user_internal.h"

void RegisterSystemClass(const char* name, WNDPROC_T proc, HBRUSH background);

// What every control keeps: the font given with WM_SETFONT (0: the system font).
struct ControlExtra : WindowExtra {
    HFONT font = 0;
};

template <typename T> T* ExtraOf(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    return w ? dynamic_cast<T*>(w->extra.get()) : nullptr;
}

// A paint context with the control's font selected and the text colours set.
HDC BeginControlPaint(HWND hwnd, PAINTSTRUCT* ps, HFONT font);
void NotifyParent(HWND control, UINT code);  // WM_COMMAND(id, MAKELONG(control, code))
bool IsPushButton(HWND hwnd);
void PressButton(HWND button);  // as a click: WM_COMMAND to the parent
// Scrubs a buffer that may have held a secret before it is reused or freed.
void Scrub(std::string& s);

LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT DialogClassProc(HWND, UINT, WPARAM, LPARAM);
