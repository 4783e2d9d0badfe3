// BUTTON: push buttons in the classic style. A press with the mouse captures it and clicks on
// a release inside; Space clicks when it has the focus; the click is WM_COMMAND with the
// button's id to the parent.
#include "platform/controls/ctl_internal.h"
#include "platform/gdi/gdi_internal.h"

namespace {

struct ButtonExtra : ControlExtra {
    bool pressed = false;   // drawn pushed in
    // Set together with the mouse capture and cleared on release, on focus loss and on
    // WM_CANCELMODE.
    bool tracking = false;  // the mouse went down on it and is captured
    // Space is held down. While it is set, repeated WM_KEYDOWN messages from a held key are
    // ignored.
    bool spaceDown = false;
    bool focused = false;
};

void Redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

// Draws from the back forward: face, frame, bevel, caption, focus dots. The face covers the whole
// rectangle first, which is why WM_ERASEBKGND can answer 1 and Redraw asks for no erasing.
void Paint(HWND hwnd, ButtonExtra* b) {
    Window* w = FindWindow(hwnd);
    PAINTSTRUCT ps;
    HDC dc = BeginControlPaint(hwnd, &ps, b->font);
    int width = w->width, height = w->height;
    // The low four bits hold the button kind as one number, so they are compared as a whole and
    // not tested bit by bit.
    bool isDefault = (w->style & 0x0F) == BS_DEFPUSHBUTTON;
    uint32_t black = SysPixel(COLOR_WINDOWFRAME), face = SysPixel(COLOR_BTNFACE);
    uint32_t light = SysPixel(COLOR_BTNHIGHLIGHT), shadow = SysPixel(COLOR_BTNSHADOW);
    FillPixelRect(dc, 0, 0, width, height, face);
    // The frame, its corners rounded off by a pixel; a default button's is twice as thick.
    FillPixelRect(dc, 1, 0, width - 1, 1, black);
    FillPixelRect(dc, 1, height - 1, width - 1, height, black);
    FillPixelRect(dc, 0, 1, 1, height - 1, black);
    FillPixelRect(dc, width - 1, 1, width, height - 1, black);
    int edge = 1;
    if (isDefault) {
        FrameRectPixels(dc, 1, 1, width - 1, height - 1, black);
        edge = 2;
    }
    int l = edge, t = edge, r = width - edge, btm = height - edge;
    if (b->pressed) {
        FillPixelRect(dc, l, t, r, t + 1, shadow);
        FillPixelRect(dc, l, t, l + 1, btm, shadow);
    } else {
        // Light goes down first and shadow over it, each two pixels thick. The one-pixel shadow
        // strips at the end reach one pixel further than the inner ones, so the two colours meet
        // on a diagonal at the top right and bottom left corners.
        FillPixelRect(dc, l, t, r - 1, t + 2, light);
        FillPixelRect(dc, l, t, l + 2, btm - 1, light);
        FillPixelRect(dc, l + 1, btm - 2, r, btm, shadow);
        FillPixelRect(dc, r - 2, t + 1, r, btm, shadow);
        FillPixelRect(dc, l, btm - 1, r, btm, shadow);
        FillPixelRect(dc, r - 1, t, r, btm, shadow);
    }
    SetBkMode(dc, TRANSPARENT);
    bool enabled = !(w->style & WS_DISABLED);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    // Caption and focus dots move one pixel right and down together while the button is drawn
    // pushed in.
    int shift = b->pressed ? 1 : 0;
    RECT textArea{int16_t(l + shift), int16_t(t + shift), int16_t(r + shift), int16_t(btm + shift)};
    DrawText(dc, w->text.c_str(), int16_t(w->text.size()), &textArea,
             DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (b->focused) {
        // The dotted focus rectangle around the caption.
        RECT measure{0, 0, 1000, 100};
        DrawText(dc, w->text.c_str(), int16_t(w->text.size()), &measure,
                 DT_CALCRECT | DT_SINGLELINE);
        // The measuring rectangle starts at 0,0, so its right and bottom are the caption's width
        // and height.
        int tw = measure.right, th = measure.bottom;
        // Centred on the caption with two pixels to spare at each side and one above and below.
        // With l = 2, r = 73 and a caption 31 wide, fx is 22 - 2 = 20 and fr is 55. The clamps
        // below keep a long caption's dots off the bevel's outermost pixel.
        int fx = (l + r - tw) / 2 - 2 + shift, fy = (t + btm - th) / 2 - 1 + shift;
        int fr = fx + tw + 4, fb = fy + th + 2;
        if (fx < l + 1) fx = l + 1;
        if (fr > r - 1) fr = r - 1;
        if (fy < t + 1) fy = t + 1;
        if (fb > btm - 1) fb = btm - 1;
        for (int x = fx; x < fr; x += 2) {
            FillPixelRect(dc, x, fy, x + 1, fy + 1, black);
            FillPixelRect(dc, x, fb - 1, x + 1, fb, black);
        }
        for (int y = fy; y < fb; y += 2) {
            FillPixelRect(dc, fx, y, fx + 1, y + 1, black);
            FillPixelRect(dc, fr - 1, y, fr, y + 1, black);
        }
    }
    EndPaint(hwnd, &ps);
}

bool Inside(HWND hwnd, LPARAM lParam) {
    RECT c;
    GetClientRect(hwnd, &c);
    // Captured mouse positions can lie left of or above the button, so the words are read as
    // signed: 0xFFFF is -1, not 65535.
    int x = int16_t(LOWORD(lParam)), y = int16_t(HIWORD(lParam));
    return x >= 0 && y >= 0 && x < c.right && y < c.bottom;
}

}  // namespace

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        FindWindow(hwnd)->extra = std::make_unique<ButtonExtra>();
        return TRUE;
    }
    ButtonExtra* b = ExtraOf<ButtonExtra>(hwnd);
    // Messages that arrive while no ButtonExtra is attached get default handling.
    if (!b) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_GETDLGCODE: {
        bool isDefault = (FindWindow(hwnd)->style & 0x0F) == BS_DEFPUSHBUTTON;
        return DLGC_BUTTON | (isDefault ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    }
    case WM_SETFONT:
        b->font = static_cast<HFONT>(wParam);
        if (lParam) Redraw(hwnd);
        return 0;
    case WM_GETFONT: return b->font;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd, b); return 0;
    case WM_LBUTTONDOWN:
        SetCapture(hwnd);
        b->tracking = true;
        b->pressed = true;
        if (GetFocus() != hwnd) SetFocus(hwnd);
        // SetFocus runs other window procedures before it returns, and one of them may destroy
        // this button, so the state is looked up again before it is used.
        if ((b = ExtraOf<ButtonExtra>(hwnd))) Redraw(hwnd);
        return 0;
    case WM_MOUSEMOVE:
        // Repaints only when the pointer crosses the edge: dragging off lifts the button, dragging
        // back pushes it in again.
        if (b->tracking && b->pressed != Inside(hwnd, lParam)) {
            b->pressed = !b->pressed;
            Redraw(hwnd);
        }
        return 0;
    case WM_LBUTTONUP: {
        if (!b->tracking) return 0;
        ReleaseCapture();
        b->tracking = false;
        bool click = Inside(hwnd, lParam);
        b->pressed = false;
        Redraw(hwnd);
        // The click comes last, with capture and flags already reset, because the parent handles
        // WM_COMMAND inside this call and may destroy the button; b is not touched afterwards.
        if (click) PressButton(hwnd);
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && !b->tracking && !b->spaceDown) {
            b->spaceDown = true;
            b->pressed = true;
            Redraw(hwnd);
        }
        return 0;
    case WM_KEYUP:
        // A release counts only if the press was seen here, so losing the focus while Space is
        // down cancels the click.
        if (wParam == VK_SPACE && b->spaceDown) {
            b->spaceDown = false;
            b->pressed = false;
            Redraw(hwnd);
            PressButton(hwnd);
        }
        return 0;
    case WM_CHAR: return 0;
    case WM_SETFOCUS:
        b->focused = true;
        Redraw(hwnd);
        return 0;
    case WM_KILLFOCUS:
        b->focused = false;
        b->spaceDown = false;
        // The flag is cleared before the capture goes, and the capture is released only if this
        // button still holds it.
        if (b->tracking) {
            b->tracking = false;
            if (GetCapture() == hwnd) ReleaseCapture();
        }
        b->pressed = false;
        Redraw(hwnd);
        return 0;
    case WM_CANCELMODE:
        b->tracking = b->pressed = b->spaceDown = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        Redraw(hwnd);
        return 0;
    case WM_ENABLE: Redraw(hwnd); return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        Redraw(hwnd);
        return r;
    }
    case BM_SETSTYLE: {
        Window* w = FindWindow(hwnd);
        // Swaps the button kind and leaves the other style bits, such as WS_DISABLED, as they
        // were.
        w->style = (w->style & ~0x0Fu) | (wParam & 0x0F);
        if (lParam) Redraw(hwnd);
        return 0;
    }
    case BM_SETSTATE:
        // Changes the look only: no tracking starts and no click is sent.
        b->pressed = wParam != 0;
        Redraw(hwnd);
        return 0;
    // Pressed and focused together give 4 | 8 = 12.
    case BM_GETSTATE: return (b->pressed ? 4 : 0) | (b->focused ? 8 : 0);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
