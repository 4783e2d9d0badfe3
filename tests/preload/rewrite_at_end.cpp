// Preloaded into mksfx by the folder test: the first time a read of the file that
// SFX_REWRITE_AT_END names comes to the file's end, the file is rewritten in place at the same
// size (every byte inverted), as another program writing it while mksfx reads it would.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

ssize_t (*realRead)(int, void*, size_t);
bool rewritten;

void RewriteIfNamed(int fd) {
    const char* path = getenv("SFX_REWRITE_AT_END");
    char link[64], target[4096], byte;
    if (rewritten || !path) return;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, target, sizeof target - 1);
    if (length < 0) return;
    target[length] = 0;
    if (strcmp(target, path) != 0) return;
    rewritten = true;
    int file = open(path, O_RDWR);
    for (off_t at = 0; file >= 0 && pread(file, &byte, 1, at) == 1; at++) {
        byte = static_cast<char>(~byte);
        if (pwrite(file, &byte, 1, at) != 1) break;
    }
    if (file >= 0) close(file);
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    if (!realRead)
        realRead = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(dlsym(RTLD_NEXT, "read"));
    ssize_t n = realRead(fd, buffer, count);
    if (n == 0 && count > 0) RewriteIfNamed(fd);
    return n;
}
