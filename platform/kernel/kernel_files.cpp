// The Windows kernel's file functions. Names are in the ANSI code page; the handles are the
// layer's DOS handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/kernel/dos.h"
#include "platform/kernel/file_faults.h"
#include "platform/kernel/host_fs.h"
#include "platform/kernel/kernel.h"

HFILE _lopen(const char* path, int mode) {
    if (FileCallFault(FileCall::Open)) return HFILE_ERROR;
    HostPath target;
    if (ResolvePath(path, CodePage::Ansi, &target) || !target.exists || S_ISDIR(target.st.st_mode))
        return HFILE_ERROR;
    int access = mode & 3;  // OF_READ 0, OF_WRITE 1, OF_READWRITE 2; sharing bits ignored
    if (access != 0 && IsReadOnly(target.st)) return HFILE_ERROR;
    int flags = access == 1 ? O_WRONLY : access == 2 ? O_RDWR : O_RDONLY;
    int fd = openat(target.at(), target.name(), flags | O_CLOEXEC | target.noFollowOpen());
    return fd < 0 ? HFILE_ERROR : NewHandle(fd, access == 0);
}

namespace {

// Creates or truncates a confined file. Whatever else stands at its name (a link, a pipe)
// is removed first, and the open neither follows a link nor takes anything but a plain
// file, so nothing is written through a name swapped in meanwhile.
int CreateConfined(const HostPath& target, struct stat* st) {
    if (target.exists && !S_ISREG(target.st.st_mode) && unlinkat(target.dirFd, target.name(), 0))
        return -1;
    for (int attempt = 0; attempt < 2; attempt++) {
        int fd = openat(target.dirFd, target.name(),
                        O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd >= 0 && fstat(fd, st) == 0 && S_ISREG(st->st_mode)) {
            fcntl(fd, F_SETFL, 0);
            return fd;
        }
        if (fd >= 0) close(fd);
        if (fd < 0 && errno != ELOOP) return -1;
        if (unlinkat(target.dirFd, target.name(), 0) != 0) return -1;
    }
    return -1;
}

// A confined file that does not exist yet, made in one call: -1 with errno EEXIST when
// something stands at its name. A folder on the way removed since it was found forgets the
// folders kept, so the next path looks them up again.
int CreateNewConfined(const HostPath& target, struct stat* st) {
    int fd = openat(target.dirFd, target.name(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
    if (fd < 0) {
        if (errno == ENOENT) ForgetConfinedFolders();
        return -1;
    }
    if (fstat(fd, st) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

HFILE _lcreat(const char* path, int attribute) {
    if (FileCallFault(FileCall::Create)) return HFILE_ERROR;
    HostPath target;
    // Below the confining folder most names are new: the exclusive create asks first.
    if (ResolvePath(path, CodePage::Ansi, &target, Leaf::Skip) || target.leaf.empty())
        return HFILE_ERROR;
    struct stat st;
    int fd = -1;
    if (target.confined()) {
        fd = CreateNewConfined(target, &st);
        if (fd < 0 && errno != EEXIST) return HFILE_ERROR;
        target.exists =
            fd < 0 && fstatat(target.dirFd, target.name(), &target.st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    if (target.exists && (S_ISDIR(target.st.st_mode) || IsReadOnly(target.st))) return HFILE_ERROR;
    if (target.exists) NoteFileTruncated(target.st);
    if (fd < 0)
        fd = target.confined()
                 ? CreateConfined(target, &st)
                 : open(target.host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || (!target.confined() && fstat(fd, &st) != 0)) {
        if (fd >= 0) close(fd);
        return HFILE_ERROR;
    }
    if (!target.exists) NoteCreated(target.parent, target.leaf, target.dirFd);
    // The attribute is that of DOS function 3Ch: read-only, hidden and system bits.
    if (attribute & (DosReadOnly | DosHidden | DosSystem))
        SetAttributesOf(fd, st, attribute | DosArchive, !target.exists);
    return NewHandle(fd, false, &st);
}

int64_t _llseek(HFILE file, int64_t offset, int origin) {
    int fd = HandleFd(file);
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (fd < 0 || whence < 0 || FileCallFault(FileCall::Seek)) return HFILE_ERROR;
    int64_t position = HandleSeek(file, offset, whence);
    return position < 0 ? HFILE_ERROR : position;
}

namespace {
thread_local uint16_t lastWriteError = 0;
}  // namespace

uint16_t dos_extendederror() { return lastWriteError; }

LONG _hwrite(HFILE file, const void* buffer, LONG count) {
    int fd = HandleFd(file);
    lastWriteError = DosErrInvalidHandle;
    if (fd < 0 || count < 0) return HFILE_ERROR;
    lastWriteError = 0;
    LONG room = count;
    uint16_t fault = FileCallFault(FileCall::Write, &room);
    if (fault) count = room;
    LONG done = 0;
    while (done < count) {
        ssize_t n =
            write(fd, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        // Only a full disk (or a full quota) ends the write short, as on DOS: a short count
        // tells the caller so. Other failures are errors, whatever went out before them.
        if (n < 0) {
            NoteFileWritten(file, -1);
            lastWriteError = ErrnoToDos(errno);
            return lastWriteError == DosErrDiskFull ? done : HFILE_ERROR;
        }
        done += static_cast<LONG>(n);
    }
    NoteFileWritten(file, done);
    lastWriteError = fault;
    if (fault && fault != DosErrDiskFull) return HFILE_ERROR;
    return done;
}

UINT _lwrite(HFILE file, const void* buffer, UINT count) {
    return static_cast<UINT>(_hwrite(file, buffer, count));
}

LONG _hread(HFILE file, void* buffer, LONG count) {
    int fd = HandleFd(file);
    if (fd < 0 || count < 0 || FileCallFault(FileCall::Read)) return HFILE_ERROR;
    int64_t done = HandleRead(file, buffer, static_cast<size_t>(count));
    return done < 0 ? HFILE_ERROR : static_cast<LONG>(done);
}

UINT _lread(HFILE file, void* buffer, UINT count) {
    if (count == static_cast<UINT>(HFILE_ERROR)) count--;  // keep a full read apart from the error
    return static_cast<UINT>(_hread(file, buffer, count));
}

HFILE _lclose(HFILE file) { return CloseHandle(file) == 0 ? 0 : HFILE_ERROR; }
