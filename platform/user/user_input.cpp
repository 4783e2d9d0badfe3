// Raw input from the presenter becomes mouse and keyboard messages for the right window.
#include "platform/user/user_internal.h"

namespace {

// Time and cursor are stamped from the current state, so DeliverMouseEvent must set the cursor
// before it posts. PumpInput notices by the growth of the queue that an event produced a message.
void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    UserState& u = User();
    u.queue.push_back(MSG{hwnd, message, wParam, lParam, u.time, u.cursor});
}

// The walk ends at the top-level window: a disabled owner does not disable the windows it owns.
bool DisabledChain(const Window* w) {
    for (; w; w = IsTopLevel(w) ? nullptr : FindWindow(w->parent))
        if (w->style & WS_DISABLED) return true;
    return false;
}

// A click on a window that a modal dialog disabled brings that dialog to the front instead.
void ActivateEnabledPopup(Window* top) {
    // The search runs from the front of the z-order, so the frontmost enabled popup wins when the
    // window owns several.
    auto& z = User().zOrder;
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
        Window* o = FindWindow(*it);
        if (o && o->owner == top->handle && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) {
            ActivateWindow(o, true);
            return;
        }
    }
}

}  // namespace

void DeliverMouseEvent(const InputEvent& e) {
    UserState& u = User();
    u.cursor = POINT{e.x, e.y};
    // The button state changes before a target is sought, so a release over no window is still
    // recorded. The buttons value below therefore includes this event: 1 for a press, 0 for a
    // release.
    if (e.kind == InputEvent::MouseDown) u.keyDown[VK_LBUTTON] = true;
    if (e.kind == InputEvent::MouseUp) u.keyDown[VK_LBUTTON] = false;
    UINT client = e.kind == InputEvent::MouseMove   ? WM_MOUSEMOVE
                  : e.kind == InputEvent::MouseDown ? WM_LBUTTONDOWN
                                                    : WM_LBUTTONUP;
    WPARAM buttons = u.keyDown[VK_LBUTTON] ? 1 : 0;  // MK_LBUTTON
    // A window with the capture gets the event without hit test, activation or disabled check. Its
    // client coordinates may be negative or beyond its size when the mouse is outside.
    if (Window* c = FindWindow(u.capture)) {
        POINT p{e.x, e.y};
        ScreenToClient(c->handle, &p);
        Post(c->handle, client, buttons, MAKELPARAM(p.x, p.y));
        return;
    }
    Window* w = FindWindow(WindowFromPoint(POINT{e.x, e.y}));
    if (!w) return;
    Window* top = TopLevelOf(w);
    if (DisabledChain(w)) {
        // Only a disabled top-level window brings its popup forward; a click on a disabled control
        // in an enabled window is just swallowed.
        if (e.kind == InputEvent::MouseDown && top && (top->style & WS_DISABLED))
            ActivateEnabledPopup(top);
        return;
    }
    if (e.kind == InputEvent::MouseDown && top && top->handle != u.active)
        ActivateWindow(top, true);
    if (!FindWindow(w->handle)) return;
    int16_t hit =
        static_cast<int16_t>(SendMessage(w->handle, WM_NCHITTEST, 0, MAKELPARAM(e.x, e.y)));
    // A transparent window (a static control) lets the click through to its parent.
    while (hit == HTTRANSPARENT && !IsTopLevel(w)) {
        w = FindWindow(w->parent);
        if (!w) return;
        // WM_NCHITTEST takes screen coordinates, so the same point serves for the parent without
        // conversion.
        hit = static_cast<int16_t>(SendMessage(w->handle, WM_NCHITTEST, 0, MAKELPARAM(e.x, e.y)));
    }
    if (!FindWindow(w->handle)) return;
    if (hit == HTCLIENT) {
        POINT p{e.x, e.y};
        ScreenToClient(w->handle, &p);
        Post(w->handle, client, buttons, MAKELPARAM(p.x, p.y));
    } else if (hit != HTNOWHERE && hit != HTERROR) {
        // Non-client messages carry the hit code in wParam and screen coordinates in lParam,
        // unlike the client messages above.
        UINT nc = e.kind == InputEvent::MouseMove   ? WM_NCMOUSEMOVE
                  : e.kind == InputEvent::MouseDown ? WM_NCLBUTTONDOWN
                                                    : WM_NCLBUTTONUP;
        Post(w->handle, nc, WPARAM(hit), MAKELPARAM(e.x, e.y));
    }
}

void DeliverKeyEvent(const InputEvent& e) {
    UserState& u = User();
    bool down = e.kind == InputEvent::KeyDown;
    uint16_t vk = e.virtualKey & 0xFF;
    // The old state must be read before it is overwritten, as it becomes bit 30: clear on a first
    // press, set on a repeat. Both happen before the early returns, so keyDown stays right even
    // when no window takes the key.
    bool wasDown = u.keyDown[vk];
    u.keyDown[vk] = down;
    HWND target = u.focus ? u.focus : u.active;
    Window* w = FindWindow(target);
    if (!w) return;
    Window* top = TopLevelOf(w);
    if (top && (top->style & WS_DISABLED)) return;
    bool alt = u.keyDown[VK_MENU];
    bool system = alt || vk == 0x79;  // VK_F10
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // Bits 16 to 23 hold the typed character, which TranslateMessage reads to make WM_CHAR; a
    // release carries none. A first press of "a" (0x61) without Alt gives 0x00610001, where the
    // low 1 is the repeat count.
    LPARAM lParam = 1 | (LPARAM(down ? e.character : 0) << 16) | (alt ? (LPARAM(1) << 29) : 0) |
                    (wasDown ? (LPARAM(1) << 30) : 0) | (down ? 0 : (LPARAM(1) << 31));
    Post(target, message, vk, lParam);
}
