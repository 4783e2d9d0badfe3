// The wizard window: a state machine over `currentPage`, the destination check, the
// extraction run inside WM_COMMAND, and opening `openAfter` on Finish.
#include "ui/main_window.h"

#include "archive/driver.h"
#include "archive/paths.h"
#include "archive/questions.h"
#include "archive/run_report.h"
#include "archive/state.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/host_args.h"
#include "platform/present/presenter.h"
#include "ui/dialogs.h"
#include "ui/ids.h"
#include "ui/pages.h"

namespace {

constexpr DWORD MainWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;  // 0x80CC0000

const char MissingFolderText[] = "The folder %s does not exist.  Would you like to create it?";
const char MissingFolderCaption[] = "Destination Folder";
const char CreationErrorText[] =
    "The self-extractor was unable to create the folder %s.  Please enter another folder name.";
const char CreationErrorCaption[] = "Folder Creation Error";
const char NoWindowText[] = "The self-extractor could not open its window.";

void Invalidate(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

void ShowCreationError(HWND owner) {
    char text[PathSize + 120], shown[PathSize];
    wsprintf(text, CreationErrorText, ShownPath(sfx.destDir, shown));
    MessageBox(owner, text, CreationErrorCaption, MB_ICONSTOP);
}

// The driver runs inside a message handler; a close meanwhile counts as a confirmed abort.
// That holds from the pump that paints the page first: a close it delivers would otherwise
// destroy the window under the driver.
void RunExtraction() {
    sfx.extractionRunning = 1;
    PumpMessages();
    ExtractAll();
    sfx.extractionRunning = 0;
}

}  // namespace

void RunMessageLoop() {
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
        // Enter and Escape typed in the page's edit box (the folder, once clicked to type in
        // it, or the welcome text) are the window's, as they are before the click: the box
        // would take them for nothing, and the keyboard could not go on.
        if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE) &&
            msg.hwnd && (msg.hwnd == sfx.folderEdit || msg.hwnd == sfx.statusControl) &&
            sfx.currentPage <= 1)
            msg.hwnd = sfx.mainWindow;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

namespace {

void OpenAfterFinish(HWND hwnd) {
    int drive = dos_getdrive();
    char directory[PathSize];
    bool remembered = dos_getdcwd(0, directory, sizeof directory) != nullptr;
    char letter = sfx.destDir[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (letter >= 'A' && letter <= 'Z' && sfx.destDir[1] == ':') dos_setdrive(letter - 'A' + 1);
    dos_chdir(sfx.destDir);
    ShellExecute(hwnd, "open", sfx.openAfter, "", sfx.destDir, SW_SHOWNORMAL);
    dos_setdrive(drive);
    if (remembered) dos_chdir(directory);
}

// The folder typed into the page. A host path ("/home/me/app") becomes the DOS path the run
// works with, as -d's does: its missing folders are then made one by one. A relative one
// ("app", ".\app") is taken in the current folder now, as the full path: Finish opens the
// archive's file from inside the destination, where the relative path would lead elsewhere.
void TakeTypedDestination() {
    GetWindowText(sfx.folderEdit, sfx.destDir, PathSize);
    char dos[PathSize];
    if (sfx.destDir[0] == '/' &&
        HostPathToDos(NameToHost(sfx.destDir, CodePage::Ansi).c_str(), dos, sizeof dos))
        CopyString(sfx.destDir, dos, PathSize);
    UseBackslashes(sfx.destDir);  // a typed C:/APP
    if (sfx.destDir[0] && IsRelative(sfx.destDir)) MakeFullPath(sfx.destDir);
}

void CheckDestination(HWND hwnd) {
    TakeTypedDestination();
    DosStat status;
    if (dos_stat(sfx.destDir, &status) != 0) {
        char text[PathSize + 80];
        wsprintf(text, MissingFolderText, sfx.destDir);
        // Only a Yes creates the folder: a box that could not be shown is no consent.
        if (MessageBox(hwnd, text, MissingFolderCaption, MB_YESNO) != IDYES) return;
    }
    if (!MakeDestination()) {
        ShowCreationError(hwnd);
        return;
    }
    // The page's end copies the box's text into destDir once more, as typed.
    char taken[PathSize];
    CopyString(taken, sfx.destDir, PathSize);
    DestroyDestinationPage();
    CopyString(sfx.destDir, taken, PathSize);
    if (sfx.quietMode) {
        QuietStart();
        DestroyWindow(sfx.mainWindow);
        return;
    }
    sfx.currentPage = 2;
    CreateProgressPage();
    Invalidate(hwnd);
    RunExtraction();
    if (sfx.cancelRequested) DestroyWindow(sfx.mainWindow);
}

void Command(HWND hwnd, WPARAM id) {
    // While the driver runs, the one command is the progress page's Cancel: the page on show
    // may be the quiet fallback's destination page, whose controls are gone.
    if (sfx.extractionRunning && !(id == IdCancel && sfx.currentPage == 2)) return;
    switch (id) {
    case IdBack:
        if (sfx.currentPage != 1) return;
        DestroyDestinationPage();
        sfx.currentPage = 0;
        CreateWelcomePage();
        Invalidate(hwnd);
        return;
    case IdNext:
        if (sfx.currentPage == 0) {
            DestroyWelcomePage();
            sfx.currentPage = 1;
            CreateDestinationPage();
            Invalidate(hwnd);
        } else if (sfx.currentPage == 1) {
            CheckDestination(hwnd);
        }
        return;
    case IdCancel:
        if (sfx.currentPage == 2) {
            if (AskAbort() == 1) sfx.cancelRequested = 1;
            return;
        }
        if (sfx.currentPage == 3 && sfx.openAfter[0]) OpenAfterFinish(hwnd);
        DestroyWindow(sfx.mainWindow);
        return;
    }
}

// Client area of 240 x 150 dialog units around the frame measured on the small window. On a
// dense desktop the screen is enlarged no more than leaves room for it (and so for the dialogs
// it owns), before it is centred.
void SizeAndShow(HWND hwnd) {
    RECT w, c;
    GetWindowRect(hwnd, &w);
    GetClientRect(hwnd, &c);
    int16_t width = static_cast<int16_t>(60 * sfx.baseUnitX + (w.right - w.left - c.right));
    int16_t height =
        static_cast<int16_t>((150 * sfx.baseUnitY) / 8 + (w.bottom - w.top - c.bottom));
    CurrentPresenter().Fit(width, height);
    MoveWindow(hwnd, 0, 0, width, height, FALSE);
    CenterWindow(hwnd);
    ShowWindow(hwnd, SW_SHOW);
}

void Paint(HWND hwnd) {
    RECT update;
    if (!GetUpdateRect(hwnd, &update, TRUE)) return;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    switch (sfx.currentPage) {
    case 0: PaintWelcomePage(dc); break;
    case 1: PaintDestinationPage(dc); break;
    case 2: PaintProgressPage(dc); break;
    case 3: PaintCompletionPage(dc); break;
    }
    EndPaint(hwnd, &ps);
}

}  // namespace

bool MakeDestination(uint16_t* cause) {
    return CreateFolderWithParents(sfx.destDir, cause) != 0 || FolderExists(sfx.destDir);
}

LRESULT WNDPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: SizeAndShow(hwnd); return 1;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_PAINT: Paint(hwnd); return 0;
    case WM_SYSCOLORCHANGE: return 1;
    case WM_NCHITTEST: {
        LRESULT code = DefWindowProc(hwnd, message, wParam, lParam);
        return code >= HTLEFT && code <= HTBOTTOMRIGHT ? HTNOWHERE : code;
    }
    case WM_KEYDOWN:
        if (wParam == VK_RETURN) {
            if (sfx.currentPage == 0 || sfx.currentPage == 1)
                return SendMessage(hwnd, WM_COMMAND, IdNext, 0);
            if (sfx.currentPage == 3) return SendMessage(hwnd, WM_COMMAND, IdCancel, 0);
        } else if (wParam == VK_ESCAPE) {
            return SendMessage(hwnd, WM_COMMAND, IdCancel, 0);
        }
        return 0;
    case WM_CLOSE:
        // Closed while the driver runs: stop it like a confirmed abort; the handler that
        // started it closes the window once it has returned.
        if (sfx.extractionRunning) {
            sfx.cancelRequested = 1;
            return 0;
        }
        break;
    case WM_COMMAND:
        if (wParam == IdBack || wParam == IdNext || wParam == IdCancel) {
            Command(hwnd, wParam);
            return 0;
        }
        break;
    case WM_EXTRACT_STATUS:
        if (static_cast<LONG>(wParam) != sfx.progressValue) {
            sfx.progressValue = wParam;
            PaintProgressBar();
        }
        if (lParam != 0 && sfx.statusControl) SendMessage(sfx.statusControl, WM_SETTEXT, 0, lParam);
        return 0;
    case WM_EXTRACT_FINISHED:
        if (wParam != 0) {
            DestroyProgressPage();
            sfx.currentPage = 3;
            CreateCompletionPage();
            Invalidate(hwnd);
        }
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND CreateMainWindow() {
    HWND window = CreateWindow(AppTitle, AppTitle, MainWindowStyle, 0, 0, 10, 10, 0, 0,
                               sfx.instance, nullptr);
    if (!window) MessageBox(0, NoWindowText, AppTitle, MB_OK | MB_ICONSTOP);
    return window;
}

void QuietStart() {
    if (MakeDestination()) {
        RunExtraction();
        return;
    }
    ShowCreationError(0);
    sfx.mainWindow = CreateMainWindow();
    if (!sfx.mainWindow) return;
    sfx.currentPage = 1;
    CreateDestinationPage();
    SetWindowLong(sfx.backButton, GWL_STYLE, WS_CHILD);
    RunMessageLoop();
}
