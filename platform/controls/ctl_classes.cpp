// The window classes the layer provides itself: the controls and the dialog class; and what
// the controls share.
#include "platform/controls/ctl_internal.h"
#include "platform/gdi/gdi_internal.h"

void RegisterBuiltInClasses() {
    static bool done = false;
    // Later calls return here, so each class is registered once.
    if (done) return;
    done = true;
    RegisterSystemClass("BUTTON", ButtonProc, 0);
    RegisterSystemClass("EDIT", EditProc, 0);
    RegisterSystemClass("STATIC", StaticProc, 0);
    // A system colour used as a class brush is passed as its index plus one, which keeps index 0
    // distinct from no brush.
    RegisterSystemClass("#32770", DialogClassProc, HBRUSH(COLOR_BTNFACE + 1));
}

// The caller must finish with EndPaint on the same PAINTSTRUCT.
HDC BeginControlPaint(HWND hwnd, PAINTSTRUCT* ps, HFONT font) {
    HDC dc = BeginPaint(hwnd, ps);
    SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return dc;
}

void NotifyParent(HWND control, UINT code) {
    Window* w = FindWindow(control);
    if (!w || IsTopLevel(w)) return;
    // Sent, not posted: the parent's handler has run by the time this returns. The control goes in
    // the low word, the code in the high word.
    SendMessage(w->parent, WM_COMMAND, WPARAM(w->id), MAKELPARAM(control, code));
}

bool IsPushButton(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    if (!w || !w->windowClass || w->windowClass->name != "BUTTON") return false;
    DWORD kind = w->style & 0x0F;
    return kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON;
}

void PressButton(HWND button) {
    if (!IsWindowEnabled(button) || !IsWindowVisible(button)) return;
    NotifyParent(button, BN_CLICKED);
}

void Scrub(std::string& s) {
    volatile char* p = s.data();
    // Covers the capacity, not just the size, since a shortened string leaves old bytes behind its
    // end. The volatile pointer keeps the compiler from dropping the writes.
    for (size_t i = 0; i < s.capacity(); i++) p[i] = 0;
    s.clear();
}

void MessageBeep(UINT) {}
