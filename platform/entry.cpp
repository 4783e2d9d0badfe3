// The host's entry point: picks the presenter of the desktop and runs the program's WinMain.
#include <malloc.h>

#include "platform/kernel/host_args.h"
#include "platform/present/native.h"
#include "platform/w16types.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int16_t show);

int main(int argc, char** argv) {
    // Each entry takes and gives back its decoder's blocks (the window alone is over 128 KiB)
    // and the copy's buffer: kept in the heap rather than handed back to the host after
    // every entry, they cost no brk, mmap or page faults the next time. The peak stays what
    // the largest entry needs.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    InstallHostPresenter(argv[0]);
    // The arguments reach the program through the host-argument service, not as one string
    // to take apart again.
    SetHostArguments(argc - 1, argv + 1);
    int result = WinMain(1, 0, "", 1);
    CloseNativePresenter();
    return result;
}
