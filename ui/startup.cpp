/*
 * Sets up one run of the program and tears it down again, with its handles and measurements held
 * in the shared sfx state. StartUp resets that state before anything is stored in it, and hands
 * back what reading the trailer gave. EndRun releases the handles before it resets the state that
 * holds them.
 */
#include "ui/startup.h"

#include "archive/state.h"
#include "platform/kernel/dos.h"
#include "platform/windows.h"
#include "ui/resources.h"

namespace {

// The background brush, the separator pen and the dialog base units every page uses.
void CreateDrawingObjects() {
    sfx.backgroundBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    sfx.separatorPen = CreatePen(PS_SOLID, 2, GetSysColor(COLOR_BTNTEXT));
    LONG units = GetDialogBaseUnits();
    sfx.baseUnitX = static_cast<int16_t>(LOWORD(units));
    sfx.baseUnitY = static_cast<int16_t>(HIWORD(units));
}

// The heading font, and the heights of "Xj" in it and in the system font.
void MeasureFonts() {
    HDC dc = CreateCompatibleDC(0);
    // A negative height asks for a character height instead of a cell height: at 96 dots per inch,
    // 96 * 16 / -72 truncates to -21.
    int16_t height =
        static_cast<int16_t>(static_cast<int16_t>(GetDeviceCaps(dc, LOGPIXELSY) * 16) / -72);
    sfx.headingFont = CreateFont(height, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    SelectObject(dc, sfx.headingFont);
    sfx.headingHeight = static_cast<int16_t>(HIWORD(GetTextExtent(dc, "Xj", 2)));
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    sfx.systemHeight = static_cast<int16_t>(HIWORD(GetTextExtent(dc, "Xj", 2)));
    SelectObject(dc, sfx.headingFont);
    DeleteDC(dc);
}

}  // namespace

TrailerResult StartUp(HINSTANCE instance) {
    ResetState();
    RegisterModuleResources(&programResources);
    StartUpState(instance);
    CreateDrawingObjects();
    TakeModulePath();
    TrailerResult result = ReadTrailer();
    ChooseDefaultDestination();
    MeasureFonts();
    return result;
}

void EndRun() {
    // Handles are checked first, since WinMain also calls this when memory ran out partway through
    // start-up.
    if (sfx.headingFont) DeleteObject(sfx.headingFont);
    if (sfx.backgroundBrush) DeleteObject(sfx.backgroundBrush);
    if (sfx.separatorPen) DeleteObject(sfx.separatorPen);
    sfx.headingFont = sfx.backgroundBrush = sfx.separatorPen = 0;
    if (sfx.archiveFile >= 0) dos_close(sfx.archiveFile);
    sfx.archiveFile = -1;
    ResetState();  // scrubs the password
}
