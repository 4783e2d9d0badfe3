// The classic MS-DOS file services on host files, and the handle table they share with the
// kernel's _l* calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/kernel/dos.h"
#include "platform/kernel/file_faults.h"
#include "platform/kernel/host_fs.h"

namespace {

// DOS keeps handles 0 to 4 for its standard devices; files start at 5.
constexpr int FirstHandle = 5;
constexpr int HandleLimit = 255;
std::vector<int> handles(HandleLimit, -1);

constexpr const char* AttributeName = "user.DOSATTRIB";
constexpr uint16_t KeptAttributes = DosHidden | DosSystem | DosArchive;

bool HasWildcard(const char* path) { return strpbrk(path, "*?") != nullptr; }

uint16_t DefaultKept(const struct stat& st) { return S_ISDIR(st.st_mode) ? 0 : DosArchive; }

}  // namespace

int16_t NewHandle(int fd) {
    for (int h = FirstHandle; h < HandleLimit; h++) {
        if (handles[h] < 0) {
            handles[h] = fd;
            return static_cast<int16_t>(h);
        }
    }
    close(fd);
    errno = EMFILE;
    return -1;
}

int HandleFd(int16_t handle) {
    return handle >= FirstHandle && handle < HandleLimit ? handles[handle] : -1;
}

int CloseHandle(int16_t handle) {
    int fd = HandleFd(handle);
    if (fd < 0) return -1;
    handles[handle] = -1;
    return close(fd) == 0 && !FileCallFault(FileCall::Close) ? 0 : -1;
}

bool IsReadOnly(const struct stat& st) {
    return !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

namespace {

uint16_t AttributesFrom(const struct stat& st, const std::string& leaf, const char* value,
                        ssize_t n) {
    uint16_t attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= DosDirectory;
    if (IsReadOnly(st)) attributes |= DosReadOnly;
    if (n > 0) {
        attributes |= static_cast<uint16_t>(strtoul(value, nullptr, 0)) & KeptAttributes;
    } else {
        attributes |= DefaultKept(st);
    }
    if (leaf.size() > 1 && leaf[0] == '.' && leaf != "..") attributes |= DosHidden;
    return attributes;
}

mode_t WantedMode(const struct stat& st, uint16_t attributes) {
    mode_t mode = st.st_mode & 07777;
    return (attributes & DosReadOnly) ? mode & ~0222 : mode | S_IWUSR;
}

// The value of the extended attribute that keeps hidden, system and archive; 0 when the
// default of the file's kind needs none.
int KeptValue(const struct stat& st, uint16_t attributes, char* value, size_t size) {
    uint16_t kept = attributes & KeptAttributes;
    return kept == DefaultKept(st) ? 0 : snprintf(value, size, "0x%x", kept);
}

}  // namespace

uint16_t HostAttributes(const std::string& host, const struct stat& st, const std::string& leaf) {
    char value[32];
    ssize_t n = getxattr(host.c_str(), AttributeName, value, sizeof value - 1);
    if (n > 0) value[n] = 0;
    return AttributesFrom(st, leaf, value, n);
}

uint16_t HostAttributes(const HostPath& path) {
    if (!path.confined()) return HostAttributes(path.host, path.st, path.leaf);
    // Read without following a link; a link keeps no attribute of its own.
    char value[32];
    ssize_t n = S_ISLNK(path.st.st_mode)
                    ? -1
                    : lgetxattr(path.host.c_str(), AttributeName, value, sizeof value - 1);
    if (n > 0) value[n] = 0;
    return AttributesFrom(path.st, path.leaf, value, n);
}

void SetAttributesOf(int fd, const struct stat& st, uint16_t attributes) {
    // A read-only folder means nothing to DOS programs; on the host it would refuse new files.
    if (!S_ISDIR(st.st_mode)) {
        mode_t wanted = WantedMode(st, attributes);
        if (wanted != (st.st_mode & 07777)) fchmod(fd, wanted);
    }
    // Hidden, system and archive live in an extended attribute where the host keeps one
    // (the form Wine and Samba use); elsewhere they are dropped.
    char value[16];
    if (int n = KeptValue(st, attributes, value, sizeof value))
        fsetxattr(fd, AttributeName, value, n, 0);
    else
        fremovexattr(fd, AttributeName);
}

void SetHostAttributes(const HostPath& path, uint16_t attributes) {
    const struct stat& st = path.st;
    if (path.confined()) {
        // Set through a descriptor of the file itself; a link (or a name turned into one
        // meanwhile) is left alone.
        if (S_ISLNK(st.st_mode)) return;
        int fd = openat(path.dirFd, path.leaf.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat now;
        if (fstat(fd, &now) == 0 && (S_ISREG(now.st_mode) || S_ISDIR(now.st_mode)))
            SetAttributesOf(fd, now, attributes);
        close(fd);
        return;
    }
    const std::string& host = path.host;
    if (!S_ISDIR(st.st_mode)) {
        mode_t wanted = WantedMode(st, attributes);
        if (wanted != (st.st_mode & 07777)) chmod(host.c_str(), wanted);
    }
    char value[16];
    if (int n = KeptValue(st, attributes, value, sizeof value))
        setxattr(host.c_str(), AttributeName, value, n, 0);
    else
        removexattr(host.c_str(), AttributeName);
}

void HostToDosTime(time_t t, uint16_t* date, uint16_t* time) {
    struct tm local;
    if (!localtime_r(&t, &local) || local.tm_year < 80) {
        *date = (1 << 5) | 1;  // 1980-01-01 00:00:00, the first DOS date
        *time = 0;
        return;
    }
    if (local.tm_year > 207) {
        *date = (127 << 9) | (12 << 5) | 31;
        *time = (23 << 11) | (59 << 5) | 29;
        return;
    }
    *date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                  local.tm_mday);
    *time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

time_t DosTimeToHost(uint16_t date, uint16_t time) {
    struct tm local = {};
    local.tm_year = (date >> 9) + 80;
    local.tm_mon = ((date >> 5) & 15) - 1;
    local.tm_mday = date & 31;
    local.tm_hour = time >> 11;
    local.tm_min = (time >> 5) & 63;
    local.tm_sec = (time & 31) * 2;
    local.tm_isdst = -1;
    return mktime(&local);
}

uint16_t MakeHostFolder(const char* path) {
    if (uint16_t error = FileCallFault(FileCall::MakeFolder)) return error;
    HostPath target;
    if (uint16_t error = ResolvePath(path, CodePage::Oem, &target)) return error;
    if (target.exists || target.leaf.empty()) return DosErrAccessDenied;
    if (mkdirat(target.at(), target.name(), 0777) != 0) return ErrnoToDos(errno);
    NoteCreated(target.parent, target.leaf);
    NoteFolderMade(target.host);
    return 0;
}

uint16_t DeleteHostFile(const HostPath& path) {
    if (!path.exists) return DosErrFileNotFound;
    if (S_ISDIR(path.st.st_mode)) return DosErrAccessDenied;
    if (unlinkat(path.at(), path.name(), 0) != 0) return ErrnoToDos(errno);
    NoteRemoved(path.parent, path.leaf);
    return 0;
}

int16_t dos_open(const char* path) {
    int16_t handle;
    return dos_open_handle(path, &handle) == 0 ? handle : -1;
}

int16_t dos_read(int16_t handle, void* buffer, uint16_t count) {
    int fd = HandleFd(handle);
    if (fd < 0 || FileCallFault(FileCall::Read)) return -1;
    // The count read must fit the signed result.
    size_t wanted = count > 0x7FFF ? 0x7FFF : count;
    size_t done = 0;
    while (done < wanted) {
        ssize_t n = read(fd, static_cast<char*>(buffer) + done, wanted - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done ? static_cast<int16_t>(done) : -1;
        if (n == 0) break;
        done += n;
    }
    return static_cast<int16_t>(done);
}

int64_t dos_seek(int16_t handle, int64_t offset, int origin) {
    int fd = HandleFd(handle);
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (fd < 0 || whence < 0 || FileCallFault(FileCall::Seek)) return -1;
    off_t position = lseek(fd, static_cast<off_t>(offset), whence);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

void dos_close(int16_t handle) { CloseHandle(handle); }

int dos_mkdir(const char* path) { return MakeHostFolder(path) == 0 ? 0 : -1; }

int dos_unlink(const char* path) {
    HostPath target;
    if (ResolvePath(path, CodePage::Oem, &target) || HasWildcard(path)) return -1;
    // The classic delete refuses a read-only file.
    if (target.exists && IsReadOnly(target.st)) return -1;
    return DeleteHostFile(target) == 0 ? 0 : -1;
}

int dos_rename(const char* from, const char* to) {
    HostPath source, target;
    if (HasWildcard(from) || HasWildcard(to) || ResolvePath(from, CodePage::Oem, &source) ||
        ResolvePath(to, CodePage::Oem, &target) || !source.exists || S_ISDIR(source.st.st_mode) ||
        target.leaf.empty())
        return -1;
    if (target.exists && S_ISDIR(target.st.st_mode)) return -1;
    if (rename(source.host.c_str(), target.host.c_str()) != 0) return -1;
    NoteRemoved(source.parent, source.leaf);
    if (!target.exists) NoteCreated(target.parent, target.leaf);
    return 0;
}

int dos_setfileattr(const char* path, uint16_t attributes) {
    HostPath target;
    if (ResolvePath(path, CodePage::Oem, &target) || !target.exists || HasWildcard(path)) return -1;
    SetHostAttributes(target, attributes);
    return 0;
}

int dos_open_handle(const char* path, int16_t* handle) {
    if (uint16_t error = FileCallFault(FileCall::Open)) return error;
    HostPath target;
    if (HasWildcard(path)) return DosErrFileNotFound;
    if (uint16_t error = ResolvePath(path, CodePage::Oem, &target)) return error;
    if (!target.exists) return DosErrFileNotFound;
    if (S_ISDIR(target.st.st_mode)) return DosErrAccessDenied;
    int fd = openat(target.at(), target.name(), O_RDONLY | O_CLOEXEC | target.noFollowOpen());
    if (fd < 0) return ErrnoToDos(errno);
    int16_t h = NewHandle(fd);
    if (h < 0) return DosErrTooManyFiles;
    *handle = h;
    return 0;
}

int dos_setftime(int16_t handle, uint16_t date, uint16_t time) {
    int fd = HandleFd(handle);
    if (fd < 0) return -1;
    struct timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[0].tv_sec = 0;
    times[1].tv_sec = DosTimeToHost(date, time);
    times[1].tv_nsec = 0;
    return futimens(fd, times) == 0 ? 0 : -1;
}

int dos_close_handle(int16_t handle) { return CloseHandle(handle); }

int dos_stat(const char* path, DosStat* status) {
    HostPath target;
    // The run-time's stat finds nothing by an empty name (it is not the current directory).
    if (!*path || HasWildcard(path) || ResolvePath(path, CodePage::Oem, &target) || !target.exists)
        return -1;
    status->attributes = HostAttributes(target);
    status->size = static_cast<int64_t>(target.st.st_size);
    return 0;
}
