// Stand-ins for the dialog manager and message boxes until they exist.
#include "platform/windows.h"

int16_t DialogBox(HINSTANCE, int16_t, HWND, DLGPROC) { return -1; }
void EndDialog(HWND, int16_t) {}
int16_t MessageBox(HWND, const char*, const char*, UINT) { return IDCANCEL; }
