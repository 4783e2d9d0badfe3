// Start-up: the drawing objects and measurements every page uses, the window class, the
// trailer and directory, the initial destination; then the wizard or the quiet extraction.
#include "ui/winmain.h"
#include "archive/startup.h"
#include "archive/state.h"
#include "platform/kernel/dos.h"
#include "platform/windows.h"
#include "ui/main_window.h"
#include "ui/pages.h"

namespace {

// The heading font, and the heights of "Xj" in it and in the system font.
void MeasureFonts() {
    HDC dc = CreateCompatibleDC(0);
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

void EndRun() {
    if (sfx.headingFont) DeleteObject(sfx.headingFont);
    DeleteObject(sfx.backgroundBrush);
    DeleteObject(sfx.separatorPen);
    sfx.headingFont = sfx.backgroundBrush = sfx.separatorPen = 0;
    if (sfx.archiveFile >= 0) dos_close(sfx.archiveFile);
    sfx.archiveFile = -1;
    ResetState();  // scrubs the password
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, const char*, int16_t) {
    ResetState();
    StartUpState(instance);
    sfx.backgroundBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    sfx.separatorPen = CreatePen(PS_SOLID, 2, GetSysColor(COLOR_BTNTEXT));
    LONG units = GetDialogBaseUnits();
    sfx.baseUnitX = static_cast<int16_t>(LOWORD(units));
    sfx.baseUnitY = static_cast<int16_t>(HIWORD(units));
    TakeModulePath();

    WNDCLASS wc{};
    wc.lpfnWndProc = WNDPROC;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(instance, MAKEINTRESOURCE(100));
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = sfx.backgroundBrush;
    wc.lpszClassName = AppTitle;
    if (!RegisterClass(&wc)) {
        EndRun();
        return ExitClassNotRegistered;
    }

    TrailerResult trailer = ReadTrailer();
    if (trailer == TrailerResult::Missing) {
        MessageBox(0, NoArchiveMessage, AppTitle, MB_OK | MB_ICONSTOP);
        EndRun();
        return ExitNothingToRun;
    }
    // A cut or damaged file says so; what can be read is still offered.
    if (trailer == TrailerResult::Damaged)
        MessageBox(0, DamagedArchiveMessage, AppTitle, MB_OK | MB_ICONEXCLAMATION);
    ChooseDefaultDestination();
    MeasureFonts();

    if (sfx.quietMode) {
        QuietStart();
        EndRun();
        return ExitRan;
    }

    sfx.mainWindow = CreateMainWindow();
    if (!sfx.mainWindow) {
        EndRun();
        return ExitNothingToRun;
    }
    sfx.currentPage = 0;
    CreateWelcomePage();

    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    EndRun();
    return ExitRan;
}
