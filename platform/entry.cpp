// The host's entry point: picks the presenter of the desktop and runs the program's WinMain.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/kernel/host_args.h"
#include "platform/present/native.h"
#include "platform/w16types.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int16_t show);

namespace {

// A standard stream the caller closed (`2>&-`) is opened on /dev/null, each in its own number
// (an open takes the lowest free one): else the first files the program opens would take
// those numbers, and a message meant for the terminal would be written into a file being
// extracted.
void KeepStandardStreams() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) close(null);
    }
}

}  // namespace

int main(int argc, char** argv) {
    KeepStandardStreams();
    // A write past a file-size limit (ulimit -f) fails with EFBIG, as unzip takes it: that
    // file is not extracted and the run goes on. The signal's default would end the run at
    // once, with no word of why and the entries after it never tried.
    signal(SIGXFSZ, SIG_IGN);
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
