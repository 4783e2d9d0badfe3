// Filling rectangles and drawing lines into a context's framebuffer.
#include <cstdlib>

#include "platform/gdi/gdi_internal.h"
#include "platform/user/user_internal.h"

// Fills, frames and lines all end as solid rectangles of one pixel value written into the window's
// framebuffer. FillRect and FrameRectPixels go through FillPixelRect, which moves logical
// coordinates to framebuffer ones; LineTo adds the origin itself. FillSpans trims to the
// framebuffer, since ForEachSpan cuts only by the clip and the excluded rectangles, and
// ForEachSpan also grows the drawn bounds that CloseDC reports. MoveTo and LineTo share the
// current position in the context.
void FillSpans(DeviceContext* dc, Framebuffer* fb, RECT r, uint32_t pixel) {
    RECT bounds{0, 0, int16_t(fb->width), int16_t(fb->height)};
    if (r.left < bounds.left) r.left = 0;
    if (r.top < bounds.top) r.top = 0;
    if (r.right > bounds.right) r.right = bounds.right;
    if (r.bottom > bounds.bottom) r.bottom = bounds.bottom;
    ForEachSpan(dc, r, [&](int y, int x0, int x1) {
        uint32_t* row = fb->Row(y);
        for (int x = x0; x < x1; x++) row[x] = pixel;
    });
}

void FillPixelRect(HDC dc, int left, int top, int right, int bottom, uint32_t pixel) {
    DeviceContext* d = FindDC(dc);
    if (!d) return;
    Framebuffer* fb = TargetOf(d);
    if (!fb || left >= right || top >= bottom) return;
    // RECT holds 16-bit values, so the sum is limited before the cast: 32767 plus an origin of 100
    // would wrap to -32669 and turn the rectangle inside out.
    left = ClampInt(left + d->originX, -30000, 30000);
    right = ClampInt(right + d->originX, -30000, 30000);
    top = ClampInt(top + d->originY, -30000, 30000);
    bottom = ClampInt(bottom + d->originY, -30000, 30000);
    FillSpans(d, fb, RECT{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)}, pixel);
}

// Right and bottom are exclusive, so the far edges lie at right - 1 and bottom - 1. Corners are
// filled twice, which changes nothing.
void FrameRectPixels(HDC dc, int left, int top, int right, int bottom, uint32_t pixel) {
    if (left >= right || top >= bottom) return;
    FillPixelRect(dc, left, top, right, top + 1, pixel);
    FillPixelRect(dc, left, bottom - 1, right, bottom, pixel);
    FillPixelRect(dc, left, top, left + 1, bottom, pixel);
    FillPixelRect(dc, right - 1, top, right, bottom, pixel);
}

// A brush handle is an object, or a system colour index plus one (the class-brush convention).
static bool BrushPixel(HBRUSH brush, uint32_t* pixel) {
    // Tested before the object lookup: brush 6 gives system colour 5, and 0 falls through to
    // FindObject.
    if (brush > 0 && brush <= COLOR_BTNHIGHLIGHT + 1) {
        *pixel = SysPixel(static_cast<int16_t>(brush - 1));
        return true;
    }
    GdiObject* o = FindObject(brush);
    if (!o || o->type != GdiObject::Brush || o->style == 1) return false;
    *pixel = ColorToPixel(o->color);
    return true;
}

int16_t FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    uint32_t pixel;
    // BrushPixel comes last because it sets pixel only when it returns true; a null brush ends
    // here with 0.
    if (!rect || !FindDC(dc) || !BrushPixel(brush, &pixel)) return 0;
    FillPixelRect(dc, rect->left, rect->top, rect->right, rect->bottom, pixel);
    return 1;
}

DWORD MoveTo(HDC dc, int16_t x, int16_t y) {
    DeviceContext* d = FindDC(dc);
    if (!d) return 0;
    DWORD previous = MAKELONG(d->curX, d->curY);
    d->curX = x;
    d->curY = y;
    return previous;
}

// Bresenham from the current position to (x, y), the end point itself left out; a pen wider
// than one pixel draws a square of its width centred on each point.
BOOL LineTo(HDC dc, int16_t x, int16_t y) {
    DeviceContext* d = FindDC(dc);
    if (!d) return FALSE;
    int x0 = d->curX, y0 = d->curY;
    // The position moves before the pen and target are looked at, so a null pen or a memory
    // context still advances it.
    d->curX = x;
    d->curY = y;
    GdiObject* pen = FindObject(d->pen);
    COLORREF color = pen && pen->type == GdiObject::Pen ? pen->color : 0;
    int width = pen && pen->type == GdiObject::Pen ? pen->width : 1;
    if (pen && pen->style == PS_NULL) return TRUE;
    Framebuffer* fb = TargetOf(d);
    if (!fb) return TRUE;
    uint32_t pixel = ColorToPixel(color);
    int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
    int err = dx + dy;
    // Width 3 gives 1 before and 2 after, covering px - 1 to px + 1.
    int before = width / 2, after = width - before;
    while (x0 != x || y0 != y) {
        int px = x0 + d->originX, py = y0 + d->originY;
        FillSpans(d, fb,
                  RECT{int16_t(px - before), int16_t(py - before), int16_t(px + after),
                       int16_t(py + after)},
                  pixel);
        // Both tests need the error from before either step. From (0, 0) to (3, 1) the points are
        // (0, 0), (1, 0) and (2, 1).
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    return TRUE;
}
