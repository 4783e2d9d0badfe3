// Stand-ins for the window layer until it exists: no windows, an empty queue.
#include <cstdarg>
#include <cstdio>

#include "platform/windows.h"

LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
BOOL PeekMessage(MSG*, HWND, UINT, UINT, UINT) { return FALSE; }
BOOL TranslateMessage(const MSG*) { return FALSE; }
LONG DispatchMessage(const MSG*) { return 0; }

int16_t wsprintf(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, 1024, format, args);
    va_end(args);
    return static_cast<int16_t>(n);
}
