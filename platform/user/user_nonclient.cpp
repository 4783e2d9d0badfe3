// The non-client area in the classic style: frame, caption with the title, system menu box,
// vertical scroll bar; and hit-testing against it.
#include <cstring>

#include "platform/gdi/gdi_internal.h"
#include "platform/user/user_internal.h"

namespace {

bool HasThickFrame(const Window* w) { return (w->style & WS_THICKFRAME) != 0; }
// WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so WS_DLGFRAME counts as a dialog frame only
// without WS_BORDER. A captioned window gets this frame only through its dialogFrame flag.
bool HasDialogFrame(const Window* w) {
    return w->dialogFrame || ((w->style & WS_DLGFRAME) && !(w->style & WS_BORDER));
}

}  // namespace

// Both bits must be set; a test for non-zero would take a plain WS_BORDER window for a captioned
// one.
bool HasCaption(const Window* w) { return (w->style & WS_CAPTION) == WS_CAPTION; }

// The order decides when styles combine: a sizing frame wins over a dialog frame, and that over a
// thin border. With the metrics given, the widths are 4, 4 and 1. Drawing and hit-testing both use
// this value and must agree on it.
int FrameEdge(const Window* w) {
    if (HasThickFrame(w)) return GetSystemMetrics(SM_CXFRAME);
    if (HasDialogFrame(w)) return GetSystemMetrics(SM_CXDLGFRAME);
    if (w->style & WS_BORDER) return GetSystemMetrics(SM_CXBORDER);
    return 0;
}

// The box is a square of 20 - 2 = 18 pixels inside the frame, so with an edge of 4 it spans 4 to
// 22 both ways. The empty rectangle contains no point, so the hit test needs no separate check for
// WS_SYSMENU.
RECT SystemMenuBox(const Window* w) {
    if (!HasCaption(w) || !(w->style & WS_SYSMENU)) return RECT{0, 0, 0, 0};
    int edge = FrameEdge(w);
    int size = GetSystemMetrics(SM_CYCAPTION) - 2;
    return RECT{int16_t(edge), int16_t(edge), int16_t(edge + size), int16_t(edge + size)};
}

void DrawNonClient(Window* w) {
    if (!ReallyVisible(w)) return;
    HDC dc = OpenWindowDC(w, false);
    int width = w->width, height = w->height;
    int edge = FrameEdge(w);
    bool active = User().active == w->handle;
    const uint32_t black = SysPixel(COLOR_WINDOWFRAME);
    if (HasThickFrame(w)) {
        uint32_t band = SysPixel(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
        FrameRectPixels(dc, 0, 0, width, height, black);
        // With an edge of 4, ring 0 is black, rings 1 and 2 take the band colour, and ring 3 is
        // black again.
        for (int i = 1; i < edge - 1; i++) FrameRectPixels(dc, i, i, width - i, height - i, band);
        FrameRectPixels(dc, edge - 1, edge - 1, width - edge + 1, height - edge + 1, black);
        // The notches that mark the sizing corners.
        int corner = GetSystemMetrics(SM_CYCAPTION) + edge;
        // The corner distance is 20 + 4 = 24 pixels, the same that NonClientHitTest uses, so the
        // notches show where a drag changes from one side to two. Change both together.
        FillPixelRect(dc, corner, 0, corner + 1, edge, black);
        FillPixelRect(dc, width - corner - 1, 0, width - corner, edge, black);
        FillPixelRect(dc, corner, height - edge, corner + 1, height, black);
        FillPixelRect(dc, width - corner - 1, height - edge, width - corner, height, black);
        FillPixelRect(dc, 0, corner, edge, corner + 1, black);
        FillPixelRect(dc, width - edge, corner, width, corner + 1, black);
        FillPixelRect(dc, 0, height - corner - 1, edge, height - corner, black);
        FillPixelRect(dc, width - edge, height - corner - 1, width, height - corner, black);
    } else if (HasDialogFrame(w)) {
        // A top-level dialog frame shows activation by its colour; a child's frame is never the
        // active window's and stays in the button colour.
        uint32_t band = IsTopLevel(w)
                            ? SysPixel(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVEBORDER)
                            : SysPixel(COLOR_BTNFACE);
        FrameRectPixels(dc, 0, 0, width, height, black);
        for (int i = 1; i < edge; i++) FrameRectPixels(dc, i, i, width - i, height - i, band);
        if (IsTopLevel(w))
            FrameRectPixels(dc, edge - 1, edge - 1, width - edge + 1, height - edge + 1, band);
    } else if (edge > 0) {
        FrameRectPixels(dc, 0, 0, width, height, black);
    }

    if (HasCaption(w)) {
        int captionHeight = GetSystemMetrics(SM_CYCAPTION) - 2;
        int top = edge, left = edge, right = width - edge;
        FillPixelRect(dc, left, top, right, top + captionHeight,
                      SysPixel(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        FillPixelRect(dc, left, top + captionHeight, right, top + captionHeight + 1, black);
        RECT box = SystemMenuBox(w);
        int textLeft = left;
        if (box.right > box.left) {
            FillPixelRect(dc, box.left, box.top, box.right, box.bottom, SysPixel(COLOR_BTNFACE));
            FillPixelRect(dc, box.right, box.top, box.right + 1, box.bottom, black);
            // The bar of the system menu box, with its shadow.
            int barW = (box.right - box.left) * 2 / 3, barH = 3;
            // In an 18 pixel box the bar is 12 by 3, set 3 pixels from the left and 7 from the
            // top.
            int bx = box.left + (box.right - box.left - barW) / 2,
                by = box.top + (box.bottom - box.top - barH) / 2;
            // The shadow is drawn first, one pixel right and down, so the bar then covers all but
            // its right and lower rims.
            FillPixelRect(dc, bx + 1, by + 1, bx + barW + 1, by + barH + 1,
                          SysPixel(COLOR_BTNSHADOW));
            FillPixelRect(dc, bx, by, bx + barW, by + barH, SysPixel(COLOR_BTNHIGHLIGHT));
            FrameRectPixels(dc, bx, by, bx + barW, by + barH, black);
            textLeft = box.right + 1;
        }
        DeviceContext* d = FindDC(dc);
        // The title is clipped to the caption right of the menu box. The old clip is put back
        // afterwards because the scroll bar is drawn with the same device context and would
        // otherwise be cut off.
        RECT saved = d->clip;
        RestrictClip(d,
                     RECT{int16_t(d->originX + textLeft), int16_t(d->originY + top),
                          int16_t(d->originX + right), int16_t(d->originY + top + captionHeight)});
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
        SetBkMode(dc, TRANSPARENT);
        DWORD extent = GetTextExtent(dc, w->text.c_str(), int16_t(w->text.size()));
        int tx = textLeft + (right - textLeft - LOWORD(extent)) / 2;
        // A title wider than its space would start too far left when centred: 140 pixels in 100
        // gives an offset of -20. It is pinned 2 pixels in instead, so its beginning shows and its
        // end is clipped.
        if (tx < textLeft + 2) tx = textLeft + 2;
        int ty = top + (captionHeight - HIWORD(extent)) / 2;
        TextOut(dc, int16_t(tx), int16_t(ty), w->text.c_str(), int16_t(w->text.size()));
        d->clip = saved;
    }

    if (w->style & WS_VSCROLL) {
        RECT c = ClientArea(w);
        int sbLeft = c.right, sbRight = width - edge, sbTop = edge, sbBottom = height - edge;
        // Below a caption the bar starts level with the client area; without one it starts right
        // inside the frame.
        if (HasCaption(w)) sbTop = c.top;
        int arrow = GetSystemMetrics(SM_CXVSCROLL);
        FillPixelRect(dc, sbLeft, sbTop, sbRight, sbBottom, SysPixel(COLOR_SCROLLBAR));
        FillPixelRect(dc, sbLeft, sbTop, sbLeft + 1, sbBottom, black);
        // Draws an arrow button between two rows. The arrow is four rows, 1, 3, 5 and 7 pixels
        // wide, counted from the tip: downwards from cy - 2 for up, upwards from cy + 1 for down.
        auto button = [&](int y0, int y1, bool up) {
            FillPixelRect(dc, sbLeft + 1, y0, sbRight, y1, SysPixel(COLOR_BTNFACE));
            FrameRectPixels(dc, sbLeft, y0, sbRight, y1, black);
            FillPixelRect(dc, sbLeft + 1, y0 + 1, sbRight - 1, y0 + 2,
                          SysPixel(COLOR_BTNHIGHLIGHT));
            FillPixelRect(dc, sbLeft + 1, y0 + 1, sbLeft + 2, y1 - 1, SysPixel(COLOR_BTNHIGHLIGHT));
            int cx = (sbLeft + sbRight) / 2, cy = (y0 + y1) / 2;
            for (int i = 0; i < 4; i++) {
                int row = up ? cy - 2 + i : cy + 1 - i;
                FillPixelRect(dc, cx - i, row, cx + i + 1, row + 1, black);
            }
        };
        // A bar too short for both arrow buttons, under 34 pixels, shows only its background.
        if (sbBottom - sbTop >= 2 * arrow) {
            button(sbTop, sbTop + arrow, true);
            button(sbBottom - arrow, sbBottom, false);
            int range = w->scrollMax - w->scrollMin;
            // The track is what the thumb can travel: the height less two arrows and the thumb
            // itself, all 17 pixels. A height of 117 leaves 66; under 51 it is negative and no
            // thumb is drawn.
            int track = sbBottom - sbTop - 3 * arrow;
            if (range > 0 && track >= 0) {
                // With a range of 0 to 100, position 50 and a track of 66, the thumb starts 33
                // pixels below the upper arrow; at scrollMax it touches the lower one. The check
                // for a positive range also prevents a division by zero.
                int ty = sbTop + arrow + (track * (w->scrollPos - w->scrollMin)) / range;
                FillPixelRect(dc, sbLeft + 1, ty, sbRight, ty + arrow, SysPixel(COLOR_BTNFACE));
                FrameRectPixels(dc, sbLeft, ty, sbRight, ty + arrow, black);
                FillPixelRect(dc, sbLeft + 1, ty + 1, sbRight - 1, ty + 2,
                              SysPixel(COLOR_BTNHIGHLIGHT));
            }
        }
    }
    CloseDC(dc);
}

int16_t NonClientHitTest(Window* w, int sx, int sy) {
    int ox, oy;
    ScreenOrigin(w, &ox, &oy);
    int x = sx - ox, y = sy - oy;
    if (x < 0 || y < 0 || x >= w->width || y >= w->height) return HTNOWHERE;
    RECT c = ClientArea(w);
    // The client area is tested first, so everything below deals only with points outside it.
    if (x >= c.left && x < c.right && y >= c.top && y < c.bottom) return HTCLIENT;
    int edge = FrameEdge(w);
    bool inFrame = x < edge || y < edge || x >= w->width - edge || y >= w->height - edge;
    if (inFrame) {
        // A frame that cannot be sized answers HTBORDER, for which DefWindowProc does nothing on a
        // click.
        if (!HasThickFrame(w)) return HTBORDER;
        int corner = GetSystemMetrics(SM_CYCAPTION) + edge;
        bool left = x < corner, right = x >= w->width - corner;
        bool top = y < corner, bottom = y >= w->height - corner;
        // In a window 200 wide with a corner of 24, a point on the top edge gives HTTOPLEFT at x =
        // 10, HTTOP at 100 and HTTOPRIGHT at 180. The side edges below do the same by height, so
        // each corner reaches along both of its sides.
        if (y < edge) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
        if (y >= w->height - edge) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
        if (x < edge) return top ? HTTOPLEFT : bottom ? HTBOTTOMLEFT : HTLEFT;
        return top ? HTTOPRIGHT : bottom ? HTBOTTOMRIGHT : HTRIGHT;
    }
    if (HasCaption(w) && y < c.top) {
        RECT box = SystemMenuBox(w);
        if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) return HTSYSMENU;
        return HTCAPTION;
    }
    // The client area ends where the scroll bar begins, as in DrawNonClient. Arrows, thumb and
    // track share this one code; ScrollBarClick is given the screen row to tell them apart.
    if ((w->style & WS_VSCROLL) && x >= c.right) return 7;  // HTVSCROLL
    // Whatever is left belongs to no part, and DeliverMouseEvent posts nothing for it.
    return HTNOWHERE;
}
