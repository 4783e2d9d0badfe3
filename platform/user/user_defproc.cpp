// Default processing of window messages.
#include <cstring>

#include "platform/gdi/gdi_internal.h"
#include "platform/user/user_internal.h"

void TrackMoveOrSize(Window* w, int16_t hit, int startX, int startY);
void RunSystemMenu(Window* w);
void ScrollBarClick(Window* w, int screenY);

// Closing runs through a chain of messages: a double click on the system menu box or Alt+F4
// becomes SC_CLOSE, SC_CLOSE becomes WM_CLOSE, and WM_CLOSE destroys the window. Each link goes
// through SendMessage, so a window's own procedure can step in, for instance to ask before
// closing.
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = FindWindow(hwnd);
    if (!w) return 0;
    switch (message) {
    case WM_NCCREATE: return TRUE;
    // The casts to int16_t keep the sign: a point left of the screen arrives as 0xFFFB and must be
    // read as -5, not 65531.
    case WM_NCHITTEST: return NonClientHitTest(w, int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam)));
    case WM_NCLBUTTONDOWN:
        if (wParam == HTCAPTION || (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT))
            TrackMoveOrSize(w, static_cast<int16_t>(wParam), int16_t(LOWORD(lParam)),
                            int16_t(HIWORD(lParam)));
        else if (wParam == HTSYSMENU)
            RunSystemMenu(w);
        else if (wParam == 7)  // HTVSCROLL
            ScrollBarClick(w, int16_t(HIWORD(lParam)));
        return 0;
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTSYSMENU) SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, lParam);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits are not part of the command, so 0xF063 still counts as SC_CLOSE
        // (0xF060).
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessage(hwnd, WM_CLOSE, 0, 0);
        else if ((wParam & 0xFFF0) == SC_KEYMENU)
            RunSystemMenu(w);
        return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSKEYDOWN: {
        Window* top = TopLevelOf(w);
        // Bit 29 is the Alt flag that DeliverKeyEvent sets. The key arrives at the focused window,
        // often a control, so the command goes to its top-level window.
        if (wParam == VK_F4 && (lParam & (LPARAM(1) << 29)) && top)
            SendMessage(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    }
    case WM_SYSCHAR: {
        Window* top = TopLevelOf(w);
        if (wParam == ' ' && top && (top->style & WS_SYSMENU) && HasCaption(top))
            SendMessage(top->handle, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = w->windowClass ? w->windowClass->background : 0;
        if (!brush) return 0;
        RECT c;
        GetClientRect(hwnd, &c);
        FillRect(static_cast<HDC>(wParam), &c, brush);
        return 1;
    }
    case WM_PAINT: {
        // Nothing is drawn, but the pair clears the update region, which would otherwise keep the
        // window due for painting.
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        w->text = text ? text : "";
        // The caption is painted from w->text, so a new title shows only once the frame is
        // redrawn. Windows without a caption get no repaint here.
        if (HasCaption(w)) DrawNonClient(w);
        return TRUE;
    }
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer || wParam == 0) return 0;
        // wParam counts the terminating zero: "Setup" with wParam 4 is copied as "Set" and 3 is
        // returned. The zero case has already returned, so wParam - 1 cannot wrap.
        size_t n = w->text.size() < size_t(wParam - 1) ? w->text.size() : size_t(wParam - 1);
        std::memcpy(buffer, w->text.data(), n);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_ACTIVATE:
        if (wParam != WA_INACTIVE && IsTopLevel(w)) SetFocus(hwnd);
        return 0;
    case WM_NCACTIVATE: return TRUE;
    case WM_CANCELMODE:
        // Capture held by another window is left alone.
        if (User().capture == hwnd) ReleaseCapture();
        return 0;
    case WM_CTLCOLOR:
        SetTextColor(static_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(static_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
        // A system colour index plus one stands for a brush, so that index 0 is not mistaken for
        // no brush.
        return COLOR_WINDOW + 1;
    default: return 0;
    }
}
