#include "tools/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool NotRegular(const struct stat& st, std::string* why) {
    *why = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
    return false;
}

}  // namespace

int OpenRegularFile(const std::string& path, struct stat* st) {
    if (stat(path.c_str(), st) != 0) return -1;
    if (!S_ISREG(st->st_mode)) return -2;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        return -2;
    }
    return fd;
}

bool ReadInputFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* why) {
    struct stat st;
    int fd = OpenRegularFile(path, &st);
    if (fd == -2) return NotRegular(st, why);
    if (fd < 0) {
        *why = strerror(errno);
        return false;
    }
    bytes->clear();
    uint8_t chunk[65536];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = strerror(errno);
            break;
        }
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    close(fd);
    return n == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}
