// The message queue: posted messages first, then input, then quit, then painting.
#include "platform/gdi/gdi_internal.h"
#include "platform/user/user_internal.h"

namespace {

bool Matches(const MSG& m, HWND filter, UINT first, UINT last) {
    if (filter && m.hwnd != filter && !IsChild(filter, m.hwnd)) return false;
    if (first == 0 && last == 0) return true;
    return m.message >= first && m.message <= last;
}

// One message for GetMessage or PeekMessage, or false when there is none right now.
bool TakeMessage(MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
    UserState& u = User();
    for (;;) {
        for (auto it = u.queue.begin(); it != u.queue.end();) {
            if (it->hwnd && !FindWindow(it->hwnd)) {  // its window is gone: nobody to read it
                it = u.queue.erase(it);
                continue;
            }
            if (Matches(*it, filter, first, last)) {
                *msg = *it;
                if (remove) u.queue.erase(it);
                return true;
            }
            ++it;
        }
        // Raw input becomes messages one event at a time, so each event is aimed at the
        // windows as the previous one left them.
        if (!PumpInput(false)) break;
    }
    if (u.quitPosted && !filter) {
        *msg = MSG{0, WM_QUIT, WPARAM(u.quitCode), 0, u.time, u.cursor};
        if (remove) u.quitPosted = false;
        return true;
    }
    if (first == 0 || (first <= WM_PAINT && last >= WM_PAINT)) {
        if (Window* w = NextWindowToPaint();
            w && (!filter || w->handle == filter || IsChild(filter, w->handle))) {
            *msg = MSG{w->handle, WM_PAINT, 0, 0, u.time, u.cursor};
            return true;
        }
    }
    return false;
}

}  // namespace

bool PumpInput(bool wait) {
    InputEvent event;
    Presenter& p = CurrentPresenter();
    for (;;) {
        size_t before = User().queue.size();
        if (!p.PollInput(&event)) {
            if (!wait) return false;
            FlushToPresenter();
            if (!p.WaitInput()) return false;
            wait = false;
            continue;
        }
        User().time += 10;
        if (event.kind == InputEvent::KeyDown || event.kind == InputEvent::KeyUp)
            DeliverKeyEvent(event);
        else
            DeliverMouseEvent(event);
        if (User().queue.size() != before) return true;
    }
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
    for (;;) {
        FlushToPresenter();
        if (TakeMessage(msg, hwnd, first, last, true)) return msg->message != WM_QUIT;
        FlushToPresenter();
        if (!CurrentPresenter().WaitInput()) {
            // No input will ever come: end the run the way a quit would.
            *msg = MSG{0, WM_QUIT, 0, 0, User().time, User().cursor};
            return FALSE;
        }
    }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
    FlushToPresenter();
    return TakeMessage(msg, hwnd, first, last, (remove & PM_REMOVE) != 0);
}

bool ModalGetMessage(MSG* msg) {
    if (GetMessage(msg, 0, 0, 0)) return true;
    PostQuitMessage(static_cast<int16_t>(msg->wParam));  // the outer loop must end too
    return false;
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !FindWindow(hwnd)) return FALSE;
    UserState& u = User();
    u.queue.push_back(MSG{hwnd, message, wParam, lParam, u.time, u.cursor});
    return TRUE;
}

void PostQuitMessage(int16_t exitCode) {
    User().quitPosted = true;
    User().quitCode = exitCode;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = FindWindow(hwnd);
    if (!w || !w->proc) return 0;
    return w->proc(hwnd, message, wParam, lParam);
}

LONG DispatchMessage(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    Window* w = FindWindow(msg->hwnd);
    if (!w || !w->proc) return 0;
    LONG result = w->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    // A procedure that leaves its update region alone would get WM_PAINT forever.
    if (msg->message == WM_PAINT && (w = FindWindow(msg->hwnd)) && w->needsPaint)
        ValidateRect(msg->hwnd, nullptr);
    return result;
}

// Key downs that type a character (carried in bits 16 to 23) are followed by WM_CHAR, or by
// WM_SYSCHAR while Alt is held.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    uint8_t ch = static_cast<uint8_t>((msg->lParam >> 16) & 0xFF);
    if (!ch) return FALSE;
    UserState& u = User();
    UINT charMessage = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    u.queue.push_front(MSG{msg->hwnd, charMessage, ch, msg->lParam, msg->time, msg->pt});
    return TRUE;
}
