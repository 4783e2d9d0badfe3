// The host's entry point: runs the program's WinMain.
#include "platform/w16types.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int16_t show);

int main() { return WinMain(1, 0, "", 1); }
