// Creating, destroying, showing, moving and querying windows.
#include <algorithm>
#include <cstring>

#include "platform/gdi/gdi_internal.h"
#include "platform/user/user_internal.h"

namespace {

// Owns the life of a window, from handle and record through showing, moving, activation and focus
// to destruction. Top-level windows have a surface and a place in zOrder, bottom first; children
// are listed by their parent and have no surface of their own. Most changes update the shared
// state first and then send messages, whose handlers may call back in or destroy the window, so it
// is looked up by handle afterwards. Handles run from 0x0100 to 0xFEFF, wrap around and skip those
// in use.
HWND NewHandle() {
    UserState& u = User();
    while (u.nextHandle < 0x0100 || u.nextHandle >= 0xFF00 || u.windows.count(u.nextHandle))
        u.nextHandle =
            (u.nextHandle < 0x0100 || u.nextHandle >= 0xFF00) ? 0x0100 : u.nextHandle + 1;
    return u.nextHandle++;
}

void RemoveFrom(std::vector<HWND>& list, HWND h) {
    list.erase(std::remove(list.begin(), list.end(), h), list.end());
}

bool InSubtree(HWND candidate, const Window* root) {
    // The root counts as part of its own subtree. The walk stops at a top-level window, so an
    // owned window is not part of its owner's subtree.
    for (Window* w = FindWindow(candidate); w; w = IsTopLevel(w) ? nullptr : FindWindow(w->parent))
        if (w == root) return true;
    return false;
}

// Top of the stack, keeping topmost windows above the others and owned windows above owners.
void BringToTop(Window* w) {
    auto& z = User().zOrder;
    RemoveFrom(z, w->handle);
    size_t at = z.size();
    // Steps down past the topmost windows at the end of the list. Raising A in {A, B, T} with T
    // topmost removes A, moves the place from 2 to 1 and gives {B, A, T}.
    if (!w->topmost)
        while (at > 0 && FindWindow(z[at - 1]) && FindWindow(z[at - 1])->topmost) at--;
    z.insert(z.begin() + at, w->handle);
    // Collected first, because raising them rearranges the list being walked.
    std::vector<HWND> owned;
    for (HWND h : z)
        if (Window* o = FindWindow(h); o && o->owner == w->handle && o != w) owned.push_back(h);
    // Raised after their owner, so they end up above it; the recursion does the same for the
    // windows they own.
    for (HWND h : owned) BringToTop(FindWindow(h));
    MarkAllDirty();
}

// A framed top-level window is never smaller than its frame and caption, so its client area
// is never negative and the frame can be measured on a small window.
void ClampToFrame(const Window* w, int* cx, int* cy) {
    if (!IsTopLevel(w) || !(HasCaption(w) || (w->style & WS_THICKFRAME))) return;
    // The top of the client area depends on frame and caption but not on the current size, so it
    // is a valid measure even for a window that is too small.
    RECT c = ClientArea(w);
    // With an edge of 4 and boxes 18 wide, a captioned window is at least 8 + 36 = 44 wide.
    int minWidth = 2 * FrameEdge(w) + (HasCaption(w) ? 2 * GetSystemMetrics(SM_CXSIZE) : 0);
    int minHeight = c.top + FrameEdge(w);
    if (*cx < minWidth) *cx = minWidth;
    if (*cy < minHeight) *cy = minHeight;
}

void ApplyPosition(Window* w, int x, int y, int cx, int cy) {
    ClampToFrame(w, &cx, &cy);
    bool moved = x != w->x || y != w->y;
    bool sized = cx != w->width || cy != w->height;
    if (!moved && !sized) return;
    // Must run while the record still holds the old position, since that is the area being
    // uncovered.
    if (!IsTopLevel(w) && ReallyVisible(w)) InvalidateParentArea(w);
    w->x = x;
    w->y = y;
    w->width = cx < 0 ? 0 : cx;
    w->height = cy < 0 ? 0 : cy;
    if (IsTopLevel(w)) {
        if (sized) {
            // Only a change of size needs a new surface and a full repaint. A top-level window
            // that merely moves keeps its pixels, and the presenter puts them in the new place.
            w->surface->Resize(w->width, w->height, SysPixel(COLOR_BTNFACE));
            InvalidateAll(w, true);
        }
        MarkAllDirty();
    } else {
        // A child has no surface to carry along, so it is redrawn at its new place even after a
        // plain move.
        InvalidateAll(w, true);
    }
    // The messages describe the client area, not the outer rectangle: WM_SIZE carries its size and
    // WM_MOVE its corner.
    RECT c = ClientArea(w);
    if (sized)
        SendMessage(w->handle, WM_SIZE, SIZE_RESTORED,
                    MAKELPARAM(c.right - c.left, c.bottom - c.top));
    if (moved && FindWindow(w->handle)) {
        int ox = w->x + c.left, oy = w->y + c.top;
        SendMessage(w->handle, WM_MOVE, 0, MAKELPARAM(ox, oy));
    }
}

Window* NextToActivate(const Window* leaving) {
    // The owner comes first if it can take activation; otherwise the highest visible, enabled
    // window does. The leaving window may still be in zOrder, so it is excluded by name.
    if (Window* owner = FindWindow(leaving->owner);
        owner && owner != leaving && (owner->style & WS_VISIBLE) && !(owner->style & WS_DISABLED))
        return owner;
    auto& z = User().zOrder;
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
        Window* c = FindWindow(*it);
        if (c && c != leaving && !c->destroying && (c->style & WS_VISIBLE) &&
            !(c->style & WS_DISABLED))
            return c;
    }
    return nullptr;
}

}  // namespace

void FixFocusAfterHide(Window* w) {
    UserState& u = User();
    // Capture inside the hidden subtree is dropped without a message.
    if (u.capture && InSubtree(u.capture, w)) u.capture = 0;
    if (u.focus && InSubtree(u.focus, w)) {
        if (IsTopLevel(w)) {
            u.focus = 0;
        } else {
            HWND old = u.focus;
            // Cleared before the message, so a handler that asks for the focus finds none.
            u.focus = 0;
            SendMessage(old, WM_KILLFOCUS, 0, 0);
            Window* top = TopLevelOf(w);
            // A hidden child hands the focus to its top-level window, provided that one is active
            // and not on its way out.
            if (top && top->handle == u.active && !top->destroying) SetFocus(top->handle);
        }
    }
}

// Null means that no window is to be active. Children and windows being destroyed are ignored.
void ActivateWindow(Window* w, bool click) {
    UserState& u = User();
    if (w && (w->destroying || !IsTopLevel(w))) return;
    // Done before the check below, so a window that is already active is still raised.
    if (w) BringToTop(w);
    if (u.active == (w ? w->handle : 0)) return;
    Window* old = FindWindow(u.active);
    // Set before any message, so handlers already see the new active window, and a nested call
    // starts from the right state.
    u.active = w ? w->handle : 0;
    if (old) {
        DrawNonClient(old);
        SendMessage(old->handle, WM_NCACTIVATE, FALSE, 0);
        if (FindWindow(old->handle))
            SendMessage(old->handle, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(w ? w->handle : 0, 0));
    }
    // With no active window there is no focus either.
    if (!w) {
        if (u.focus) {
            HWND f = u.focus;
            u.focus = 0;
            SendMessage(f, WM_KILLFOCUS, 0, 0);
        }
        return;
    }
    // The focus is not set here; SetFocus works the other way round and activates the top-level
    // window first.
    DrawNonClient(w);
    SendMessage(w->handle, WM_NCACTIVATE, TRUE, 0);
    if (FindWindow(w->handle))
        SendMessage(w->handle, WM_ACTIVATE, click ? WA_CLICKACTIVE : WA_ACTIVE,
                    MAKELPARAM(old ? old->handle : 0, 0));
}

HWND CreateWindow(const char* className, const char* title, DWORD style, int16_t x, int16_t y,
                  int16_t width, int16_t height, HWND parentHandle, HMENU menu, HINSTANCE instance,
                  void* param) {
    const WindowClassRecord* cls = FindClass(className);
    if (!cls) return 0;
    Window* parent = FindWindow(parentHandle);
    // A child needs a living parent. For other windows parentHandle may be 0 and otherwise leads
    // to the owner.
    if ((style & WS_CHILD) && !parent) return 0;
    UserState& u = User();
    auto record = std::make_unique<Window>();
    Window* w = record.get();
    w->handle = NewHandle();
    w->windowClass = cls;
    w->proc = cls->proc;
    w->text = title ? title : "";
    // The visible bit is held back so that the window is set up hidden and then appears through
    // ShowWindow, with its messages and repaint.
    w->style = style & ~WS_VISIBLE;
    w->instance = instance;
    w->x = x;
    w->y = y;
    w->width = width < 0 ? 0 : width;
    w->height = height < 0 ? 0 : height;
    ClampToFrame(w, &w->width, &w->height);
    if (style & WS_CHILD) {
        w->parent = parentHandle;
        // For a child the menu argument carries the control's id.
        w->id = static_cast<int16_t>(menu);
        parent->children.push_back(w->handle);
    } else {
        // An owner is a top-level window: if a child is named, its top-level window is taken
        // instead.
        Window* owner = TopLevelOf(parent);
        w->owner = owner ? owner->handle : 0;
        w->surface = std::make_unique<Framebuffer>();
        w->surface->Resize(w->width, w->height, SysPixel(COLOR_BTNFACE));
        u.zOrder.push_back(w->handle);
    }
    HWND handle = w->handle;
    // The record must be in the map before the first message, as handlers look the window up by
    // handle. Moving the unique_ptr does not move the window, so w stays valid.
    u.windows.emplace(handle, std::move(record));

    // Carries the size after clamping, which may be larger than the one asked for. The structure
    // lives on the stack, so handlers must not keep its address.
    CREATESTRUCT cs{
        param, instance, menu,        parentHandle, int16_t(w->height), int16_t(w->width),
        y,     x,        LONG(style), title,        className,          0};
    // A zero from WM_NCCREATE stops creation before WM_CREATE is sent; -1 from WM_CREATE undoes it
    // as well.
    if (!SendMessage(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        SendMessage(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(handle);
        return 0;
    }
    // Each of these messages may destroy the window, so it is checked again after every step.
    if (!(w = FindWindow(handle))) return 0;
    RECT c = ClientArea(w);
    SendMessage(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right - c.left, c.bottom - c.top));
    if (!FindWindow(handle)) return 0;
    SendMessage(handle, WM_MOVE, 0, MAKELPARAM(w->x + c.left, w->y + c.top));
    // Tests the caller's style, because the record's visible bit was cleared above.
    if ((style & WS_VISIBLE) && FindWindow(handle)) ShowWindow(handle, SW_SHOW);
    return FindWindow(handle) ? handle : 0;
}

BOOL DestroyWindow(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    if (!w) return FALSE;
    // A handler that calls DestroyWindow again for the same window returns here, and the outer
    // call finishes the work.
    if (w->destroying) return TRUE;
    w->destroying = true;
    UserState& u = User();
    // Collected into a separate list because each destruction takes entries out of zOrder. Owned
    // windows go while their owner still exists.
    std::vector<HWND> owned;
    for (HWND h : u.zOrder)
        if (Window* o = FindWindow(h); o && o->owner == hwnd) owned.push_back(h);
    for (HWND h : owned) DestroyWindow(h);

    // Remembered now, since u.active is cleared before the messages and the successor is chosen
    // after them.
    bool wasActive = u.active == hwnd;
    if (w->style & WS_VISIBLE) {
        if (!IsTopLevel(w)) InvalidateParentArea(w);
        w->style &= ~WS_VISIBLE;
        MarkAllDirty();
    }
    FixFocusAfterHide(w);
    if (wasActive) {
        u.active = 0;
        if (u.focus && InSubtree(u.focus, w)) u.focus = 0;
    }
    // WM_DESTROY reaches a parent while its children still exist, WM_NCDESTROY after they are
    // gone.
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    if ((w = FindWindow(hwnd))) {
        // A copy, because each child removes itself from the parent's list.
        std::vector<HWND> children = w->children;
        for (HWND h : children) DestroyWindow(h);
    }
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    w = FindWindow(hwnd);
    if (!w) return TRUE;
    // Handlers may have set these again during the messages; a destroyed handle must not remain in
    // the shared state.
    if (u.capture == hwnd) u.capture = 0;
    if (u.focus == hwnd) u.focus = 0;
    if (u.lastMouseTarget == hwnd) u.lastMouseTarget = 0;
    // Chosen while the record still exists, because the choice reads its owner, but activated only
    // after the window has left the map.
    Window* next = wasActive ? NextToActivate(w) : nullptr;
    if (Window* parent = FindWindow(w->parent); parent && !IsTopLevel(w))
        RemoveFrom(parent->children, hwnd);
    RemoveFrom(u.zOrder, hwnd);
    // Frees the record; w must not be used after this.
    u.windows.erase(hwnd);
    if (next) ActivateWindow(next, false);
    return TRUE;
}

// Returns whether the window was visible before, not whether the call succeeded.
BOOL ShowWindow(HWND hwnd, int16_t command) {
    Window* w = FindWindow(hwnd);
    if (!w) return FALSE;
    bool was = (w->style & WS_VISIBLE) != 0;
    UserState& u = User();
    if (command == SW_HIDE) {
        if (!was) return FALSE;
        // Hands the covered area to the parent and siblings; a top-level window needs only the
        // screen to be composed again.
        if (!IsTopLevel(w)) InvalidateParentArea(w);
        w->style &= ~WS_VISIBLE;
        SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
        FixFocusAfterHide(w);
        if (IsTopLevel(w)) {
            MarkAllDirty();
            if (u.active == hwnd) {
                Window* next = NextToActivate(w);
                // If no other window qualifies, next is null and no window stays active.
                ActivateWindow(next, false);
            }
        }
        return TRUE;
    }
    if (!was) {
        w->style |= WS_VISIBLE;
        SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
        if (!(w = FindWindow(hwnd))) return FALSE;
        InvalidateAll(w, true);
        if (IsTopLevel(w)) MarkAllDirty();
    }
    // Applies to a window that was already visible too, so showing it again raises and activates
    // it.
    if (IsTopLevel(w) && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
        !(w->style & WS_DISABLED))
        ActivateWindow(w, false);
    return was;
}

// Changes only position and size, leaving stacking and activation alone. The repaint argument is
// ignored: ApplyPosition invalidates by its own rules.
void MoveWindow(HWND hwnd, int16_t x, int16_t y, int16_t width, int16_t height, BOOL) {
    if (Window* w = FindWindow(hwnd)) ApplyPosition(w, x, y, width, height);
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int16_t x, int16_t y, int16_t cx, int16_t cy,
                  UINT flags) {
    Window* w = FindWindow(hwnd);
    if (!w) return FALSE;
    // A suppressed move or resize passes the current values on, which ApplyPosition sees as
    // unchanged.
    int nx = (flags & SWP_NOMOVE) ? w->x : x, ny = (flags & SWP_NOMOVE) ? w->y : y;
    int nw = (flags & SWP_NOSIZE) ? w->width : cx, nh = (flags & SWP_NOSIZE) ? w->height : cy;
    ApplyPosition(w, nx, ny, nw, nh);
    if (!(w = FindWindow(hwnd))) return FALSE;
    if (!(flags & SWP_NOZORDER) && IsTopLevel(w)) {
        // Set before BringToTop, which uses the flag to decide which group the window joins.
        if (insertAfter == HWND_TOPMOST) w->topmost = true;
        if (insertAfter == HWND_NOTOPMOST) w->topmost = false;
        if (insertAfter == HWND_BOTTOM) {
            auto& z = User().zOrder;
            RemoveFrom(z, hwnd);
            // The front of the list is the bottom of the stack.
            z.insert(z.begin(), hwnd);
            MarkAllDirty();
        } else {
            BringToTop(w);
        }
    } else if (!(flags & SWP_NOZORDER) && insertAfter == HWND_TOP) {
        Window* parent = FindWindow(w->parent);
        // The end of the child list is the top, where WindowFromPoint looks first. A child is
        // destroyed before its parent's record goes, so the parent is there.
        RemoveFrom(parent->children, hwnd);
        parent->children.push_back(hwnd);
        InvalidateAll(w, true);
    }
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    // Looked up again because moving, showing or hiding may have destroyed the window.
    if (!(flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) && (w = FindWindow(hwnd)) && IsTopLevel(w) &&
        (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED))
        ActivateWindow(w, false);
    return TRUE;
}

LONG GetWindowLong(HWND hwnd, int16_t index) {
    Window* w = FindWindow(hwnd);
    if (!w) return 0;
    switch (index) {
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWW_ID: return w->id;
    // For a top-level window the "parent" is its owner, which may be 0.
    case GWW_HWNDPARENT: return IsTopLevel(w) ? w->owner : w->parent;
    case GWW_HINSTANCE: return w->instance;
    default: return 0;
    }
}

WORD GetWindowWord(HWND hwnd, int16_t index) {
    return static_cast<WORD>(GetWindowLong(hwnd, index));
}

LONG SetWindowLong(HWND hwnd, int16_t index, LONG value) {
    Window* w = FindWindow(hwnd);
    if (!w) return 0;
    // Only the id and the style can be set; any other index changes nothing and returns 0.
    if (index == GWW_ID) {
        LONG old = w->id;
        w->id = static_cast<int16_t>(value);
        return old;
    }
    if (index != GWL_STYLE) return 0;
    LONG old = static_cast<LONG>(w->style);
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    // The frame bits decide the window's geometry; the visible bit whether it is seen.
    w->style = static_cast<DWORD>(value);
    bool visible = (w->style & WS_VISIBLE) != 0;
    if (wasVisible && !visible) {
        // The bit goes back on while the area is handed to the parent, which keeps the order used
        // in ShowWindow and DestroyWindow. Unlike ShowWindow, this path sends no WM_SHOWWINDOW and
        // leaves the active window as it is.
        w->style |= WS_VISIBLE;
        if (!IsTopLevel(w)) InvalidateParentArea(w);
        w->style &= ~WS_VISIBLE;
        FixFocusAfterHide(w);
        MarkAllDirty();
    } else if (!wasVisible && visible) {
        InvalidateAll(w, true);
        MarkAllDirty();
    }
    return old;
}

void GetWindowRect(HWND hwnd, RECT* rect) {
    Window* w = FindWindow(hwnd);
    if (!rect) return;
    if (!w) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    int x, y;
    ScreenOrigin(w, &x, &y);
    *rect = RECT{int16_t(x), int16_t(y), int16_t(x + w->width), int16_t(y + w->height)};
}

// The corner is 0, 0 by definition, so right and bottom are the width and height.
void GetClientRect(HWND hwnd, RECT* rect) {
    Window* w = FindWindow(hwnd);
    if (!rect) return;
    if (!w) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    RECT c = ClientArea(w);
    *rect = RECT{0, 0, int16_t(c.right - c.left), int16_t(c.bottom - c.top)};
}

int16_t GetWindowText(HWND hwnd, char* buffer, int16_t count) {
    if (!buffer || count <= 0 || !FindWindow(hwnd)) {
        // A failed call still leaves an empty string in a usable buffer.
        if (buffer && count > 0) buffer[0] = 0;
        return 0;
    }
    // The text is asked for by message, so a window procedure can supply its own.
    return static_cast<int16_t>(
        SendMessage(hwnd, WM_GETTEXT, count, reinterpret_cast<LPARAM>(buffer)));
}

int16_t GetWindowTextLength(HWND hwnd) {
    return FindWindow(hwnd) ? static_cast<int16_t>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

void SetWindowText(HWND hwnd, const char* text) {
    if (FindWindow(hwnd))
        SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

int16_t GetClassName(HWND hwnd, char* buffer, int16_t count) {
    Window* w = FindWindow(hwnd);
    if (!w || !buffer || count <= 0) return 0;
    // One byte is kept for the terminator: "MyClass" with a count of 4 gives "MyC" and returns 3.
    size_t n = std::min<size_t>(w->windowClass->name.size(), count - 1);
    std::memcpy(buffer, w->windowClass->name.data(), n);
    buffer[n] = 0;
    return static_cast<int16_t>(n);
}

int16_t GetDlgCtrlID(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    return w && !IsTopLevel(w) ? w->id : 0;
}

// Returns whether the window was disabled before. The style bit changes before WM_ENABLE, so the
// handler sees the new state.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = FindWindow(hwnd);
    if (!w) return FALSE;
    bool wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable && wasDisabled) {
        w->style &= ~WS_DISABLED;
        SendMessage(hwnd, WM_ENABLE, TRUE, 0);
        if ((w = FindWindow(hwnd))) InvalidateAll(w, true);
    } else if (!enable && !wasDisabled) {
        w->style |= WS_DISABLED;
        UserState& u = User();
        // Only focus held by this very window is removed, not focus held by one of its children.
        if (u.focus == hwnd) SetFocus(0);
        if (u.capture == hwnd) u.capture = 0;
        SendMessage(hwnd, WM_ENABLE, FALSE, 0);
        if ((w = FindWindow(hwnd))) InvalidateAll(w, true);
    }
    return wasDisabled;
}

BOOL IsWindow(HWND hwnd) { return FindWindow(hwnd) != nullptr; }
BOOL IsWindowVisible(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    return w && ReallyVisible(w);
}
BOOL IsWindowEnabled(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    return w && !(w->style & WS_DISABLED);
}
HWND GetParent(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    if (!w) return 0;
    return IsTopLevel(w) ? w->owner : w->parent;
}
BOOL IsChild(HWND parent, HWND hwnd) {
    // A window is not its own child, and the walk ends at a top-level window, so ownership does
    // not count.
    for (Window* w = FindWindow(hwnd); w && !IsTopLevel(w); w = FindWindow(w->parent))
        if (w->parent == parent) return TRUE;
    return FALSE;
}

HWND GetWindow(HWND hwnd, UINT relation) {
    Window* w = FindWindow(hwnd);
    if (!w) return 0;
    if (relation == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
    if (relation == GW_OWNER) return IsTopLevel(w) ? w->owner : 0;
    // Siblings in creation order (children) or from the top of the stack (top-level windows).
    std::vector<HWND> list;
    if (IsTopLevel(w))
        list.assign(User().zOrder.rbegin(), User().zOrder.rend());
    else
        list = FindWindow(w->parent)->children;
    auto it = std::find(list.begin(), list.end(), hwnd);
    switch (relation) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    case GW_HWNDNEXT: return (it == list.end() || it + 1 == list.end()) ? 0 : *(it + 1);
    case GW_HWNDPREV: return (it == list.begin() || it == list.end()) ? 0 : *(it - 1);
    default: return 0;
    }
}

HWND GetTopWindow(HWND hwnd) {
    if (!hwnd) return User().zOrder.empty() ? 0 : User().zOrder.back();
    Window* w = FindWindow(hwnd);
    return w && !w->children.empty() ? w->children.front() : 0;
}

HWND GetDlgItem(HWND dialog, int16_t id) {
    Window* d = FindWindow(dialog);
    if (!d) return 0;
    // Searches direct children only; with duplicate ids the first in the list wins.
    for (HWND h : d->children)
        if (Window* c = FindWindow(h); c && c->id == id) return h;
    return 0;
}

LRESULT SendDlgItemMessage(HWND dialog, int16_t id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessage(item, message, wParam, lParam) : 0;
}

void ClientToScreen(HWND hwnd, POINT* p) {
    Window* w = FindWindow(hwnd);
    if (!w || !p) return;
    int x, y;
    ScreenOrigin(w, &x, &y);
    RECT c = ClientArea(w);
    // With the window at (100, 50) and its client area starting at (4, 23), client point (10, 10)
    // becomes (114, 83). ScreenToClient subtracts the same amounts.
    p->x = static_cast<int16_t>(p->x + x + c.left);
    p->y = static_cast<int16_t>(p->y + y + c.top);
}

void ScreenToClient(HWND hwnd, POINT* p) {
    Window* w = FindWindow(hwnd);
    if (!w || !p) return;
    int x, y;
    ScreenOrigin(w, &x, &y);
    RECT c = ClientArea(w);
    p->x = static_cast<int16_t>(p->x - x - c.left);
    p->y = static_cast<int16_t>(p->y - y - c.top);
}

// The deepest visible window under a screen point (disabled ones included, as in Windows).
HWND WindowFromPoint(POINT p) {
    auto& z = User().zOrder;
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
        Window* w = FindWindow(*it);
        if (!w || !(w->style & WS_VISIBLE)) continue;
        // Right and bottom edges lie outside the window.
        if (p.x < w->x || p.x >= w->x + w->width || p.y < w->y || p.y >= w->y + w->height) continue;
        // Each round goes one level deeper, into the child under the point, and the loop ends when
        // no visible child contains it.
        for (bool descended = true; descended;) {
            descended = false;
            int sx, sy;
            ScreenOrigin(w, &sx, &sy);
            RECT c = ClientArea(w);
            int cx = p.x - sx - c.left, cy = p.y - sy - c.top;
            // A point on the frame, caption or scroll bar belongs to this window, as children lie
            // within the client area.
            if (cx < 0 || cy < 0 || cx >= c.right - c.left || cy >= c.bottom - c.top) break;
            // Backwards, because a later child lies above an earlier one.
            for (auto ci = w->children.rbegin(); ci != w->children.rend(); ++ci) {
                Window* child = FindWindow(*ci);
                if (child && (child->style & WS_VISIBLE) && cx >= child->x &&
                    cx < child->x + child->width && cy >= child->y &&
                    cy < child->y + child->height) {
                    w = child;
                    descended = true;
                    break;
                }
            }
        }
        return w->handle;
    }
    return 0;
}

HWND GetFocus() { return User().focus; }
HWND GetActiveWindow() { return User().active; }

HWND SetActiveWindow(HWND hwnd) {
    HWND old = User().active;
    Window* w = FindWindow(hwnd);
    if (w && IsTopLevel(w)) ActivateWindow(w, false);
    // The previous window is returned even when the request was ignored, as it is for a child or
    // an unknown handle.
    return old;
}

HWND SetFocus(HWND hwnd) {
    UserState& u = User();
    HWND old = u.focus;
    Window* w = FindWindow(hwnd);
    // An unknown handle leaves the focus alone, whereas 0 removes it.
    if (hwnd && !w) return 0;
    if (old == hwnd) return old;
    if (w) {
        Window* top = TopLevelOf(w);
        if (top && top->handle != u.active) ActivateWindow(top, false);
        // Activation sends messages: they may have destroyed the window or already given it the
        // focus, and either way nothing is left to do.
        if (!FindWindow(hwnd)) return old;
        if (u.focus == hwnd) return old;
    }
    // Read again, as activation may have moved the focus since old was taken.
    HWND previous = u.focus;
    u.focus = hwnd;
    if (previous && FindWindow(previous)) SendMessage(previous, WM_KILLFOCUS, hwnd, 0);
    // The WM_KILLFOCUS handler may move the focus elsewhere or destroy the window, in which case
    // WM_SETFOCUS would be false news.
    if (hwnd && u.focus == hwnd && FindWindow(hwnd)) SendMessage(hwnd, WM_SETFOCUS, previous, 0);
    if (hwnd && u.focus == hwnd) DialogFocusChanged(hwnd);
    return old;
}

HWND SetCapture(HWND hwnd) {
    HWND old = User().capture;
    // An unknown handle releases the capture instead of keeping a dead one.
    User().capture = FindWindow(hwnd) ? hwnd : 0;
    return old;
}
void ReleaseCapture() { User().capture = 0; }
HWND GetCapture() { return User().capture; }

int16_t GetKeyState(int16_t key) {
    // The high bit means the key is down; no toggle state is reported. Keys outside 0 to 255 count
    // as up.
    return (key >= 0 && key < 256 && User().keyDown[key]) ? int16_t(0x8000) : 0;
}
