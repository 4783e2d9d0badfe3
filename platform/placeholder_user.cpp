// Stand-ins for the window layer until it exists: no windows, an empty queue, no dialogs.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <cstdarg>
#include <cstdio>

#include "platform/windows.h"

BOOL RegisterClass(const WNDCLASS* wc) { return 0; }
HWND CreateWindow(const char* className, const char* title, DWORD style, int16_t x, int16_t y, int16_t width, int16_t height, HWND parent, HMENU menu, HINSTANCE instance, void* param) { return 0; }
BOOL DestroyWindow(HWND hwnd) { return 0; }
BOOL ShowWindow(HWND hwnd, int16_t command) { return 0; }
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int16_t x, int16_t y, int16_t cx, int16_t cy, UINT flags) { return 0; }
LONG SetWindowLong(HWND hwnd, int16_t index, LONG value) { return 0; }
LONG GetDialogBaseUnits() { return 0; }
BOOL EnableWindow(HWND hwnd, BOOL enable) { return 0; }
HWND SetFocus(HWND hwnd) { return 0; }
HWND GetDlgItem(HWND dialog, int16_t id) { return 0; }
LRESULT SendDlgItemMessage(HWND dialog, int16_t id, UINT message, WPARAM wParam, LPARAM lParam) { return 0; }
BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) { return 0; }
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) { return 0; }
BOOL TranslateMessage(const MSG* msg) { return 0; }
LONG DispatchMessage(const MSG* msg) { return 0; }
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) { return 0; }
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) { return 0; }
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) { return 0; }
int16_t DialogBox(HINSTANCE instance, int16_t resource, HWND owner, DLGPROC proc) { return -1; }
void EndDialog(HWND dialog, int16_t result) {}
int16_t MessageBox(HWND owner, const char* text, const char* caption, UINT type) { return IDCANCEL; }
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) { return 0; }
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) { return 0; }
HDC GetDC(HWND hwnd) { return 0; }
HDC CreateCompatibleDC(HDC dc) { return 0; }
BOOL DeleteDC(HDC dc) { return 0; }
DWORD MoveTo(HDC dc, int16_t x, int16_t y) { return 0; }
BOOL LineTo(HDC dc, int16_t x, int16_t y) { return 0; }
BOOL TextOut(HDC dc, int16_t x, int16_t y, const char* text, int16_t count) { return 0; }
DWORD GetTextExtent(HDC dc, const char* text, int16_t count) { return 0; }
COLORREF SetTextColor(HDC dc, COLORREF color) { return 0; }
COLORREF SetBkColor(HDC dc, COLORREF color) { return 0; }
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) { return 0; }
HGDIOBJ GetStockObject(int16_t index) { return 0; }
HBRUSH CreateSolidBrush(COLORREF color) { return 0; }
HPEN CreatePen(int16_t style, int16_t width, COLORREF color) { return 0; }
HFONT CreateFont(int16_t height, int16_t width, int16_t escapement, int16_t orientation, int16_t weight, BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, const char* face) { return 0; }
BOOL DeleteObject(HGDIOBJ object) { return 0; }
COLORREF GetSysColor(int16_t index) { return 0; }
HICON LoadIcon(HINSTANCE instance, const char* name) { return 0; }
HCURSOR LoadCursor(HINSTANCE instance, const char* name) { return 0; }
HINSTANCE ShellExecute(HWND hwnd, const char* operation, const char* file, const char* parameters, const char* directory, int16_t show) { return 0; }

int16_t wsprintf(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, 1024, format, args);
    va_end(args);
    return static_cast<int16_t>(n);
}
