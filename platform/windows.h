// The 16-bit Windows USER and GDI interface that the program uses, provided by our layer.
// Names, constants and argument orders are the Windows API's.
#pragma once
#include "platform/w16types.h"

// Declares the window, message, dialog and drawing calls of 16-bit Windows over 16-bit handles,
// with the structures and constants they exchange. A program registers a WNDCLASS, creates windows
// by class name, then loops on GetMessage, TranslateMessage and DispatchMessage, which hands a
// message to its window's procedure. Messages a procedure does not handle go on to DefWindowProc,
// or to DefDlgProc in a dialog. Drawing needs a device context, from BeginPaint while handling
// WM_PAINT or from GetDC elsewhere, returned with EndPaint or ReleaseDC.
typedef LRESULT (*WNDPROC_T)(HWND, UINT, WPARAM, LPARAM);
// Unlike a window procedure, it returns a flag: nonzero when it has handled the message, zero to
// leave it to the default dialog handling.
typedef BOOL (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// right and bottom lie just outside the area, so a width is right - left: left 10 and right 30
// cover pixels 10 to 29, 20 in all.
struct RECT {
    int16_t left, top, right, bottom;
};
struct POINT {
    int16_t x, y;
};
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
// Filled by BeginPaint and handed back to EndPaint. A nonzero fErase means the background still
// has to be erased by the painter.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};
// Reaches the window procedure through lParam of WM_NCCREATE and WM_CREATE; lpCreateParams is the
// last argument of CreateWindow. Size and position stand in the reverse of the argument order
// there, so fill the fields by name.
struct CREATESTRUCT {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int16_t cy, cx, y, x;
    LONG style;
    const char* lpszName;
    const char* lpszClass;
    DWORD dwExStyle;
};
// tmHeight is tmAscent + tmDescent and already includes tmInternalLeading. tmExternalLeading is
// extra, so lines of text are tmHeight + tmExternalLeading apart.
struct TEXTMETRIC {
    int16_t tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading, tmAveCharWidth,
        tmMaxCharWidth, tmWeight;
};
struct WNDCLASS {
    UINT style;
    WNDPROC_T lpfnWndProc;
    int16_t cbClsExtra, cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
};
typedef DWORD COLORREF;
// Red is the lowest byte: RGB(0x12, 0x34, 0x56) gives 0x00563412. The BYTE casts cut each part to
// 8 bits, so 256 becomes 0 and cannot spill into its neighbour.
#define RGB(r, g, b)                                                                               \
    ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
// The result is unsigned. A coordinate packed in lParam must be cast to int16_t, or -1 is read as
// 65535.
#define LOWORD(l) ((WORD)(DWORD)(l))
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))
// The WORD casts keep a negative low half from sign-extending over the high one: MAKELONG(-1, 2)
// is 0x0002FFFF, not 0xFFFFFFFF.
#define MAKELONG(low, high) ((LONG)(((WORD)(low)) | (((DWORD)((WORD)(high))) << 16)))
// Passing through LONG sign-extends on a 64-bit host when bit 15 of high is set. LOWORD and HIWORD
// still recover both halves, because they cut to DWORD first; comparing the whole value with an
// unsigned constant may not match.
#define MAKELPARAM(low, high) ((LPARAM)MAKELONG(low, high))

// Messages.
enum : UINT {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_ENABLE = 0x000A,
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_GETTEXTLENGTH = 0x000E,
    // Sent while the window has an update region, once other messages are out of the way. It keeps
    // coming until BeginPaint or ValidateRect clears that region.
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    // Makes GetMessage return 0, which ends the message loop; it is not meant for a window
    // procedure.
    WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014,
    WM_SYSCOLORCHANGE = 0x0015,
    WM_SHOWWINDOW = 0x0018,
    WM_SETCURSOR = 0x0020,
    WM_GETDLGCODE = 0x0087,
    WM_NCCREATE = 0x0081,
    WM_NCDESTROY = 0x0082,
    WM_NCCALCSIZE = 0x0083,
    WM_NCHITTEST = 0x0084,
    WM_NCPAINT = 0x0085,
    WM_NCACTIVATE = 0x0086,
    WM_NCMOUSEMOVE = 0x00A0,
    WM_NCLBUTTONDOWN = 0x00A1,
    WM_NCLBUTTONUP = 0x00A2,
    WM_NCLBUTTONDBLCLK = 0x00A3,
    WM_WINDOWPOSCHANGED = 0x0047,
    WM_CANCELMODE = 0x001F,
    WM_MOUSEACTIVATE = 0x0021,
    WM_NEXTDLGCTL = 0x0028,
    WM_CTLCOLOR = 0x0019,
    WM_SETFONT = 0x0030,
    WM_GETFONT = 0x0031,
    WM_VSCROLL = 0x0115,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_INITDIALOG = 0x0110,
    // wParam has room for the control's id alone. The control's handle and the notification code
    // travel in the low and high words of lParam, so EN_CHANGE is looked for with HIWORD(lParam).
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    // Messages from here up are private to a window class, so numbers repeat: EM_GETSEL,
    // STM_SETICON and DM_GETDEFID are all 0x0400. Know the class of the target before sending one.
    WM_USER = 0x0400,
};

// Window styles.
enum : DWORD {
    WS_OVERLAPPED = 0x00000000,
    WS_POPUP = 0x80000000,
    WS_CHILD = 0x40000000,
    WS_VISIBLE = 0x10000000,
    WS_DISABLED = 0x08000000,
    // Equals WS_BORDER | WS_DLGFRAME, so test for a caption with (style & WS_CAPTION) ==
    // WS_CAPTION; a nonzero result alone also matches a plain border.
    WS_CAPTION = 0x00C00000,
    WS_BORDER = 0x00800000,
    WS_DLGFRAME = 0x00400000,
    WS_VSCROLL = 0x00200000,
    WS_HSCROLL = 0x00100000,
    WS_SYSMENU = 0x00080000,
    WS_THICKFRAME = 0x00040000,
    WS_GROUP = 0x00020000,
    WS_TABSTOP = 0x00010000,
    // Shares its bit with WS_GROUP, as WS_MAXIMIZEBOX does with WS_TABSTOP. The bits mean boxes on
    // a captioned window and keyboard grouping on a dialog control.
    WS_MINIMIZEBOX = 0x00020000,
    WS_MAXIMIZEBOX = 0x00010000,
    DS_MODALFRAME = 0x0080,
    DS_SETFONT = 0x0040,
    BS_PUSHBUTTON = 0x0000,
    BS_DEFPUSHBUTTON = 0x0001,
    ES_LEFT = 0x0000,
    ES_MULTILINE = 0x0004,
    ES_PASSWORD = 0x0020,
    ES_AUTOVSCROLL = 0x0040,
    ES_AUTOHSCROLL = 0x0080,
    ES_READONLY = 0x0800,
    SS_LEFT = 0x0000,
    SS_ICON = 0x0003,
    // The SS_ kinds are numbers, not flags: 7 contains the bits of SS_ICON (3), so mask out the
    // kind and compare it whole.
    SS_BLACKFRAME = 0x0007,
    SS_LEFTNOWORDWRAP = 0x000C,
};

// Hit-test codes.
enum : int16_t {
    HTERROR = -2,
    HTTRANSPARENT = -1,
    HTNOWHERE = 0,
    HTCLIENT = 1,
    HTCAPTION = 2,
    HTSYSMENU = 3,
    HTLEFT = 10,
    HTRIGHT = 11,
    HTTOP = 12,
    HTTOPLEFT = 13,
    HTTOPRIGHT = 14,
    HTBOTTOM = 15,
    HTBOTTOMLEFT = 16,
    HTBOTTOMRIGHT = 17,
    HTBORDER = 18,
};

// Message boxes and dialog results.
enum : UINT {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_ICONSTOP = 0x0010,
    // Contains the bit of MB_ICONSTOP (0x0010), so the icon must be compared as a whole field:
    // (type & 0x00F0) == MB_ICONEXCLAMATION. The button sets in the low four bits are numbers too.
    MB_ICONEXCLAMATION = 0x0030,
    MB_TASKMODAL = 0x2000,
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
};

// ShowWindow, SetWindowPos, PeekMessage, SetWindowLong, GetSystemMetrics, system colours.
enum : int16_t {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_SHOWNA = 8
};
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)0xFFFF)
#define HWND_NOTOPMOST ((HWND)0xFFFE)
enum : UINT {
    // The SWP_NO flags switch steps off; with flags 0, SetWindowPos moves, sizes, restacks and
    // activates the window.
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOREDRAW = 0x0008,
    SWP_NOACTIVATE = 0x0010,
    SWP_SHOWWINDOW = 0x0040,
    SWP_HIDEWINDOW = 0x0080,
    PM_NOREMOVE = 0x0000,
    PM_REMOVE = 0x0001,
};
enum : int16_t {
    // GWL_ indexes go with GetWindowLong and its 32-bit values, GWW_ indexes with GetWindowWord.
    GWL_WNDPROC = -4,
    GWW_HINSTANCE = -6,
    GWW_HWNDPARENT = -8,
    GWW_ID = -12,
    GWL_STYLE = -16
};
enum : int16_t {
    GW_HWNDFIRST = 0,
    GW_HWNDLAST = 1,
    GW_HWNDNEXT = 2,
    GW_HWNDPREV = 3,
    GW_OWNER = 4,
    GW_CHILD = 5
};
enum : int16_t {
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXVSCROLL = 2,
    SM_CYHSCROLL = 3,
    SM_CYCAPTION = 4,
    SM_CXBORDER = 5,
    SM_CYBORDER = 6,
    SM_CXDLGFRAME = 7,
    SM_CYDLGFRAME = 8,
    SM_CYVTHUMB = 9,
    SM_CXICON = 11,
    SM_CYICON = 12,
    SM_CXCURSOR = 13,
    SM_CYCURSOR = 14,
    SM_CXSIZE = 30,
    SM_CYSIZE = 31,
    SM_CXFRAME = 32,
    SM_CYFRAME = 33
};
enum : int16_t {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20
};
// Windows uses the low four bits of wParam in WM_SYSCOMMAND itself, so mask before comparing:
// 0xF012 & 0xFFF0 is SC_MOVE.
enum : UINT { SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_CLOSE = 0xF060, SC_KEYMENU = 0xF100 };
enum : int16_t { SIZE_RESTORED = 0 };
enum : int16_t { WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2 };
enum : int16_t {
    VK_LBUTTON = 0x01,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_DELETE = 0x2E,
    VK_F4 = 0x73
};
enum : int16_t {
    WHITE_BRUSH = 0,
    LTGRAY_BRUSH = 1,
    GRAY_BRUSH = 2,
    DKGRAY_BRUSH = 3,
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
    WHITE_PEN = 6,
    BLACK_PEN = 7,
    NULL_PEN = 8,
    ANSI_VAR_FONT = 12,
    SYSTEM_FONT = 13
};
enum : int16_t { PS_SOLID = 0, PS_NULL = 5 };
enum : int16_t { LOGPIXELSX = 88, LOGPIXELSY = 90 };
enum : int16_t { TRANSPARENT = 1, OPAQUE = 2 };
enum : int16_t { FW_NORMAL = 400, FW_BOLD = 700 };

// Windows.
BOOL RegisterClass(const WNDCLASS* wc);
HWND CreateWindow(const char* className, const char* title, DWORD style, int16_t x, int16_t y,
                  int16_t width, int16_t height, HWND parent, HMENU menu, HINSTANCE instance,
                  void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int16_t command);
void MoveWindow(HWND hwnd, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int16_t x, int16_t y, int16_t cx, int16_t cy,
                  UINT flags);
LONG SetWindowLong(HWND hwnd, int16_t index, LONG value);
void GetWindowRect(HWND hwnd, RECT* rect);
void GetClientRect(HWND hwnd, RECT* rect);
int16_t GetWindowText(HWND hwnd, char* buffer, int16_t count);
int16_t GetSystemMetrics(int16_t index);
// Low word is the average character width, high word the height. A dialog unit is a quarter of the
// width across and an eighth of the height down: with 8 by 16, 50 units are 100 pixels either way.
LONG GetDialogBaseUnits();
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetParent(HWND hwnd);
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetTopWindow(HWND hwnd);  // 0: the top-level window at the top of the stack
LONG GetWindowLong(HWND hwnd, int16_t index);
WORD GetWindowWord(HWND hwnd, int16_t index);
int16_t GetClassName(HWND hwnd, char* buffer, int16_t count);
int16_t GetDlgCtrlID(HWND hwnd);
void SetWindowText(HWND hwnd, const char* text);
int16_t GetWindowTextLength(HWND hwnd);
HWND WindowFromPoint(POINT point);
void ClientToScreen(HWND hwnd, POINT* point);
void ScreenToClient(HWND hwnd, POINT* point);
HWND GetFocus();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);
HWND SetCapture(HWND hwnd);
void ReleaseCapture();
HWND GetCapture();
int16_t GetKeyState(int16_t virtualKey);  // negative while the key is down
HWND SetFocus(HWND hwnd);
HWND GetDlgItem(HWND dialog, int16_t id);
LRESULT SendDlgItemMessage(HWND dialog, int16_t id, UINT message, WPARAM wParam, LPARAM lParam);

// Messages.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
// Posts WM_CHAR for a WM_KEYDOWN that yields a character, so a loop without it gets no typed text.
BOOL TranslateMessage(const MSG* msg);
LONG DispatchMessage(const MSG* msg);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled, so data that lParam points to must outlive the caller.
// SendMessage waits for the procedure and returns its result.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int16_t exitCode);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Notifications, control messages and dialog codes (16-bit numbering: WM_USER based).
enum : UINT {
    BN_CLICKED = 0,
    EN_SETFOCUS = 0x0100,
    EN_KILLFOCUS = 0x0200,
    EN_CHANGE = 0x0300,
    EM_GETSEL = WM_USER + 0,
    EM_SETSEL = WM_USER + 1,
    EM_GETLINECOUNT = WM_USER + 10,
    EM_REPLACESEL = WM_USER + 18,
    EM_LIMITTEXT = WM_USER + 21,
    BM_GETSTATE = WM_USER + 2,
    BM_SETSTATE = WM_USER + 3,
    BM_SETSTYLE = WM_USER + 4,
    STM_SETICON = WM_USER + 0,
    DM_GETDEFID = WM_USER + 0,
    DM_SETDEFID = WM_USER + 1,
    // High word of the DM_GETDEFID result when the dialog has a default button, whose id is then
    // the low word.
    DC_HASDEFID = 0x534B,
    DLGC_WANTARROWS = 0x0001,
    DLGC_WANTTAB = 0x0002,
    DLGC_WANTALLKEYS = 0x0004,
    DLGC_HASSETSEL = 0x0008,
    DLGC_DEFPUSHBUTTON = 0x0010,
    DLGC_UNDEFPUSHBUTTON = 0x0020,
    DLGC_WANTCHARS = 0x0080,
    DLGC_STATIC = 0x0100,
    DLGC_BUTTON = 0x2000,
    SB_LINEUP = 0,
    SB_LINEDOWN = 1,
    SB_PAGEUP = 2,
    SB_PAGEDOWN = 3,
    SB_THUMBPOSITION = 4,
    SB_TOP = 6,
    SB_BOTTOM = 7,
    // Names a bar for SetScrollPos and its relatives. It is not a scroll code, though it equals
    // SB_LINEDOWN.
    SB_VERT = 1,
};
// SS_EDITCONTROL: a word too long for a line is broken between characters (message boxes).
enum : DWORD { SS_NOPREFIX = 0x0080, SS_EDITCONTROL = 0x2000 };

// Dialogs and message boxes. A dialog template is named by its resource number.
int16_t DialogBox(HINSTANCE instance, int16_t resource, HWND owner, DLGPROC proc);
// Ends the DialogBox call, which returns result; the dialog goes away after its procedure has
// returned.
void EndDialog(HWND dialog, int16_t result);
int16_t MessageBox(HWND owner, const char* text, const char* caption, UINT type);
// Nonzero means the message has been dealt with and must not go on to TranslateMessage and
// DispatchMessage.
BOOL IsDialogMessage(HWND dialog, MSG* msg);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void MessageBeep(UINT type);
int16_t SetScrollPos(HWND hwnd, int16_t bar, int16_t pos, BOOL redraw);
void SetScrollRange(HWND hwnd, int16_t bar, int16_t minimum, int16_t maximum, BOOL redraw);
int16_t GetScrollPos(HWND hwnd, int16_t bar);

// Painting.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
void EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// Call it before BeginPaint, which clears the update region and would leave an empty rectangle
// here.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
void ValidateRect(HWND hwnd, const RECT* rect);
void UpdateWindow(HWND hwnd);
HDC GetDC(HWND hwnd);
int16_t ReleaseDC(HWND hwnd, HDC dc);
HDC CreateCompatibleDC(HDC dc);
// For contexts from CreateCompatibleDC; those from GetDC go back through ReleaseDC.
BOOL DeleteDC(HDC dc);
int16_t GetDeviceCaps(HDC dc, int16_t index);
int16_t FillRect(HDC dc, const RECT* rect, HBRUSH brush);
DWORD MoveTo(HDC dc, int16_t x, int16_t y);
// Draws from the current position up to, but not including, the end point, and makes that point
// the new position.
BOOL LineTo(HDC dc, int16_t x, int16_t y);
BOOL TextOut(HDC dc, int16_t x, int16_t y, const char* text, int16_t count);
DWORD GetTextExtent(HDC dc, const char* text, int16_t count);  // LOWORD width, HIWORD height
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int16_t SetBkMode(HDC dc, int16_t mode);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
enum : UINT {
    DT_LEFT = 0x0000,
    DT_CENTER = 0x0001,
    DT_RIGHT = 0x0002,
    // Takes effect together with DT_SINGLELINE.
    DT_VCENTER = 0x0004,
    DT_WORDBREAK = 0x0010,
    DT_SINGLELINE = 0x0020,
    DT_NOCLIP = 0x0100,
    DT_CALCRECT = 0x0400,
    DT_NOPREFIX = 0x0800,
    DT_EDITCONTROL = 0x2000  // with DT_WORDBREAK: a word too long for a line is broken
};
// With DT_CALCRECT it draws nothing and resizes rect to fit the text. A count of -1 means the text
// is zero-terminated.
int16_t DrawText(HDC dc, const char* text, int16_t count, RECT* rect, UINT format);
// Returns the object it replaces. Keep it and select it back before deleting your own, since an
// object must not be deleted while selected.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetStockObject(int16_t index);
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int16_t style, int16_t width, COLORREF color);
// A negative height asks for character height without internal leading: 10 points at 96 pixels per
// inch is -(10 * 96 / 72), or -13.
HFONT CreateFont(int16_t height, int16_t width, int16_t escapement, int16_t orientation,
                 int16_t weight, BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet,
                 BYTE outPrecision, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
                 const char* face);
BOOL DeleteObject(HGDIOBJ object);
COLORREF GetSysColor(int16_t index);

// Resources and shell.
HICON LoadIcon(HINSTANCE instance, const char* name);  // MAKEINTRESOURCE(n) for a number
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
// Carries a number in place of a name pointer; the result must not be read as a string.
#define MAKEINTRESOURCE(n) ((const char*)(uintptr_t)(WORD)(n))
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
BOOL DrawIcon(HDC dc, int16_t x, int16_t y, HICON icon);
HINSTANCE ShellExecute(HWND hwnd, const char* operation, const char* file, const char* parameters,
                       const char* directory, int16_t show);

// Formatting: %s, %d, %u, %ld, %lu, %x, %lx, %c with flags, widths and precision ("%03ld").
int16_t wsprintf(char* buffer, const char* format, ...);
