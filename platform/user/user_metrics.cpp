// System metrics, the classic colour scheme and the dialog base units.
#include "platform/gdi/gdi_internal.h"
#include "platform/user/user_internal.h"

namespace {

// The classic scheme, as RGB.
const COLORREF kSysColors[COLOR_BTNHIGHLIGHT + 1] = {
    RGB(192, 192, 192),  // scroll bar
    RGB(0, 128, 128),    // desktop
    RGB(0, 0, 128),      // active caption
    RGB(255, 255, 255),  // inactive caption
    RGB(255, 255, 255),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(192, 192, 192),  // active border
    RGB(192, 192, 192),  // inactive border
    RGB(255, 255, 255),  // application workspace
    RGB(0, 0, 128),      // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(192, 192, 192),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(0, 0, 0),        // inactive caption text
    RGB(255, 255, 255),  // button highlight
};

}  // namespace

COLORREF GetSysColor(int16_t index) {
    if (index < 0 || index > COLOR_BTNHIGHLIGHT) return 0;
    return kSysColors[index];
}

uint32_t SysPixel(int16_t index) { return ColorToPixel(GetSysColor(index)); }

int16_t GetSystemMetrics(int16_t index) {
    switch (index) {
    case SM_CXSCREEN: return static_cast<int16_t>(CurrentPresenter().ScreenWidth());
    case SM_CYSCREEN: return static_cast<int16_t>(CurrentPresenter().ScreenHeight());
    case SM_CXVSCROLL: return 17;
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 4;
    case SM_CYVTHUMB: return 17;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    default: return 0;
    }
}

// Width and height of the system font's average character: 8 x 16 at 96 pixels per inch.
LONG GetDialogBaseUnits() {
    const FontMetrics& m = MetricsOf(*SystemFontInstance());
    return MAKELONG(m.averageWidth, m.height);
}
