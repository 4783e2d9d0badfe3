// STATIC: text (SS_LEFT word-wrapped, SS_LEFTNOWORDWRAP cut at the right edge), an icon
// (SS_ICON, the text naming the icon as "#100"), and frames and rectangles (SS_BLACKFRAME
// draws only its outline, so whatever is drawn inside stays).
#include <cstdlib>

#include "platform/controls/ctl_internal.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/user/resource.h"

namespace {

// Keeps a static control's state in a StaticExtra hung on its window and draws the control from
// it. WM_NCCREATE must come first, since it attaches that state; without it each message falls
// through to DefWindowProc. Later messages change the font, text, icon or enabled state and
// invalidate the window, and the next WM_PAINT picks the drawing from the style's low bits.
constexpr DWORD kCenter = 0x1, kRight = 0x2, kBlackRect = 0x4, kGrayRect = 0x5, kWhiteRect = 0x6,
                kBlackFrame = 0x7, kGrayFrame = 0x8, kWhiteFrame = 0x9, kSimple = 0xB;

struct StaticExtra : ControlExtra {
    HICON icon = 0;
};

// The low five bits hold one value, not separate flags, so compare it whole: a style ending in
// 0x07 is kBlackFrame, not kCenter plus others.
DWORD Kind(const Window* w) { return w->style & 0x1F; }

void Paint(HWND hwnd, StaticExtra* s) {
    Window* w = FindWindow(hwnd);
    PAINTSTRUCT ps;
    HDC dc = BeginControlPaint(hwnd, &ps, s->font);
    RECT c;
    GetClientRect(hwnd, &c);
    DWORD kind = Kind(w);
    switch (kind) {
    case SS_ICON:
        FillPixelRect(dc, 0, 0, c.right, c.bottom, SysPixel(COLOR_BTNFACE));
        if (s->icon) DrawIcon(dc, 0, 0, s->icon);
        break;
    case kBlackRect: FillPixelRect(dc, 0, 0, c.right, c.bottom, SysPixel(COLOR_WINDOWFRAME)); break;
    case kGrayRect: FillPixelRect(dc, 0, 0, c.right, c.bottom, SysPixel(COLOR_BTNSHADOW)); break;
    case kWhiteRect: FillPixelRect(dc, 0, 0, c.right, c.bottom, SysPixel(COLOR_WINDOW)); break;
    case kBlackFrame:
        FrameRectPixels(dc, 0, 0, c.right, c.bottom, SysPixel(COLOR_WINDOWFRAME));
        break;
    case kGrayFrame: FrameRectPixels(dc, 0, 0, c.right, c.bottom, SysPixel(COLOR_BTNSHADOW)); break;
    case kWhiteFrame: FrameRectPixels(dc, 0, 0, c.right, c.bottom, SysPixel(COLOR_WINDOW)); break;
    // SS_LEFTNOWORDWRAP lands here too and matches no branch below, so it gets no DT_WORDBREAK.
    default: {
        FillPixelRect(dc, 0, 0, c.right, c.bottom, SysPixel(COLOR_BTNFACE));
        // Without SS_NOPREFIX, DrawText takes '&' as the mnemonic mark; message boxes set it so
        // their text shows '&' as written.
        UINT format = (w->style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
        if (w->style & SS_EDITCONTROL) format |= DT_EDITCONTROL;
        if (kind == kCenter)
            format |= DT_CENTER | DT_WORDBREAK;
        else if (kind == kRight)
            format |= DT_RIGHT | DT_WORDBREAK;
        else if (kind == SS_LEFT)
            format |= DT_WORDBREAK;
        else if (kind == kSimple)
            format |= DT_SINGLELINE;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor((w->style & WS_DISABLED) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
        DrawText(dc, w->text.c_str(), int16_t(w->text.size()), &c, format);
    }
    }
    EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        Window* w = FindWindow(hwnd);
        auto extra = std::make_unique<StaticExtra>();
        if (Kind(w) == SS_ICON) {
            // "#n" names icon resource n; the control takes the icon's size.
            const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
            // A lone "#" or empty text loads nothing; the icon can still come later through
            // STM_SETICON, as message boxes do.
            if (w->text.size() > 1 && w->text[0] == '#') {
                int number = std::atoi(w->text.c_str() + 1);
                extra->icon = LoadIcon(cs ? cs->hInstance : 0, MAKEINTRESOURCE(number));
            }
            // Replaces the size given at creation, so callers may pass 0 by 0. A 32-pixel icon
            // with a 1-pixel edge gives 34.
            w->width = GetSystemMetrics(SM_CXICON) + 2 * FrameEdge(w);
            w->height = GetSystemMetrics(SM_CYICON) + 2 * FrameEdge(w);
        }
        w->extra = std::move(extra);
        return TRUE;
    }
    StaticExtra* s = ExtraOf<StaticExtra>(hwnd);
    if (!s) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_GETDLGCODE: return DLGC_STATIC;
    // Lets the mouse reach whatever lies beneath, such as a button inside a frame.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_SETFONT:
        s->font = static_cast<HFONT>(wParam);
        if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return s->font;
    // Claims the erase as done: Paint fills its own background, and frames must leave their inside
    // alone.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd, s); return 0;
    case WM_SETTEXT: {
        // The text must be stored before the repaint is requested. An icon named by the old text
        // stays.
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case STM_SETICON: {
        HICON old = s->icon;
        s->icon = static_cast<HICON>(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        // The previous icon goes back to the sender; it isn't destroyed here.
        return old;
    }
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
