// The 16-bit Windows USER and GDI interface that the program uses, provided by our layer.
// Names, constants and argument orders are the Windows API's.
#pragma once
#include "platform/w16types.h"

typedef LRESULT (*WNDPROC_T)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

struct RECT { int16_t left, top, right, bottom; };
struct POINT { int16_t x, y; };
struct MSG { HWND hwnd; UINT message; WPARAM wParam; LPARAM lParam; DWORD time; POINT pt; };
struct PAINTSTRUCT { HDC hdc; BOOL fErase; RECT rcPaint; };
struct WNDCLASS {
    UINT style; WNDPROC_T lpfnWndProc; int16_t cbClsExtra, cbWndExtra; HINSTANCE hInstance;
    HICON hIcon; HCURSOR hCursor; HBRUSH hbrBackground; const char* lpszMenuName;
    const char* lpszClassName;
};
typedef DWORD COLORREF;
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define LOWORD(l) ((WORD)(DWORD)(l))
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))

// Messages.
enum : UINT {
    WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
    WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E, WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014, WM_SYSCOLORCHANGE = 0x0015,
    WM_SHOWWINDOW = 0x0018, WM_SETCURSOR = 0x0020, WM_GETDLGCODE = 0x0087,
    WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082, WM_NCCALCSIZE = 0x0083, WM_NCHITTEST = 0x0084,
    WM_NCPAINT = 0x0085, WM_NCLBUTTONDOWN = 0x00A1,
    WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
    WM_USER = 0x0400,
};

// Window styles.
enum : DWORD {
    WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000,
    WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000, WS_CAPTION = 0x00C00000,
    WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000, WS_VSCROLL = 0x00200000,
    WS_HSCROLL = 0x00100000, WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000,
    WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000, WS_MINIMIZEBOX = 0x00020000,
    WS_MAXIMIZEBOX = 0x00010000,
    DS_MODALFRAME = 0x0080, DS_SETFONT = 0x0040,
    BS_PUSHBUTTON = 0x0000, BS_DEFPUSHBUTTON = 0x0001,
    ES_LEFT = 0x0000, ES_MULTILINE = 0x0004, ES_PASSWORD = 0x0020, ES_AUTOVSCROLL = 0x0040,
    ES_AUTOHSCROLL = 0x0080, ES_READONLY = 0x0800,
    SS_LEFT = 0x0000, SS_ICON = 0x0003, SS_BLACKFRAME = 0x0007, SS_LEFTNOWORDWRAP = 0x000C,
};

// Hit-test codes.
enum : int16_t {
    HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTSYSMENU = 3,
    HTLEFT = 10, HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13, HTTOPRIGHT = 14, HTBOTTOM = 15,
    HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17, HTBORDER = 18,
};

// Message boxes and dialog results.
enum : UINT {
    MB_OK = 0x0000, MB_OKCANCEL = 0x0001, MB_YESNOCANCEL = 0x0003, MB_YESNO = 0x0004,
    MB_ICONSTOP = 0x0010, MB_ICONEXCLAMATION = 0x0030, MB_TASKMODAL = 0x2000,
    IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7,
};

// ShowWindow, SetWindowPos, PeekMessage, SetWindowLong, GetSystemMetrics, system colours.
enum : int16_t { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5 };
#define HWND_TOPMOST ((HWND)0xFFFF)
enum : UINT {
    SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOREDRAW = 0x0008,
    SWP_NOACTIVATE = 0x0010,
    PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001,
};
enum : int16_t { GWL_STYLE = -16 };
enum : int16_t { SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CYCAPTION = 4, SM_CXBORDER = 5,
                 SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CXFRAME = 32,
                 SM_CYFRAME = 33 };
enum : int16_t { COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8, COLOR_BTNFACE = 15,
                 COLOR_BTNSHADOW = 16, COLOR_BTNTEXT = 18, COLOR_BTNHIGHLIGHT = 20 };
enum : int16_t { VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10,
                 VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_END = 0x23, VK_HOME = 0x24,
                 VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_DELETE = 0x2E,
                 VK_F4 = 0x73 };
enum : int16_t { SYSTEM_FONT = 13, PS_SOLID = 0, LOGPIXELSY = 90 };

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
LONG GetDialogBaseUnits();
BOOL EnableWindow(HWND hwnd, BOOL enable);
HWND SetFocus(HWND hwnd);
HWND GetDlgItem(HWND dialog, int16_t id);
LRESULT SendDlgItemMessage(HWND dialog, int16_t id, UINT message, WPARAM wParam, LPARAM lParam);

// Messages.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LONG DispatchMessage(const MSG* msg);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int16_t exitCode);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Dialogs and message boxes. A dialog template is named by its resource number.
int16_t DialogBox(HINSTANCE instance, int16_t resource, HWND owner, DLGPROC proc);
void EndDialog(HWND dialog, int16_t result);
int16_t MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// Painting.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
void EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
HDC GetDC(HWND hwnd);
int16_t ReleaseDC(HWND hwnd, HDC dc);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
int16_t GetDeviceCaps(HDC dc, int16_t index);
int16_t FillRect(HDC dc, const RECT* rect, HBRUSH brush);
DWORD MoveTo(HDC dc, int16_t x, int16_t y);
BOOL LineTo(HDC dc, int16_t x, int16_t y);
BOOL TextOut(HDC dc, int16_t x, int16_t y, const char* text, int16_t count);
DWORD GetTextExtent(HDC dc, const char* text, int16_t count);  // LOWORD width, HIWORD height
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetStockObject(int16_t index);
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int16_t style, int16_t width, COLORREF color);
HFONT CreateFont(int16_t height, int16_t width, int16_t escapement, int16_t orientation,
                 int16_t weight, BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet,
                 BYTE outPrecision, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
                 const char* face);
BOOL DeleteObject(HGDIOBJ object);
COLORREF GetSysColor(int16_t index);

// Resources and shell.
HICON LoadIcon(HINSTANCE instance, const char* name);  // MAKEINTRESOURCE(n) for a number
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
#define MAKEINTRESOURCE(n) ((const char*)(uintptr_t)(WORD)(n))
#define IDC_ARROW MAKEINTRESOURCE(32512)
HINSTANCE ShellExecute(HWND hwnd, const char* operation, const char* file,
                       const char* parameters, const char* directory, int16_t show);

// Formatting: %s, %d, %u, %ld, %lu, %x, %lx, %c with flags, widths and precision ("%03ld").
int16_t wsprintf(char* buffer, const char* format, ...);
