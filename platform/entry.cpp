// The host's entry point: picks the presenter of the desktop and runs the program's WinMain.
#include "platform/present/native.h"
#include "platform/w16types.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int16_t show);

int main(int, char** argv) {
    InstallHostPresenter(argv[0]);
    int result = WinMain(1, 0, "", 1);
    CloseNativePresenter();
    return result;
}
