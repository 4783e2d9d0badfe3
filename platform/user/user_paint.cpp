// Update regions, WM_PAINT and the contexts of a paint, and handing changes to the presenter.
#include "platform/gdi/gdi_internal.h"
#include "platform/user/user_internal.h"

namespace {

// Keeps two kinds of pending change: one update rectangle per window, in client coordinates, and
// one dirty rectangle for the whole screen. Invalidation grows a window's rectangle and sets its
// flags. The paint search then finds that window, and BeginPaint takes the rectangle over as the
// clip of a context that EndPaint closes. Screen changes gather in the shared user state until the
// flush passes them to the presenter, along with the visible top-level surfaces.
RECT Union(const RECT& a, const RECT& b) {
    return RECT{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

// Depth first, a parent before its children. A hidden window ends the search of its whole subtree,
// so updates below it stay pending until it is shown.
Window* FirstNeedingPaint(Window* w) {
    if (!w || !(w->style & WS_VISIBLE)) return nullptr;
    if (w->needsPaint) return w;
    for (HWND h : w->children)
        if (Window* found = FirstNeedingPaint(FindWindow(h))) return found;
    return nullptr;
}

}  // namespace

// The rectangle is client-relative, and null means the whole client area. With a 200 by 100 client
// area, {-5, 10, 250, 40} is cut to {0, 10, 200, 40}. If nothing is left after cutting, no paint
// is requested.
void InvalidateWindow(Window* w, const RECT* r, bool erase) {
    RECT c = ClientArea(w);
    RECT full{0, 0, int16_t(c.right - c.left), int16_t(c.bottom - c.top)};
    RECT area = full;
    if (r) {
        area = *r;
        if (area.left < 0) area.left = 0;
        if (area.top < 0) area.top = 0;
        if (area.right > full.right) area.right = full.right;
        if (area.bottom > full.bottom) area.bottom = full.bottom;
    }
    if (area.left >= area.right || area.top >= area.bottom) return;
    // The stored rectangle counts only while needsPaint is set; otherwise it is a leftover and is
    // replaced. Joining gives the bounding box: {0, 0, 10, 10} and {50, 50, 60, 60} become {0, 0,
    // 60, 60}.
    w->update = w->needsPaint ? Union(w->update, area) : area;
    w->needsPaint = true;
    // A later call without erase does not withdraw an erase already asked for.
    if (erase) w->needsErase = true;
}

void InvalidateAll(Window* w, bool erase) {
    DrawNonClient(w);
    InvalidateWindow(w, nullptr, erase);
    for (HWND h : w->children)
        if (Window* c = FindWindow(h)) InvalidateAll(c, erase);
}

// The area a child covers is repainted by its parent and by the siblings that overlap it.
void InvalidateParentArea(Window* w) {
    Window* parent = FindWindow(w->parent);
    if (!parent) return;
    // A child's x and y are relative to its parent's client area, so they serve directly as a
    // parent update. They are read as they stand now, so a move must call this before changing
    // them.
    RECT r{int16_t(w->x), int16_t(w->y), int16_t(w->x + w->width), int16_t(w->y + w->height)};
    InvalidateWindow(parent, &r, true);
    for (HWND h : parent->children) {
        Window* s = FindWindow(h);
        if (!s || s == w || !(s->style & WS_VISIBLE)) continue;
        // Edges are half-open: siblings that merely touch do not overlap.
        if (s->x < r.right && s->x + s->width > r.left && s->y < r.bottom &&
            s->y + s->height > r.top) {
            RECT c = ClientArea(s);
            // Converts from the parent's client area to the sibling's. With r from 10 to 50 and a
            // sibling at 30 whose client area starts at 1, the span is -21 to 19, which
            // InvalidateWindow cuts to start at 0.
            RECT local{int16_t(r.left - s->x - c.left), int16_t(r.top - s->y - c.top),
                       int16_t(r.right - s->x - c.left), int16_t(r.bottom - s->y - c.top)};
            DrawNonClient(s);
            InvalidateWindow(s, &local, true);
        }
    }
}

Window* NextWindowToPaint() {
    auto& z = User().zOrder;
    // The last entry of zOrder is the top of the stack, so the search runs backwards.
    for (auto it = z.rbegin(); it != z.rend(); ++it)
        if (Window* w = FirstNeedingPaint(FindWindow(*it))) return w;
    return nullptr;
}

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!hwnd) {
        // Without a window, each top-level window is invalidated with its children, and rect is
        // ignored.
        for (HWND h : User().zOrder)
            if (Window* w = FindWindow(h)) InvalidateAll(w, erase);
        return;
    }
    if (Window* w = FindWindow(hwnd)) InvalidateWindow(w, rect, erase);
}

void ValidateRect(HWND hwnd, const RECT* rect) {
    Window* w = FindWindow(hwnd);
    if (!w || !w->needsPaint) return;
    // The region is kept as one rectangle: validating part of it validates it only when the
    // part covers it.
    if (rect && (rect->left > w->update.left || rect->top > w->update.top ||
                 rect->right < w->update.right || rect->bottom < w->update.bottom))
        return;
    w->needsPaint = false;
    w->needsErase = false;
}

void UpdateWindow(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    if (w && w->needsPaint && ReallyVisible(w)) {
        SendMessage(hwnd, WM_PAINT, 0, 0);
        // A procedure may answer WM_PAINT without calling BeginPaint, which would leave the update
        // pending, so it is dropped here. The window is looked up again because the message may
        // have destroyed it.
        if ((w = FindWindow(hwnd)) && w->needsPaint) ValidateRect(hwnd, nullptr);
    }
}

static void Erase(Window* w, HDC dc) {
    w->needsErase = false;
    SendMessage(w->handle, WM_ERASEBKGND, dc, 0);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    Window* w = FindWindow(hwnd);
    if (!w || !ps) return 0;
    RECT update = w->needsPaint ? w->update : RECT{0, 0, 0, 0};
    bool erase = w->needsErase;
    // Cleared before WM_ERASEBKGND goes out, so an invalidation made while painting counts towards
    // the next paint.
    w->needsPaint = false;
    w->needsErase = false;
    HDC dc = OpenWindowDC(w, true);
    DeviceContext* d = FindDC(dc);
    d->paint = true;
    // The context's origin shifts the client-relative update to where the clip is set. With
    // nothing pending the rectangle is empty, and so is the clip.
    RestrictClip(d, RECT{int16_t(update.left + d->originX), int16_t(update.top + d->originY),
                         int16_t(update.right + d->originX), int16_t(update.bottom + d->originY)});
    ps->hdc = dc;
    ps->rcPaint = update;
    ps->fErase = FALSE;
    // A zero answer means the background was not erased, and fErase passes that on to the painter.
    if (erase) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, dc, 0) == 0;
    return dc;
}

void EndPaint(HWND, const PAINTSTRUCT* ps) {
    if (ps) CloseDC(ps->hdc);
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
    Window* w = FindWindow(hwnd);
    if (!w || !w->needsPaint) {
        if (rect) *rect = RECT{0, 0, 0, 0};
        return FALSE;
    }
    if (rect) *rect = w->update;
    // Asking for the erase uses up only the erase flag; needsPaint stays set, so the paint itself
    // is still due.
    if (erase && w->needsErase) {
        HDC dc = OpenWindowDC(w, true);
        DeviceContext* d = FindDC(dc);
        RestrictClip(
            d, RECT{int16_t(w->update.left + d->originX), int16_t(w->update.top + d->originY),
                    int16_t(w->update.right + d->originX), int16_t(w->update.bottom + d->originY)});
        Erase(w, dc);
        CloseDC(dc);
    }
    return TRUE;
}

void MarkDirty(Window* top, int x, int y, int w, int h) {
    if (!top || w <= 0 || h <= 0) return;
    ScreenRect r{top->x + x, top->y + y, top->x + x + w, top->y + y + h};
    ScreenRect& d = User().dirty;
    // An empty rectangle is replaced rather than joined, or its zeros would stretch the result to
    // the screen's corner.
    if (d.right <= d.left || d.bottom <= d.top) {
        d = r;
        return;
    }
    if (r.left < d.left) d.left = r.left;
    if (r.top < d.top) d.top = r.top;
    if (r.right > d.right) d.right = r.right;
    if (r.bottom > d.bottom) d.bottom = r.bottom;
}

void MarkAllDirty() {
    User().dirty =
        ScreenRect{0, 0, CurrentPresenter().ScreenWidth(), CurrentPresenter().ScreenHeight()};
}

void FlushToPresenter() {
    UserState& u = User();
    if (u.dirty.right <= u.dirty.left || u.dirty.bottom <= u.dirty.top) return;
    std::vector<SurfaceView> stack;
    // Views are gathered in zOrder, bottom window first.
    for (HWND h : u.zOrder) {
        Window* w = FindWindow(h);
        if (!w || !(w->style & WS_VISIBLE) || !w->surface) continue;
        SurfaceView view{w->surface.get(), w->x, w->y};
        view.id = w->handle;
        view.owner = w->owner;
        view.title = w->text.c_str();
        view.topmost = w->topmost;
        view.active = u.active == w->handle;
        view.popup = !HasCaption(w);
        stack.push_back(view);
    }
    // Copied and emptied before presenting, so whatever is marked during Present is kept for the
    // next flush.
    ScreenRect dirty = u.dirty;
    u.dirty = ScreenRect{0, 0, 0, 0};
    CurrentPresenter().Present(stack, dirty);
}
