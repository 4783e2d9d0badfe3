// The host's entry point: picks the presenter of the desktop and runs the program's WinMain.
#include "platform/kernel/host_args.h"
#include "platform/present/native.h"
#include "platform/w16types.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int16_t show);

int main(int argc, char** argv) {
    InstallHostPresenter(argv[0]);
    // The arguments reach the program through the host-argument service, not as one string
    // to take apart again.
    SetHostArguments(argc - 1, argv + 1);
    int result = WinMain(1, 0, "", 1);
    CloseNativePresenter();
    return result;
}
