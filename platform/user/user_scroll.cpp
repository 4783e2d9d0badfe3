// The vertical scroll bar of a WS_VSCROLL window: its range and position, drawn with the frame.
#include "platform/user/user_internal.h"

void SetScrollRange(HWND hwnd, int16_t, int16_t minimum, int16_t maximum, BOOL redraw) {
    Window* w = FindWindow(hwnd);
    if (!w) return;
    w->scrollMin = minimum;
    w->scrollMax = maximum < minimum ? minimum : maximum;
    if (w->scrollPos < w->scrollMin) w->scrollPos = w->scrollMin;
    if (w->scrollPos > w->scrollMax) w->scrollPos = w->scrollMax;
    if (redraw) DrawNonClient(w);
}

int16_t SetScrollPos(HWND hwnd, int16_t, int16_t pos, BOOL redraw) {
    Window* w = FindWindow(hwnd);
    if (!w) return 0;
    int16_t old = w->scrollPos;
    w->scrollPos = pos < w->scrollMin ? w->scrollMin : pos > w->scrollMax ? w->scrollMax : pos;
    if (redraw) DrawNonClient(w);
    return old;
}

int16_t GetScrollPos(HWND hwnd, int16_t) {
    Window* w = FindWindow(hwnd);
    return w ? w->scrollPos : 0;
}

// A click on the scroll bar: the arrows scroll a line, the track above or below the thumb a page.
void ScrollBarClick(Window* w, int screenY) {
    int ox, oy;
    ScreenOrigin(w, &ox, &oy);
    RECT c = ClientArea(w);
    int y = screenY - oy;
    int top = c.top, bottom = c.bottom, arrow = GetSystemMetrics(SM_CXVSCROLL);
    int range = w->scrollMax - w->scrollMin;
    int track = bottom - top - 3 * arrow;
    int thumb =
        top + arrow + (range > 0 && track > 0 ? track * (w->scrollPos - w->scrollMin) / range : 0);
    WPARAM code = y < top + arrow       ? SB_LINEUP
                  : y >= bottom - arrow ? SB_LINEDOWN
                  : y < thumb           ? SB_PAGEUP
                  : y >= thumb + arrow  ? SB_PAGEDOWN
                                        : 0xFFFF;
    if (code != 0xFFFF) SendMessage(w->handle, WM_VSCROLL, code, 0);
}
