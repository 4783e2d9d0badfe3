// The program: start-up, the window class, then the wizard or the quiet extraction.
#include "ui/winmain.h"
#include "archive/state.h"
#include "platform/windows.h"
#include "ui/command_line.h"
#include "ui/ids.h"
#include "ui/main_window.h"
#include "ui/pages.h"
#include "ui/startup.h"

namespace {

// The exit code of a program that ran: what became of its extraction.
int Outcome() {
    if (!sfx.extractionEnded) return ExitCancelled;
    return sfx.notExtractedCount != 0 ? ExitNotAllExtracted : ExitExtracted;
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, const char*, int16_t) {
    if (int ended = ReadCommandLine(); ended >= 0) return ended;
    TrailerResult trailer = StartUp(instance);
    if (int ended = RunCommandLine(trailer); ended >= 0) {
        EndRun();
        return ended;
    }

    WNDCLASS wc{};
    wc.lpfnWndProc = WNDPROC;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(instance, MAKEINTRESOURCE(AppIcon));
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = sfx.backgroundBrush;
    wc.lpszClassName = AppTitle;
    if (!RegisterClass(&wc)) {
        EndRun();
        return ExitNothingToRun;
    }
    if (const char* message = NothingToRunMessage(trailer)) {
        MessageBox(0, message, AppTitle, MB_OK | MB_ICONSTOP);
        EndRun();
        return ExitNothingToRun;
    }
    // A cut or damaged file says so; what can be read is still offered.
    if (trailer == TrailerResult::Damaged)
        MessageBox(0, DamagedArchiveMessage, AppTitle, MB_OK | MB_ICONEXCLAMATION);

    if (sfx.quietMode) {
        QuietStart();
        int code = Outcome();
        EndRun();
        return code;
    }

    sfx.mainWindow = CreateMainWindow();
    if (!sfx.mainWindow) {
        EndRun();
        return ExitNothingToRun;
    }
    sfx.currentPage = 0;
    CreateWelcomePage();

    RunMessageLoop();
    int code = Outcome();
    EndRun();
    return code;
}
