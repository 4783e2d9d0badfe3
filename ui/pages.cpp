// The four wizard pages. Positions are dialog units of the system's base units unless marked
// as pixels; every page paints the bottom separator, its heading and its body texts.
#include "ui/pages.h"

#include <cstring>

#include "archive/state.h"
#include "platform/windows.h"
#include "ui/ids.h"

namespace {

constexpr DWORD PushButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;  // 0x50010000
// Marks the button Enter stands for: Next on the first two pages, Finish on the last. The style
// only draws the emphasis; the key itself is handled by the main window's WM_KEYDOWN.
constexpr DWORD DefaultButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
constexpr DWORD WelcomeTextStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE |
                                   ES_AUTOVSCROLL | ES_READONLY;  // 0x50A00844
// Scrolling sideways, so that a path longer than the box is wide can be typed whole.
constexpr DWORD FolderEditStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL;  // 0x50800080
constexpr DWORD BarStyle = WS_CHILD | WS_VISIBLE | WS_DLGFRAME | SS_BLACKFRAME;        // 0x50400007
// The entry's name: an '&' in it is drawn, not taken for a mnemonic.
constexpr DWORD StatusStyle =
    WS_CHILD | WS_VISIBLE | WS_BORDER | SS_LEFTNOWORDWRAP | SS_NOPREFIX;  // 0x5080008C

// The total is a %s because it arrives already grouped by FormatThousands.
const char CountText[] = "This archive contains %ld file(s) totaling %s bytes";
const char MultiVolumeText[] = "This is a multi-volume self-extracting archive.";
const char WelcomeHint[] = "Click 'Next' below to select the target directory";
const char DestinationHeading[] = "Destination Directory";
const char DestinationHint[] = "Click 'Next' below to extract the files from the archive";
const char DestinationLine1[] = "The archive will be extracted to the following directory:";
// One sentence split by hand over this and the next text, since TextOut does not wrap.
const char DestinationLine2[] =
    "If you wish to extract the archive to a directory other than the one";
const char DestinationLine3[] = "displayed above, enter the new directory name and its full path.";
const char ProgressHeading[] = "Extracting Files";
const char ProgressLine[] = "Please wait while the files are extracted to the target folder.";
const char CompletionHeading[] = "Extraction Complete";
const char CompletionLine1[] = "The files have been successfully extracted from the archive.";
const char NotExtractedLine[] = "%ld file(s) could not be extracted from the archive.";
const char NotExtractedNamed[] = "%ld file(s) could not be extracted: ";
// With more failures than this, CompletionLine gives the count alone.
constexpr LONG MaxNamedOnPage = 3;
const char CompletionLine2[] = "Select the 'Finish' button to close the archive and continue.";
const char CompletionFooter[] = "Thank you for using the Vellorin Self-Extracting Archive.";

// For a child window the menu argument of CreateWindow carries the control's id, which comes back
// in WM_COMMAND. The parent is sfx.mainWindow, so that handle must be set before a page is
// created.
HWND Control(const char* cls, const char* text, int16_t id, int16_t x, int16_t y, int16_t width,
             int16_t height, DWORD style) {
    return CreateWindow(cls, text, style, x, y, width, height, sfx.mainWindow,
                        static_cast<HMENU>(id), sfx.instance, nullptr);
}

// The shared button row, 6 units under the separator at 127. With a width of 50 units, starts at
// 76, 131 and 186 leave gaps of 5, and the last button ends at 236, just inside the separator's
// end.
HWND Button(const char* text, int16_t id, int16_t x, DWORD style) {
    return Control("BUTTON", text, id, x, DluY(133), DluX(50), DluY(14), style);
}

// Zeroing the handle makes a second call harmless and lets other code test whether the control
// exists, as PaintProgressBar and the WM_EXTRACT_STATUS handler do.
void Destroy(HWND& control) {
    if (control) DestroyWindow(control);
    control = 0;
}

// Measures in the font selected into dc at that moment, so body texts must be measured after
// BeginPage has switched to the system font.
int16_t TextWidth(HDC dc, const char* text) {
    return static_cast<int16_t>(
        LOWORD(GetTextExtent(dc, text, static_cast<int16_t>(strlen(text)))));
}
int16_t TextHeight(HDC dc, const char* text) {
    return static_cast<int16_t>(
        HIWORD(GetTextExtent(dc, text, static_cast<int16_t>(strlen(text)))));
}

void Text(HDC dc, int16_t x, int16_t y, const char* text) {
    TextOut(dc, x, y, text, static_cast<int16_t>(strlen(text)));
}

// Centred in the main window's client area; may start left of it when wider.
void Centred(HDC dc, int16_t y, const char* text) {
    RECT client;
    GetClientRect(sfx.mainWindow, &client);
    // A client area 480 pixels wide and a text of 300 give x = 90; a text of 500 gives -10.
    Text(dc, static_cast<int16_t>((client.right - TextWidth(dc, text)) / 2), y, text);
}

// Uses the pen already selected; callers put sfx.separatorPen in and restore the old one. The
// client area is 240 units wide, so 3 units stay free at either side.
void Separator(HDC dc, int16_t y) {
    MoveTo(dc, DluX(3), y);
    LineTo(dc, DluX(237), y);
}

// The heading, centred between the ends of the separators. One wider than that (a long title)
// goes on over further lines, broken between words, or between letters in a word wider than
// the page; its '&' is drawn as it is.
constexpr UINT HeadingFormat = DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;
RECT HeadingRect(HDC dc, const char* heading) {
    HGDIOBJ oldFont = SelectObject(dc, sfx.headingFont);
    RECT r = {DluX(3), 10, DluX(237), 10};
    // DT_CALCRECT draws nothing and moves the bottom to fit the wrapped lines. It may change the
    // width too, so just the bottom is kept and the full width returned; otherwise DT_CENTER would
    // centre within a narrower box.
    DrawText(dc, heading, -1, &r, HeadingFormat | DT_CALCRECT);
    SelectObject(dc, oldFont);
    return RECT{DluX(3), 10, DluX(237), static_cast<int16_t>(r.bottom)};
}

// The bottom separator and the heading in the heading font; returns the font it replaced.
HGDIOBJ BeginPage(HDC dc, const char* heading) {
    HGDIOBJ oldPen = SelectObject(dc, sfx.separatorPen);
    Separator(dc, DluY(127));
    SelectObject(dc, oldPen);
    // HeadingRect puts the previous font back, so the heading font is selected again below for the
    // drawing.
    RECT room = HeadingRect(dc, heading);
    HGDIOBJ oldFont = SelectObject(dc, sfx.headingFont);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    DrawText(dc, heading, -1, &room, HeadingFormat);
    // The heading font this replaces needs no saving. The caller gets the font the DC came with
    // and must select it again when the page is painted.
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    return oldFont;
}

}  // namespace

// With a base unit of 7, DluX(131) is 917 / 4 = 229. Widths written as 55 * baseUnitX equal 220
// units without the division.
int16_t DluX(int16_t x) { return static_cast<int16_t>(x * sfx.baseUnitX / 4); }
int16_t DluY(int16_t y) { return static_cast<int16_t>(y * sfx.baseUnitY / 8); }

// The welcome text starts 20 pixels below the title, however many lines that takes, and ends
// where it always does.
void CreateWelcomePage() {
    sfx.nextButton = Button("Next >", IdNext, DluX(131), DefaultButton);
    sfx.cancelButton = Button("Cancel", IdCancel, DluX(186), PushButton);
    HDC dc = CreateCompatibleDC(0);
    // The rectangle starts at y = 10, so this is the heading's height alone. A memory DC is enough
    // for measuring, as no painting has begun yet.
    int16_t title = static_cast<int16_t>(HeadingRect(dc, sfx.welcomeTitle).bottom - 10);
    DeleteDC(dc);
    // The title cancels out of the box's lower edge, (title + 30) + height. With DluY(126) = 252,
    // systemHeight = 16 and title = 20, the height is 127 and the box runs from 50 to 177.
    // PaintWelcomePage then puts the hint at 197 if its two lines are 16 pixels high each, so
    // change both calculations together.
    int16_t height = static_cast<int16_t>(DluY(126) - 2 * sfx.systemHeight - title - 73);
    // The welcome text borrows the handle that the progress page uses for its status line;
    // RunMessageLoop relies on it to pass Enter and Escape on to the window.
    sfx.statusControl =
        Control("EDIT", sfx.welcomeText, IdText, DluX(10), static_cast<int16_t>(title + 30),
                static_cast<int16_t>(55 * sfx.baseUnitX), height, WelcomeTextStyle);
}

void CreateDestinationPage() {
    sfx.backButton = Button("< Back", IdBack, static_cast<int16_t>(19 * sfx.baseUnitX), PushButton);
    sfx.nextButton = Button("Next >", IdNext, DluX(131), DefaultButton);
    sfx.cancelButton = Button("Cancel", IdCancel, DluX(186), PushButton);
    // Filled from destDir, where DestroyDestinationPage saves the typed text, so Back and Next
    // keep it.
    sfx.folderEdit = Control("EDIT", sfx.destDir, IdText, DluX(10), DluY(46),
                             static_cast<int16_t>(55 * sfx.baseUnitX), DluY(13), FolderEditStyle);
    // No more than the page reads back.
    SendMessage(sfx.folderEdit, EM_LIMITTEXT, PathSize - 1, 0);
}

void CreateProgressPage() {
    sfx.cancelButton = Button("Cancel", IdCancel, DluX(186), PushButton);
    sfx.progressBar =
        Control("STATIC", "", IdBar, static_cast<int16_t>(5 * sfx.baseUnitX), DluY(83),
                static_cast<int16_t>(50 * sfx.baseUnitX), DluY(12), BarStyle);
    sfx.statusControl =
        Control("STATIC", "", IdStatus, static_cast<int16_t>(5 * sfx.baseUnitX), DluY(60),
                static_cast<int16_t>(50 * sfx.baseUnitX), DluY(10), StatusStyle);
    // Cleared before the extraction starts: CheckDestination tests cancelRequested after the run,
    // and a leftover 1 would close the window.
    sfx.cancelRequested = 0;
    sfx.progressValue = 0;
}

// Finish carries IdCancel, so the Command branch for page 3 opens openAfter, if set, and closes
// the window. The button goes with its parent, hence no matching destroy function.
void CreateCompletionPage() {
    sfx.cancelButton = Button("Finish", IdCancel, DluX(186), DefaultButton);
}

void DestroyWelcomePage() {
    Destroy(sfx.nextButton);
    Destroy(sfx.cancelButton);
    Destroy(sfx.statusControl);
}

void DestroyDestinationPage() {
    Destroy(sfx.backButton);
    Destroy(sfx.nextButton);
    Destroy(sfx.cancelButton);
    // The text must be read while the box still exists. The test keeps destDir untouched when the
    // page is already gone.
    if (sfx.folderEdit) GetWindowText(sfx.folderEdit, sfx.destDir, PathSize);
    Destroy(sfx.folderEdit);
}

void DestroyProgressPage() {
    Destroy(sfx.cancelButton);
    Destroy(sfx.progressBar);
    Destroy(sfx.statusControl);
}

void PaintWelcomePage(HDC dc) {
    HGDIOBJ oldFont = BeginPage(dc, sfx.welcomeTitle);
    char total[32];
    FormatThousands(sfx.totalSize, total);
    char count[100];
    // The file count is passed as a LONG for %ld, so a larger entryCount is shown as INT32_MAX.
    if (sfx.multiVolume)
        CopyString(count, MultiVolumeText, sizeof count);
    else
        wsprintf(count, CountText,
                 static_cast<LONG>(sfx.entryCount > INT32_MAX ? INT32_MAX : sfx.entryCount), total);
    // Laid out upwards from the bottom separator: the count, a separator 5 pixels above it, then
    // the hint.
    int16_t top = static_cast<int16_t>(DluY(126) - TextHeight(dc, count) - 4);
    Centred(dc, top, count);
    HGDIOBJ oldPen = SelectObject(dc, sfx.separatorPen);
    Separator(dc, static_cast<int16_t>(top - 5));
    SelectObject(dc, oldPen);
    Centred(dc, static_cast<int16_t>(top - 19 - TextHeight(dc, WelcomeHint)), WelcomeHint);
    SelectObject(dc, oldFont);
}

void PaintDestinationPage(HDC dc) {
    HGDIOBJ oldFont = BeginPage(dc, DestinationHeading);
    int16_t hint = TextHeight(dc, DestinationHint);
    Centred(dc, static_cast<int16_t>(DluY(126) - 10 - hint), DestinationHint);
    Text(dc, 16, DluY(30), DestinationLine1);
    Text(dc, 16, DluY(70), DestinationLine2);
    // The hint's height serves as the line spacing, both being in the system font.
    Text(dc, 16, static_cast<int16_t>(DluY(70) + hint), DestinationLine3);
    SelectObject(dc, oldFont);
}

void PaintProgressPage(HDC dc) {
    HGDIOBJ oldFont = BeginPage(dc, ProgressHeading);
    Text(dc, 16, DluY(30), ProgressLine);
    // The bar's static control draws just its frame, so the filling has to be renewed whenever the
    // page is repainted.
    PaintProgressBar();
    SelectObject(dc, oldFont);
}

void CompletionLine(HDC dc, char* line, int size) {
    if (sfx.notExtractedCount == 0) {
        CopyString(line, CompletionLine1, size);
        return;
    }
    // The plain count is written first and stands unless the version with names proves complete
    // and narrow enough.
    wsprintf(line, NotExtractedLine, sfx.notExtractedCount);
    if (sfx.notExtractedCount > MaxNamedOnPage) return;
    char named[400];
    int at = wsprintf(named, NotExtractedNamed, sfx.notExtractedCount);
    for (LONG i = 0; i < sfx.notExtractedCount; i++) {
        const char* name = sfx.notExtracted[i].name;
        // The 3 covers ", " and the terminating zero. At 340, a name of 57 characters still fits:
        // 59 are written and the zero lands on index 399. An empty name also leaves the plain
        // count.
        if (!name[0] || at + static_cast<int>(strlen(name)) + 3 > static_cast<int>(sizeof named))
            return;
        at += wsprintf(named + at, i + 1 < sfx.notExtractedCount ? "%s, " : "%s.", name);
    }
    // Measured in dc's current font, so dc must already hold the one the line will be drawn in.
    if (TextWidth(dc, named) <= DluX(230)) CopyString(line, named, size);
}

void PaintCompletionPage(HDC dc) {
    HGDIOBJ oldFont = BeginPage(dc, CompletionHeading);
    char line[400];
    CompletionLine(dc, line, sizeof line);
    // Subtracting the text's height makes 50 units the line's lower edge.
    Centred(dc, static_cast<int16_t>(DluY(50) - TextHeight(dc, line)), line);
    Centred(dc, static_cast<int16_t>(DluY(65) - TextHeight(dc, CompletionLine2)), CompletionLine2);
    Centred(dc, static_cast<int16_t>(DluY(126) - 14 - TextHeight(dc, CompletionFooter)),
            CompletionFooter);
    SelectObject(dc, oldFont);
}

// Drawn straight into the bar's own device context, so it shows while the driver is busy.
void PaintProgressBar() {
    // A quiet run has no progress page, yet status messages may still ask for painting.
    if (!sfx.progressBar) return;
    RECT inner;
    GetClientRect(sfx.progressBar, &inner);
    // One pixel in on each side, so the fills leave the black frame standing.
    inner.left++, inner.top++, inner.right--, inner.bottom--;
    HDC dc = GetDC(sfx.progressBar);
    RECT filled = inner;
    // progressValue counts in thousandths: an inner width of 398 at 250 gives 99 blue pixels,
    // truncated; 1000 fills the bar.
    filled.right = static_cast<int16_t>(inner.left + static_cast<LONG>(inner.right - inner.left) *
                                                         sfx.progressValue / 1000);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &filled, blue);
    DeleteObject(blue);
    RECT rest = inner;
    // White begins where blue ends, so the two fills cover the inside without overlap or a prior
    // erase.
    rest.left = filled.right;
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &rest, white);
    DeleteObject(white);
    ReleaseDC(sfx.progressBar, dc);
}

void FormatThousands(int64_t v, char* text) {
    // Digits from the right, a comma before each further group of three; a negative value
    // (a size that lies) is written without separators.
    char digits[24];
    int n = 0;
    // Negated as unsigned, because the lowest int64_t has no positive counterpart. Its 19 digits
    // fit the buffer.
    uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    // Runs at least once, so that 0 gives "0".
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    char* out = text;
    if (v < 0) *out++ = '-';
    for (int i = n - 1; i >= 0; i--) {
        *out++ = digits[i];
        // i is the number of digits still to come: for 1234567 commas follow the 1 (i = 6) and the
        // 4 (i = 3), giving 1,234,567, and i > 0 prevents one at the end.
        if (v >= 0 && i > 0 && i % 3 == 0) *out++ = ',';
    }
    *out = 0;
}
