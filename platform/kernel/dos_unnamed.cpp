// Files written without a name and named once they are checked (dos_createunnamed,
// dos_commitfile). The host's unnamed files (O_TMPFILE) vanish with their last descriptor, so
// a failed, cancelled or killed run leaves nothing behind. Where the folder's file system
// makes none, or this process may not link one into a folder, the file is made under a
// temporary name beside its own instead and renamed over it at the end: the same outcome.
// A signal that ends the process (Ctrl-C, a script's kill or timeout, a closed terminal:
// ending_signals.h) first removes the temporary names standing at that moment, so only
// SIGKILL can leave one. Each such name is made and noted with those signals held, and the
// layer's other threads never take them: none can end the process between the two.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/dos.h"
#include "platform/kernel/file_faults.h"
#include "platform/kernel/host_fs.h"
#include "platform/kernel/unnamed_stock.h"

namespace {

// What a handle of dos_createunnamed stands for: its folder, and the temporary name the file
// has meanwhile where the host made it with one (empty: none).
struct Unnamed {
    bool open = false;
    std::shared_ptr<FolderFd> folder;  // holds dirFd when confined
    int dirFd = AT_FDCWD;
    std::string dir;  // not confined: the folder's host path and a "/", before each name
    std::string temp;
    int tempSlot = -1;  // where the signal handler finds temp (-1: not there)
};
std::vector<Unnamed> unnamed;

// The temporary names that stand right now, for the signal handler to remove. A slot is
// claimed (1), filled, then marked ready (2); the handler takes only ready ones.
struct StandingName {
    std::atomic<int> state{0};
    int dirFd = AT_FDCWD;
    char path[HostPathMax + 2];
};
StandingName standing[4];

void RemoveStandingNames(int signal) {
    for (StandingName& n : standing)
        if (n.state.load() == 2) unlinkat(n.dirFd, n.path, 0);
    // The default action once the handler returns: the process ends as the signal says.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    raise(signal);
}

// Takes over the ending signals that still have their default action (one the caller
// ignores stays ignored).
void WatchEndingSignals() {
    static std::atomic<bool> watching{false};
    if (watching.exchange(true)) return;
    struct sigaction action {};
    action.sa_handler = RemoveStandingNames;
    sigfillset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; signal++) {
        struct sigaction old {};
        if (sigismember(&EndingSignals(), signal) == 1 && sigaction(signal, nullptr, &old) == 0 &&
            old.sa_handler == SIG_DFL)
            sigaction(signal, &action, nullptr);
    }
}

// u's temporary name no longer stands (removed, or renamed to the file's own).
void ForgetTemporary(Unnamed& u) {
    ForgetStandingName(u.tempSlot);
    u.tempSlot = -1;
    u.temp.clear();
}

// Whether an unnamed file can be given a name here: learnt from the first one.
enum class Linking { Unknown, Works, Fails };
Linking linking = Linking::Unknown;

// Links the open file fd as name in the folder: by the descriptor itself, else through
// /proc for a kernel that allows that only to a privileged process. -1 with errno (EEXIST:
// something stands there).
int LinkOpenFile(int fd, int dirFd, const char* name) {
    if (linkat(fd, "", dirFd, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return -1;
    char proc[40];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, proc, dirFd, name, AT_SYMLINK_FOLLOW);
}

// Links fd under a temporary name that nothing bears, beside where it was made, as u.temp;
// -1 with errno set when no name could be had.
int LinkTemporary(int fd, Unnamed& u) {
    for (int number = 1; number <= TemporaryNames; number++) {
        u.temp = TemporaryName(number);
        const std::string path = u.dir + u.temp;
        if (MakeStandingName(u.dirFd, path, &u.tempSlot,
                             [&] { return LinkOpenFile(fd, u.dirFd, path.c_str()) == 0; }))
            return 0;
        if (errno != EEXIST) break;
    }
    u.temp.clear();
    return -1;
}

// A new file under a temporary name nothing bears, made in one call: the host's way without
// unnamed files.
int CreateTemporary(Unnamed& u) {
    for (int number = 1; number <= TemporaryNames; number++) {
        u.temp = TemporaryName(number);
        const std::string path = u.dir + u.temp;
        const int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        // Held from before the creation (slow on FAT through FUSE) until the name is noted.
        int fd = -1;
        MakeStandingName(u.dirFd, path, &u.tempSlot, [&] {
            fd = openat(u.dirFd, path.c_str(), flags, 0666);
            if (fd < 0 && ReleaseKeptDescriptors(errno))
                fd = openat(u.dirFd, path.c_str(), flags, 0666);
            return fd >= 0;
        });
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    u.temp.clear();
    errno = EEXIST;
    return -1;
}

// Short of descriptors, the layer lets go of those it keeps for later and tries once more.
int OpenUnnamed(const Unnamed& u) {
    const char* folder = u.dir.empty() ? "." : u.dir.c_str();
    int fd = openat(u.dirFd, folder, O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd < 0 && ReleaseKeptDescriptors(errno))
        fd = openat(u.dirFd, folder, O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
    return fd;
}

// Removes the temporary name u's file bears, if any; false when the folder keeps it (one that
// is append-only lets no name go).
bool RemoveTemporary(Unnamed& u) {
    // ENOENT: gone already (fusefat drops the name a rename it refuses was asked to move).
    const bool removed =
        u.temp.empty() || unlinkat(u.dirFd, (u.dir + u.temp).c_str(), 0) == 0 || errno == ENOENT;
    ForgetTemporary(u);
    return removed;
}

// Why u's temporary name could not become the file's own (error: the rename's errno). A name
// the file system does not allow is EINVAL, or ENOENT from exFAT through FUSE (its temporary
// name still standing: the folder is there); EEXIST is a host whose rename replaces nothing.
uint16_t RenameError(int error, const Unnamed& u) {
    struct stat st;
    if (error == ENOENT &&
        fstatat(u.dirFd, (u.dir + u.temp).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return DosErrInvalidName;
    return error == EEXIST ? uint16_t{DosErrFileExists} : ErrnoToDos(error);
}

Unnamed* UnnamedOf(int16_t handle) {
    return handle >= 0 && static_cast<size_t>(handle) < unnamed.size() && unnamed[handle].open
               ? &unnamed[handle]
               : nullptr;
}

}  // namespace

// Asked once of a folder held open.
bool FolderKeepsNames(int dirFd, const std::string& dir, FolderFd* folder) {
    if (folder && folder->appendOnly >= 0) return folder->appendOnly;
    struct statx st;
    const bool kept = statx(dirFd, dir.c_str(), AT_EMPTY_PATH, 0, &st) == 0 &&
                      (st.stx_attributes & st.stx_attributes_mask & STATX_ATTR_APPEND);
    if (folder) folder->appendOnly = kept;
    return kept;
}

// Puts a name where the handler finds it: its slot, or -1 when all slots are taken.
int NoteStandingName(int dirFd, const std::string& path) {
    NameMade();
    if (path.size() >= sizeof standing[0].path) return -1;
    WatchEndingSignals();
    for (int i = 0; i < static_cast<int>(std::size(standing)); i++) {
        int free = 0;
        if (!standing[i].state.compare_exchange_strong(free, 1)) continue;
        standing[i].dirFd = dirFd;
        memcpy(standing[i].path, path.c_str(), path.size() + 1);
        standing[i].state.store(2);
        return i;
    }
    return -1;
}

void ForgetStandingName(int slot) {
    if (slot >= 0) standing[slot].state.store(0);
}

std::string TemporaryName(int number) {
    char name[16];
    snprintf(name, sizeof name, "~SFX%04d.TMP", number);
    return name;
}

void RefuseUnnamedFiles(bool refuse) { linking = refuse ? Linking::Fails : Linking::Unknown; }

bool HandleIsUnnamed(int16_t handle) { return UnnamedOf(handle) != nullptr; }

void DiscardUnnamed(int16_t handle) {
    Unnamed* u = UnnamedOf(handle);
    if (!u) return;
    RemoveTemporary(*u);
    *u = Unnamed{};
}

int dos_createunnamed(const char* path, int16_t* handle) {
    if (uint16_t error = FileCallFault(FileCall::Create)) return error;
    HostPath target;
    if (uint16_t error = ResolvePath(path, CodePage::Oem, &target, Leaf::Skip)) return error;
    if (target.leaf.empty()) return DosErrAccessDenied;
    Unnamed u;
    u.open = true;
    if (target.confined()) {
        u.folder = target.folder;
        u.dirFd = target.dirFd;
    } else {
        u.dir = target.parent == "/" ? "/" : target.parent + "/";
    }
    int fd = -1;
    // Where unnamed files are known to work, one made ahead serves (not while faults are
    // played, which count every creation).
    if (linking == Linking::Works && target.confined() && !fileFaultsArmed)
        fd = TakeStockedFile(u.folder);
    if (fd < 0 && linking != Linking::Fails) {
        fd = OpenUnnamed(u);
        // A file system (or kernel) without them says so: the run's later files go straight
        // to a named one.
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
            linking = Linking::Fails;
        // The first one learns whether unnamed files can be named here without naming one (a
        // name made for the test might not go again, as in an append-only folder): a link onto
        // the folder itself is refused as standing (EEXIST) only once the file was found by
        // its descriptor, directly or through /proc.
        if (fd >= 0 && linking == Linking::Unknown) {
            const bool found =
                LinkOpenFile(fd, u.dirFd, (u.dir + ".").c_str()) != 0 && errno == EEXIST;
            linking = found ? Linking::Works : Linking::Fails;
            if (linking == Linking::Fails) {
                close(fd);
                fd = -1;
            }
        }
    }
    // A file system without unnamed files (or none that can be named) takes a named one.
    if (fd < 0) fd = CreateTemporary(u);
    if (fd < 0) {
        if (errno == ENOENT) {
            // The folder was removed since it was found: the next path looks for it again.
            if (target.confined()) ForgetConfinedFolders();
            return DosErrPathNotFound;
        }
        return ErrnoToDos(errno);
    }
    int16_t h = NewHandle(fd, false);
    if (h < 0) {
        RemoveTemporary(u);
        return DosErrTooManyFiles;
    }
    if (unnamed.size() <= static_cast<size_t>(h)) unnamed.resize(h + 1);
    unnamed[h] = std::move(u);
    *handle = h;
    return 0;
}

int dos_commitfile(int16_t handle, const char* path) {
    Unnamed* found = UnnamedOf(handle);
    if (!found) {
        CloseHandle(handle);
        return DosErrInvalidHandle;
    }
    Unnamed u = std::move(*found);
    *found = Unnamed{};
    int fd = HandleFd(handle);
    HostPath target;
    uint16_t error = ResolvePath(path, CodePage::Oem, &target, Leaf::Skip);
    if (!error && target.leaf.empty()) error = DosErrAccessDenied;
    const int dirFd = target.at();
    const char* name = error ? "" : target.name();
    // An unnamed file takes its own name at once where nothing stands there; else a temporary
    // name beside it, to be renamed over what stands there, so that the name never goes
    // missing (a folder there refuses the rename, a link there is replaced, not followed). A
    // folder that lets no name go refuses the replacement before the temporary name is made.
    bool own = false;
    int ownSlot = -1;
    if (!error && u.temp.empty()) {
        // Closed once named and before it replaces anything (below): a signal meanwhile
        // removes the name it took.
        own = MakeStandingName(dirFd, name, &ownSlot,
                               [&] { return LinkOpenFile(fd, dirFd, name) == 0; });
        if (!own && errno == EEXIST) {
            if (FolderKeepsNames(u.dirFd, u.dir, u.folder.get()))
                errno = EPERM;
            else
                LinkTemporary(fd, u);
        }
        if (!own && u.temp.empty()) error = ErrnoToDos(errno);
    }
    // A file system over the network or through FUSE may tell only at the close that the data
    // did not all reach the disk.
    const uint16_t closed = ReleaseHandle(handle);
    if (!error) error = closed;
    if (!error && !u.temp.empty() && renameat(u.dirFd, (u.dir + u.temp).c_str(), dirFd, name) != 0)
        error = RenameError(errno, u);
    if (!error) {
        ForgetStandingName(ownSlot);
        ForgetTemporary(u);
        NoteCreated(target.parent, target.leaf, target.dirFd);
        return 0;
    }
    if (own) unlinkat(dirFd, name, 0);  // taken where nothing stood: nothing is lost with it
    ForgetStandingName(ownSlot);
    // A temporary name the folder keeps is said, so that nobody is left to wonder at it.
    return RemoveTemporary(u) ? error : uint16_t{DosErrTemporaryKept};
}
