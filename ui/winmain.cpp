// The program: start-up, the window class, then the wizard or the quiet extraction.
#include "ui/winmain.h"

#include <new>

#include "archive/state.h"
#include "platform/kernel/host_memory.h"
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

int Run(HINSTANCE instance) {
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

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, const char*, int16_t) {
    unix_holdmemoryreserve();
    try {
        return Run(instance);
    } catch (const std::bad_alloc&) {
        // Memory the host would not give outside an extraction run (which ends by itself for
        // it, naming where): at start-up, in a window, in the run's report. The reserve lets
        // the message and the end be made; what was extracted stays as the run reported it.
        unix_releasememoryreserve();
        int code = ExitNothingToRun;
        if (sfx.extractionEnded)
            code = sfx.notExtractedCount || sfx.failedEntries ? ExitNotAllExtracted : ExitExtracted;
        else if (sfx.cancelRequested)
            code = ExitCancelled;
        try {
            ReportMemoryRanOut(sfx.extractionEnded != 0);
            EndRun();
        } catch (const std::bad_alloc&) {}
        return code;
    }
}
