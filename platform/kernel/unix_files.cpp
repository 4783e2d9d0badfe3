// Permission bits, UTC times, symbolic links and the confining folder, on host files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/kernel/host_fs.h"
#include "platform/kernel/unix.h"

namespace {

// Read once: umask() can only be read by setting it.
mode_t ProcessUmask() {
    static const mode_t mask = [] {
        mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return mask;
}

bool Existing(const char* path, HostPath* target) {
    return ResolvePath(path, CodePage::Oem, target) == 0 && target->exists && !target->leaf.empty();
}

}  // namespace

int unix_confine(const char* folder) { return ConfineTo(folder, CodePage::Oem) == 0 ? 0 : -1; }

void unix_release() { EndConfinement(); }

int unix_isspecial(const char* path) {
    HostPath target;
    if (!Existing(path, &target)) return 0;
    return S_ISREG(target.st.st_mode) || S_ISDIR(target.st.st_mode) ? 0 : 1;
}

int unix_leadsnowhere(const char* path) {
    HostPath target;
    if (ResolvePath(path, CodePage::Oem, &target) != 0 || target.leaf.empty()) return 0;
    struct stat link, led;
    const bool isLink = fstatat(target.at(), target.name(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(link.st_mode);
    return isLink && fstatat(target.at(), target.name(), &led, 0) != 0 ? 1 : 0;
}

int unix_setmode(const char* path, uint16_t mode) {
    HostPath target;
    if (!Existing(path, &target) || S_ISLNK(target.st.st_mode)) return -1;
    // A folder keeps the setgid bit it has (from its parent, a shared group's folder): files
    // made in it later take that group.
    const mode_t bits = mode & 0777 & ~ProcessUmask();
    auto wanted = [bits](mode_t now) { return bits | (S_ISDIR(now) ? now & S_ISGID : 0); };
    // Already so (a folder made by the run mostly is): nothing to open.
    const mode_t now = target.st.st_mode;
    if ((S_ISREG(now) || S_ISDIR(now)) && (now & 07777) == wanted(now)) return 0;
    int fd = openat(target.at(), target.name(),
                    O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | target.noFollowOpen());
    if (fd < 0)
        return fchmodat(target.at(), target.name(), wanted(now), target.noFollowAt()) == 0 ? 0 : -1;
    struct stat st;
    int result = fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) &&
                         fchmod(fd, wanted(st.st_mode)) == 0
                     ? 0
                     : -1;
    close(fd);
    return result;
}

int unix_settime(const char* path, int64_t utc) {
    HostPath target;
    // Below the confining folder the last name is taken exactly as given, and the call itself
    // tells a name that is not there: no look first. Elsewhere it is found as any name is.
    if (ResolvePath(path, CodePage::Oem, &target, Leaf::Skip) != 0 || target.leaf.empty())
        return -1;
    if (!target.confined() && !Existing(path, &target)) return -1;
    struct timespec times[2];
    FileTimes(static_cast<time_t>(utc), times);
    // The parent was reached without following a link, and the last name is not followed.
    return utimensat(target.at(), target.name(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -1;
}

int unix_sethandleattributes(int16_t handle, uint16_t attributes) {
    struct stat* st = HandleStat(handle);
    if (!st || !S_ISREG(st->st_mode)) return -1;
    SetAttributesOf(HandleFd(handle), *st, attributes, HandleIsUnnamed(handle));
    return 0;
}

int unix_sethandlemode(int16_t handle, uint16_t mode) {
    return ChangeHandleMode(handle, mode & 0777 & ~ProcessUmask());
}

int unix_sethandletime(int16_t handle, int64_t utc) {
    int fd = HandleFd(handle);
    struct timespec times[2];
    FileTimes(static_cast<time_t>(utc), times);
    return fd >= 0 && futimens(fd, times) == 0 ? 0 : -1;
}

int unix_symlink(const char* path, const char* linkTarget) {
    HostPath target;
    if (uint16_t error = ResolvePath(path, CodePage::Oem, &target)) return error;
    if (target.leaf.empty()) return DosErrAccessDenied;
    if (target.exists && S_ISDIR(target.st.st_mode)) return ErrnoToDos(EISDIR);
    // Where nothing stands, the link takes its own name at once, noted as standing until the
    // call ends: a signal as it is made removes it, as it does a file's that is not committed.
    if (!target.exists) {
        int slot;
        const bool made = MakeStandingName(target.at(), target.name(), &slot, [&] {
            return symlinkat(linkTarget, target.at(), target.name()) == 0;
        });
        ForgetStandingName(slot);
        if (made) {
            NoteCreated(target.parent, target.leaf, target.dirFd);
            return 0;
        }
        if (errno != EEXIST) return ErrnoToDos(errno);
    }
    // Else it is made under a temporary name beside its own that nothing bears (a file's,
    // short whatever the link's own is), then renamed over what stands there: the name is
    // never missing, and a link standing there is replaced, not followed. A folder that lets
    // no name go refuses the replacement before the temporary name is made.
    const std::string folder = target.confined()      ? ""
                               : target.parent == "/" ? "/"
                                                      : target.parent + "/";
    if (FolderKeepsNames(target.at(), folder, target.folder.get())) return ErrnoToDos(EPERM);
    for (int number = 1; number <= TemporaryNames; number++) {
        const std::string temporary = folder + TemporaryName(number);
        int slot;
        const bool made = MakeStandingName(target.at(), temporary, &slot, [&] {
            return symlinkat(linkTarget, target.at(), temporary.c_str()) == 0;
        });
        if (!made) {
            if (errno == EEXIST) continue;
            return ErrnoToDos(errno);
        }
        if (renameat(target.at(), temporary.c_str(), target.at(), target.name()) != 0) {
            const uint16_t error = ErrnoToDos(errno);
            const bool removed = unlinkat(target.at(), temporary.c_str(), 0) == 0;
            ForgetStandingName(slot);
            return removed ? error : uint16_t{DosErrTemporaryKept};
        }
        ForgetStandingName(slot);
        if (!target.exists) NoteCreated(target.parent, target.leaf, target.dirFd);
        return 0;
    }
    return DosErrAccessDenied;
}

int64_t unix_fromdostime(uint16_t date, uint16_t time) { return DosTimeToHost(date, time); }

int unix_tolocaltime(int64_t utc, UnixLocalTime* local) {
    const time_t t = static_cast<time_t>(utc);
    struct tm fields;
    if (t != utc || !localtime_r(&t, &fields)) return -1;
    *local = {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
              fields.tm_hour,        fields.tm_min,     fields.tm_sec};
    return 0;
}
