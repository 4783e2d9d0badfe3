// Moving a window dragged by its caption and sizing one dragged by its frame. The loop reads
// the presenter's input itself, as the system's own tracking loop does, and ends when the
// button is released (Escape puts the window back).
#include "platform/user/user_internal.h"

// Drags or resizes a window in a loop of its own until the button is released, Escape is pressed
// or waiting for input fails. Each event computes the rectangle afresh from the starting rectangle
// and the total mouse movement, so limits hit on the way leave no drift. The result goes through
// SetWindowPos without changing stacking or activation.
void TrackMoveOrSize(Window* w, int16_t hit, int startX, int startY) {
    HWND hwnd = w->handle;
    int x0 = w->x, y0 = w->y, w0 = w->width, h0 = w->height;
    RECT c = ClientArea(w);
    // Leaves room for both frame edges and two caption boxes, the same minimum ClampToFrame sets
    // for a captioned window.
    int minWidth = 2 * FrameEdge(w) + 2 * GetSystemMetrics(SM_CXSIZE);
    int minHeight = c.top + FrameEdge(w);
    UserState& u = User();
    Presenter& p = CurrentPresenter();
    for (;;) {
        InputEvent e;
        if (!p.PollInput(&e)) {
            FlushToPresenter();
            if (!p.WaitInput()) break;
            continue;
        }
        // Moving the window sends it messages that may destroy it, so the loop relies on the
        // handle and not on w.
        if (!FindWindow(hwnd)) return;
        if (e.kind == InputEvent::KeyDown || e.kind == InputEvent::KeyUp) {
            u.keyDown[e.virtualKey & 0xFF] = e.kind == InputEvent::KeyDown;
            if (e.kind == InputEvent::KeyDown && e.virtualKey == VK_ESCAPE) {
                SetWindowPos(hwnd, 0, int16_t(x0), int16_t(y0), int16_t(w0), int16_t(h0),
                             SWP_NOZORDER | SWP_NOACTIVATE);
                break;
            }
            continue;
        }
        u.cursor = POINT{e.x, e.y};
        int dx = e.x - startX, dy = e.y - startY;
        int nx = x0, ny = y0, nw = w0, nh = h0;
        if (hit == HTCAPTION) {
            nx += dx;
            ny += dy;
        } else {
            bool left = hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT;
            bool right = hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT;
            bool top = hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT;
            bool bottom = hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT;
            if (left) {
                // The right edge stays put even at the minimum. With x0 = 100, w0 = 200, a minimum
                // of 60 and dx = 180, the width becomes 60 and x becomes 240.
                nw = w0 - dx < minWidth ? minWidth : w0 - dx;
                nx = x0 + w0 - nw;
            }
            if (right) nw = w0 + dx < minWidth ? minWidth : w0 + dx;
            if (top) {
                nh = h0 - dy < minHeight ? minHeight : h0 - dy;
                // Likewise the bottom edge stays where it was.
                ny = y0 + h0 - nh;
            }
            if (bottom) nh = h0 + dy < minHeight ? minHeight : h0 + dy;
        }
        SetWindowPos(hwnd, 0, int16_t(nx), int16_t(ny), int16_t(nw), int16_t(nh),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // Checked after the move, so the position of the release itself still counts.
        if (e.kind == InputEvent::MouseUp) {
            u.keyDown[VK_LBUTTON] = false;
            break;
        }
    }
}
