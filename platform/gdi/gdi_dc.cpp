// Device contexts: of a window's client area or whole window (clipped to what is visible of
// it), or in memory (measuring only); their selected objects and colours.
#include <map>

#include "platform/gdi/gdi_internal.h"
#include "platform/user/user_internal.h"

namespace {

std::map<HDC, DeviceContext> contexts;
HDC nextContext = 0x2000;

RECT Intersect(RECT a, const RECT& b) {
    if (b.left > a.left) a.left = b.left;
    if (b.top > a.top) a.top = b.top;
    if (b.right < a.right) a.right = b.right;
    if (b.bottom < a.bottom) a.bottom = b.bottom;
    if (a.right < a.left) a.right = a.left;
    if (a.bottom < a.top) a.bottom = a.top;
    return a;
}

RECT WindowRectOnSurface(const Window* w) {
    int x, y;
    WindowOrigin(w, &x, &y);
    return RECT{int16_t(x), int16_t(y), int16_t(x + w->width), int16_t(y + w->height)};
}

RECT ClientRectOnSurface(const Window* w) {
    int x, y;
    WindowOrigin(w, &x, &y);
    RECT c = ClientArea(w);
    return RECT{int16_t(x + c.left), int16_t(y + c.top), int16_t(x + c.right),
                int16_t(y + c.bottom)};
}

// Siblings above `w` hide part of it; so do its own children when drawing its client area.
void AddSiblingsAbove(DeviceContext& dc, const Window* w) {
    Window* parent = FindWindow(w->parent);
    if (!parent) return;
    bool above = false;
    for (HWND h : parent->children) {
        if (h == w->handle) {
            above = true;
            continue;
        }
        Window* s = FindWindow(h);
        if (above && s && (s->style & WS_VISIBLE)) dc.excluded.push_back(WindowRectOnSurface(s));
    }
}

}  // namespace

DeviceContext* FindDC(HDC dc) {
    auto it = contexts.find(dc);
    return it == contexts.end() ? nullptr : &it->second;
}

Framebuffer* TargetOf(DeviceContext* dc) {
    if (!dc->window) return nullptr;
    Window* w = FindWindow(dc->window);
    if (!w) return nullptr;
    Window* top = TopLevelOf(w);
    return top && top->surface ? top->surface.get() : nullptr;
}

HDC OpenWindowDC(Window* window, bool client) {
    while (contexts.count(nextContext) || nextContext < 0x2000)
        nextContext = nextContext < 0x2000 ? 0x2000 : nextContext + 1;
    HDC handle = nextContext++;
    DeviceContext& dc = contexts[handle];
    dc.handle = handle;
    dc.window = window->handle;
    dc.pen = GetStockObject(BLACK_PEN);
    dc.brush = GetStockObject(WHITE_BRUSH);
    dc.font = GetStockObject(SYSTEM_FONT);
    int x, y;
    WindowOrigin(window, &x, &y);
    RECT area = client ? ClientRectOnSurface(window) : WindowRectOnSurface(window);
    dc.originX = client ? area.left : x;
    dc.originY = client ? area.top : y;
    dc.clip = ReallyVisible(window) ? area : RECT{0, 0, 0, 0};
    for (const Window* a = FindWindow(window->parent); a; a = FindWindow(a->parent))
        dc.clip = Intersect(dc.clip, ClientRectOnSurface(a));
    for (const Window* a = window; a && a->parent; a = FindWindow(a->parent))
        AddSiblingsAbove(dc, a);
    for (HWND h : window->children) {
        Window* c = FindWindow(h);
        if (c && (c->style & WS_VISIBLE)) dc.excluded.push_back(WindowRectOnSurface(c));
    }
    return handle;
}

void RestrictClip(DeviceContext* dc, const RECT& r) { dc->clip = Intersect(dc->clip, r); }

void CloseDC(HDC dc) {
    DeviceContext* d = FindDC(dc);
    if (!d) return;
    if (Window* w = FindWindow(d->window)) {
        Window* top = TopLevelOf(w);
        // What was drawn, not the clip: a clip narrowed after a fill would hide its edges.
        const RECT& c = d->drawn;
        if (c.right > c.left && c.bottom > c.top)
            MarkDirty(top, c.left, c.top, c.right - c.left, c.bottom - c.top);
    }
    contexts.erase(dc);
}

HDC GetDC(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    if (!w) return 0;
    return OpenWindowDC(w, true);
}

// What a window draws outside WM_PAINT (a progress bar while the program is busy) goes to the
// screen at once rather than at the next look at the queue.
int16_t ReleaseDC(HWND, HDC dc) {
    if (!FindDC(dc)) return 0;
    CloseDC(dc);
    FlushToPresenter();
    return 1;
}

HDC CreateCompatibleDC(HDC) {
    while (contexts.count(nextContext) || nextContext < 0x2000)
        nextContext = nextContext < 0x2000 ? 0x2000 : nextContext + 1;
    HDC handle = nextContext++;
    DeviceContext& dc = contexts[handle];
    dc.handle = handle;
    dc.pen = GetStockObject(BLACK_PEN);
    dc.brush = GetStockObject(WHITE_BRUSH);
    dc.font = GetStockObject(SYSTEM_FONT);
    return handle;
}

BOOL DeleteDC(HDC dc) {
    if (!FindDC(dc)) return FALSE;
    contexts.erase(dc);
    return TRUE;
}

int16_t GetDeviceCaps(HDC, int16_t index) {
    if (index == LOGPIXELSX || index == LOGPIXELSY)
        return static_cast<int16_t>(CurrentPresenter().PixelsPerInch());
    return 0;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    DeviceContext* d = FindDC(dc);
    GdiObject* o = FindObject(object);
    if (!d || !o) return 0;
    HGDIOBJ* slot = o->type == GdiObject::Pen     ? &d->pen
                    : o->type == GdiObject::Brush ? &d->brush
                                                  : &d->font;
    HGDIOBJ previous = *slot;
    *slot = object;
    return previous;
}

namespace {

// Sets one field of a context and returns what it held (0 for a context that does not exist).
template <typename T> T Exchange(HDC dc, T DeviceContext::*field, T value) {
    DeviceContext* d = FindDC(dc);
    if (!d) return 0;
    T old = d->*field;
    d->*field = value;
    return old;
}

}  // namespace

COLORREF SetTextColor(HDC dc, COLORREF color) {
    return Exchange(dc, &DeviceContext::textColor, color & 0xFFFFFF);
}
COLORREF SetBkColor(HDC dc, COLORREF color) {
    return Exchange(dc, &DeviceContext::bkColor, color & 0xFFFFFF);
}
int16_t SetBkMode(HDC dc, int16_t mode) { return Exchange(dc, &DeviceContext::bkMode, mode); }

int LiveContextCount() { return static_cast<int>(contexts.size()); }

void ResetGdi() { contexts.clear(); }
