// Internal records of the drawing layer (GDI): device contexts, pens, brushes and fonts.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/present/presenter.h"
#include "platform/windows.h"

// A font face at one pixel size (gdi_font.cpp).
struct FontInstance;
struct FontMetrics {
    int height, ascent, descent, averageWidth, maxWidth, weight;
};
std::shared_ptr<FontInstance> OpenFont(int height, int weight, const char* face, int pixelsPerInch);
std::shared_ptr<FontInstance> SystemFontInstance();
const FontMetrics& MetricsOf(const FontInstance& font);
// Text is UTF-8, the program's code page: strings are decoded to code points here (NextChar)
// and a glyph is looked up by its code point. A character the font lacks is its box glyph; a
// byte that starts no character is U+FFFD, drawn the same way.
uint32_t NextChar(const char* text, int count, int* i);
int CharAdvance(FontInstance& font, uint32_t codePoint);
int TextWidth(FontInstance& font, const char* text, int count);
struct GlyphBitmap {
    int left, top, width, rows, pitch;  // top: rows above the baseline
    const uint8_t* bits;                // one bit per pixel, most significant first
};
const GlyphBitmap& GlyphOf(FontInstance& font, uint32_t codePoint);

struct GdiObject {
    enum Type { Pen, Brush, Font } type = Pen;
    COLORREF color = 0;
    int16_t width = 1;
    int16_t style = 0;  // PS_* for pens; 1 for the null brush
    bool stock = false;
    std::shared_ptr<FontInstance> font;
};
GdiObject* FindObject(HGDIOBJ handle);

struct DeviceContext {
    HDC handle = 0;
    HWND window = 0;               // 0: a memory context that draws nowhere
    bool paint = false;            // from BeginPaint
    int originX = 0, originY = 0;  // framebuffer position of logical (0, 0)
    RECT clip{};                   // framebuffer coordinates
    RECT drawn{};                  // bounds of what was drawn, reported to the screen at close
    std::vector<RECT> excluded;    // covered by children or siblings above
    HPEN pen = 0;
    HBRUSH brush = 0;
    HFONT font = 0;
    COLORREF textColor = 0, bkColor = 0xFFFFFF;
    int16_t bkMode = OPAQUE;
    int curX = 0, curY = 0;
};
DeviceContext* FindDC(HDC dc);
Framebuffer* TargetOf(DeviceContext* dc);  // nullptr when drawing goes nowhere

struct Window;
// A context for the client area (client true) or the whole window, clipped to what is visible.
HDC OpenWindowDC(Window* window, bool client);
void CloseDC(HDC dc);
void RestrictClip(DeviceContext* dc, const RECT& framebufferRect);

// Spans of a framebuffer rectangle that the context may draw: fn(row, x0, x1), x1 exclusive.
template <typename Fn> void ForEachSpan(DeviceContext* dc, RECT r, Fn fn);
void FillSpans(DeviceContext* dc, Framebuffer* fb, RECT framebufferRect, uint32_t pixel);
void FillPixelRect(HDC dc, int left, int top, int right, int bottom, uint32_t pixel);  // logical
void FrameRectPixels(HDC dc, int left, int top, int right, int bottom, uint32_t pixel);

inline int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

template <typename Fn> void ForEachSpan(DeviceContext* dc, RECT r, Fn fn) {
    int left = r.left > dc->clip.left ? r.left : dc->clip.left;
    int right = r.right < dc->clip.right ? r.right : dc->clip.right;
    int top = r.top > dc->clip.top ? r.top : dc->clip.top;
    int bottom = r.bottom < dc->clip.bottom ? r.bottom : dc->clip.bottom;
    if (left >= right || top >= bottom) return;
    RECT& d = dc->drawn;
    if (d.right <= d.left || d.bottom <= d.top) {
        d = RECT{int16_t(left), int16_t(top), int16_t(right), int16_t(bottom)};
    } else {
        if (left < d.left) d.left = int16_t(left);
        if (top < d.top) d.top = int16_t(top);
        if (right > d.right) d.right = int16_t(right);
        if (bottom > d.bottom) d.bottom = int16_t(bottom);
    }
    for (int y = top; y < bottom; y++) {
        if (dc->excluded.empty()) {
            fn(y, left, right);
            continue;
        }
        // Cut the row by every excluded rectangle that crosses it.
        std::vector<std::pair<int, int>> spans{{left, right}};
        for (const RECT& e : dc->excluded) {
            if (y < e.top || y >= e.bottom) continue;
            std::vector<std::pair<int, int>> next;
            for (auto [a, b] : spans) {
                if (e.right <= a || e.left >= b) {
                    next.push_back({a, b});
                    continue;
                }
                if (a < e.left) next.push_back({a, e.left});
                if (e.right < b) next.push_back({e.right, b});
            }
            spans.swap(next);
        }
        for (auto [a, b] : spans) fn(y, a, b);
    }
}
