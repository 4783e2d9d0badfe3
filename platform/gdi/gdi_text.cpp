// Text output and measurement in the selected font.
#include <cstring>

#include "platform/gdi/gdi_internal.h"
#include "platform/user/user_internal.h"

// The type is checked because the number of a deleted font can later be given to a pen or brush.
// The pointer is borrowed from the object or the system font, so the caller must not free it.
static FontInstance* SelectedFont(DeviceContext* d) {
    GdiObject* o = FindObject(d->font);
    if (o && o->type == GdiObject::Font && o->font) return o->font.get();
    return SystemFontInstance().get();  // the stock system font, or a deleted font
}

FontInstance* FontOfDC(HDC dc) {
    DeviceContext* d = FindDC(dc);
    return d ? SelectedFont(d) : SystemFontInstance().get();
}

BOOL TextOut(HDC dc, int16_t x, int16_t y, const char* text, int16_t count) {
    DeviceContext* d = FindDC(dc);
    if (!d || !text) return FALSE;
    // A negative count means the whole NUL-terminated string here, while GetTextExtent takes it as
    // 0.
    if (count < 0) count = static_cast<int16_t>(std::strlen(text));
    FontInstance& font = *SelectedFont(d);
    const FontMetrics& m = MetricsOf(font);
    int width = TextWidth(font, text, count);
    Framebuffer* fb = TargetOf(d);
    if (!fb) return TRUE;
    // The background goes down first so that the ink lands on top. It is passed without the
    // origin, which the glyph code adds itself because it writes straight to the framebuffer.
    if (d->bkMode == OPAQUE)
        FillPixelRect(dc, x, y, x + width, y + m.height, ColorToPixel(d->bkColor));
    uint32_t ink = ColorToPixel(d->textColor);
    int penX = x + d->originX;
    // y is the top of the text cell. With y 10, origin 20 and ascent 12 the baseline is row 42,
    // and a glyph whose top is 9 starts at row 33.
    int baseline = y + d->originY + m.ascent;
    for (int i = 0; i < count;) {
        // NextChar moves i on, which is why the loop has no step of its own.
        uint32_t ch = NextChar(text, count, &i);
        const GlyphBitmap& g = GlyphOf(font, ch);
        for (int row = 0; row < g.rows; row++) {
            int py = baseline - g.top + row;
            const uint8_t* bits = g.bits + row * g.pitch;
            RECT line{int16_t(penX + g.left), int16_t(py), int16_t(penX + g.left + g.width),
                      int16_t(py + 1)};
            if (py < 0 || py >= fb->height) continue;
            ForEachSpan(d, line, [&](int yy, int x0, int x1) {
                uint32_t* out = fb->Row(yy);
                for (int px = x0 < 0 ? 0 : x0; px < x1 && px < fb->width; px++) {
                    // Counted from the glyph's left edge, not the span's, so a clipped glyph keeps
                    // its shape. Bit 10 is byte 1, mask 0x20.
                    int bit = px - (penX + g.left);
                    if (bits[bit / 8] & (0x80 >> (bit % 8))) out[px] = ink;
                }
            });
        }
        penX += CharAdvance(font, ch);
    }
    return TRUE;
}

DWORD GetTextExtent(HDC dc, const char* text, int16_t count) {
    DeviceContext* d = FindDC(dc);
    if (!d || !text) return 0;
    if (count < 0) count = 0;
    FontInstance& font = *SelectedFont(d);
    return MAKELONG(TextWidth(font, text, count), MetricsOf(font).height);
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
    DeviceContext* d = FindDC(dc);
    if (!d || !tm) return FALSE;
    // Both leadings are reported as 0, and fields after the weight are zeroed by the initialiser.
    const FontMetrics& m = MetricsOf(*SelectedFont(d));
    *tm = TEXTMETRIC{int16_t(m.height),       int16_t(m.ascent),   int16_t(m.descent), 0, 0,
                     int16_t(m.averageWidth), int16_t(m.maxWidth), int16_t(m.weight)};
    return TRUE;
}
