// Stand-ins for the program's dialogs until they exist.
#include "ui/dialogs.h"

int16_t AskAbort() { return 0; }
int16_t AskOverwrite() { return 1; }
void CenterWindow(HWND) {}
