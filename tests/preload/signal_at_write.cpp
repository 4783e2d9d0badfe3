// Preloaded into mksfx by the stopped test: the first write into a file whose path matches
// the pattern SFX_SIGNAL_AT (fnmatch) first sends the process the signal numbered
// SFX_SIGNAL, as a user or a script stopping the build at that moment would.
#include <dlfcn.h>
#include <fnmatch.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool sent;

void SignalIfMatching(int fd) {
    const char* pattern = getenv("SFX_SIGNAL_AT");
    const char* signal = getenv("SFX_SIGNAL");
    char link[64], path[4096];
    if (sent || !pattern || !signal) return;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0) return;
    path[length] = 0;
    if (fnmatch(pattern, path, 0) != 0) return;
    sent = true;
    kill(getpid(), atoi(signal));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
    static auto real =
        reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
    SignalIfMatching(fd);
    return real(fd, bytes, count);
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t at) {
    static auto real =
        reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(dlsym(RTLD_NEXT, "pwrite"));
    SignalIfMatching(fd);
    return real(fd, bytes, count, at);
}
