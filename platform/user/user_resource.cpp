// Icons and cursors: the program's icons from its resources, the system's from built-in
// pictures (the stop sign and the exclamation mark of message boxes).
#include "platform/gdi/gdi_internal.h"
#include "platform/user/resource.h"
#include "platform/user/user_internal.h"

namespace {

// Turns resource numbers into icon and cursor handles and draws the icons pixel by pixel. LoadIcon
// encodes where a picture comes from in the handle's value, and DrawIcon reads it back: the high
// range is computed from shapes, the range above the program base is looked up in the registered
// tables. Rows of program icons are text whose hex digits index this palette. Program icons and
// dialogs are found only after RegisterModuleResources has been called.
const uint32_t kPalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                               0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                               0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// System icons drawn from shapes; HICON values above 0x7F00 name them.
constexpr HICON kIconHand = 0x7F01, kIconExclamation = 0x7F03, kIconApplication = 0x7F00;
// Icon 5 of the program gets handle 0x7005, and DrawIcon subtracts the base to get 5 again.
constexpr HICON kProgramIconBase = 0x7000;

void DrawSystemIcon(HDC dc, int x0, int y0, HICON icon) {
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) {
            // The centre lies between pixels 15 and 16, which makes the 32-pixel picture
            // symmetric.
            double dx = x - 15.5, dy = y - 15.5;
            // Stays -1 where no shape covers the pixel, which leaves the background showing. Later
            // tests overwrite earlier ones, so the order is outline, filling, mark.
            int pixel = -1;
            if (icon == kIconHand) {  // red disc with a white cross
                double r2 = dx * dx + dy * dy;
                if (r2 <= 15.5 * 15.5) pixel = 0x000000;
                if (r2 <= 14.3 * 14.3) pixel = 0xFF0000;
                // Each value is zero along one diagonal, so a narrow band around zero is one arm
                // of the cross. At x = y = 20, a is 0 and r2 is 40.5, inside the radius of 9, so
                // the pixel is white.
                double a = dx - dy, b = dx + dy;
                if (r2 <= 9 * 9 && ((a > -2.2 && a < 2.2) || (b > -2.2 && b < 2.2)))
                    pixel = 0xFFFFFF;
            } else if (icon == kIconExclamation) {  // yellow triangle with a black mark
                // The triangle widens downwards. At y = 16 half is 8: black runs from 7 to 24 and
                // yellow from 9 to 22, leaving a two-pixel outline on each side.
                int half = y * 16 / 31;
                if (y >= 1 && x >= 16 - half - 1 && x <= 15 + half + 1) pixel = 0x000000;
                if (y >= 3 && y <= 29 && x >= 16 - half + 1 && x <= 15 + half - 1) pixel = 0xFFFF00;
                if (x >= 14 && x <= 17 && ((y >= 9 && y <= 21) || (y >= 24 && y <= 27)))
                    pixel = 0x000000;
            } else {  // a plain window
                if (x >= 2 && x <= 29 && y >= 4 && y <= 27)
                    pixel = (x == 2 || x == 29 || y == 4 || y == 27) ? 0 : 0xFFFFFF;
                if (x > 2 && x < 29 && y > 4 && y < 10) pixel = 0x000080;
            }
            if (pixel >= 0)
                FillPixelRect(dc, x0 + x, y0 + y, x0 + x + 1, y0 + y + 1,
                              static_cast<uint32_t>(pixel));
        }
    }
}

const ModuleResources* registered = nullptr;

// With duplicate numbers the first entry wins.
const IconResource* FindIcon(int16_t number) {
    if (!registered) return nullptr;
    for (int i = 0; i < registered->iconCount; i++)
        if (registered->icons[i].number == number) return &registered->icons[i];
    return nullptr;
}

}  // namespace

// Only the pointer is kept, so the tables must live as long as icons or dialogs are looked up.
// Null makes both lookups fail.
void RegisterModuleResources(const ModuleResources* resources) { registered = resources; }

const DialogResource* FindDialogResource(int16_t number) {
    if (!registered) return nullptr;
    for (int i = 0; i < registered->dialogCount; i++)
        if (registered->dialogs[i].number == number) return &registered->dialogs[i];
    return nullptr;
}

// Numbers come as MAKEINTRESOURCE(n); named resources are not used by the program.
HICON LoadIcon(HINSTANCE instance, const char* name) {
    uintptr_t n = reinterpret_cast<uintptr_t>(name);
    // The number travels in the pointer value itself. Anything larger is a real string address,
    // which is refused without being read.
    if (n > 0xFFFF) return 0;
    // Without an instance the number selects a built-in picture; with one it must exist in the
    // program's table.
    if (!instance) {
        if (n == 32513) return kIconHand;
        if (n == 32515) return kIconExclamation;
        if (n == 32512) return kIconApplication;
        return 0;
    }
    return FindIcon(static_cast<int16_t>(n)) ? static_cast<HICON>(kProgramIconBase + n) : 0;
}

HCURSOR LoadCursor(HINSTANCE, const char* name) {
    uintptr_t n = reinterpret_cast<uintptr_t>(name);
    return n == 32512 ? static_cast<HCURSOR>(0x7E00) : 0;  // the arrow is the only cursor
}

BOOL DrawIcon(HDC dc, int16_t x, int16_t y, HICON icon) {
    if (!FindDC(dc)) return FALSE;
    if (icon >= 0x7F00) {
        DrawSystemIcon(dc, x, y, icon);
        return TRUE;
    }
    const IconResource* r =
        icon > kProgramIconBase ? FindIcon(static_cast<int16_t>(icon - kProgramIconBase)) : nullptr;
    if (!r) return FALSE;
    for (int row = 0; row < 32; row++) {
        const char* line = r->rows[row];
        // A row may be shorter than 32 characters; the pixels after its end stay untouched, as do
        // those whose character is not a hex digit.
        for (int col = 0; col < 32 && line[col]; col++) {
            char c = line[col];
            int v = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : -1;
            if (v >= 0) FillPixelRect(dc, x + col, y + row, x + col + 1, y + row + 1, kPalette[v]);
        }
    }
    return TRUE;
}
