// The layer's own plumbing between the DOS-shaped services and the host file system: DOS path
// resolution onto the drive folders, the handle table, attributes and MS-DOS times.
#pragma once
#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/codepage.h"
#include "platform/kernel/dos.h"  // the DOS error codes
#include "platform/kernel/ending_signals.h"
#include "platform/w16types.h"

// An open folder, closed when the last holder lets it go: the confinement keeps some folders
// of its last path, and a resolved path holds its own without a descriptor of its own.
struct FolderFd {
    int fd;
    int appendOnly = -1;  // for FolderKeepsNames: whether the folder lets no name go, -1 unasked
    explicit FolderFd(int fd) : fd(fd) {}
    FolderFd(const FolderFd&) = delete;
    FolderFd& operator=(const FolderFd&) = delete;
    ~FolderFd();
};

// A DOS path resolved onto the host. Every folder on the way exists (ignoring case); the last
// component may not. Below the confining folder (see unix.h) the path is held by the
// descriptor of its parent folder, reached without following a link, and every name on the
// way is the exact one, never one that differs in case; `st` then describes a link itself.
struct HostPath {
    int drive;           // 0 = A:
    std::string root;    // host folder of the drive ("/" or "/a/b")
    std::string host;    // the host path
    std::string parent;  // host folder holding the last component (the root for a root)
    std::string leaf;    // host name of the last component; empty for a drive's root
    bool exists;
    struct stat st;  // valid when exists
    int dirFd = -1;  // confined: the parent folder (held by `folder`); -1 otherwise
    std::shared_ptr<FolderFd> folder;

    HostPath() = default;
    HostPath(const HostPath&) = delete;
    HostPath& operator=(const HostPath&) = delete;
    bool confined() const { return dirFd >= 0; }
    // What the *at calls take: the parent's descriptor and the leaf when confined, else the
    // current directory and the whole host path.
    int at() const;
    const char* name() const { return confined() ? leaf.c_str() : host.c_str(); }
    // O_NOFOLLOW and AT_SYMLINK_NOFOLLOW when confined, else 0.
    int noFollowOpen() const;
    int noFollowAt() const;
};

// Resolves a DOS path in the given code page; 0 or a DOS error code. With Leaf::Skip a
// confined path's last name is not looked at (exists is false, st unset): for a caller whose
// own call on the name tells what stands there (an exclusive create, a rename).
enum class Leaf { Look, Skip };
uint16_t ResolvePath(const char* path, CodePage page, HostPath* out, Leaf leaf = Leaf::Look);
// Confines the file services to a folder (found as any path is, its own links followed):
// below it, paths are resolved as HostPath says. One folder at a time; 0 or a DOS error.
uint16_t ConfineTo(const char* folder, CodePage page);
void EndConfinement();
// Forgets the confined folders kept from the last path, so the next path looks them up again:
// after a creation in one of them failed as if it were gone.
void ForgetConfinedFolders();
// After a host call failed for want of descriptors (errno EMFILE or ENFILE): lets go of the
// confined folders kept for the paths that follow and of the files made ahead, and tells that
// the call is worth one more try. False, and nothing let go, for any other error.
bool ReleaseKeptDescriptors(int error);
// After a folder was made at the path: the folders the last path kept below that name stood
// where nothing stood a moment ago (they were removed behind the layer's back) and are
// forgotten; the path's own folders, and others kept, serve on.
void ForgetFoldersAt(const HostPath& made);
// The DOS path (OEM) of a resolved path, from its drive; false when some name has no OEM form.
bool DosPathOf(const HostPath& path, std::string* dos);
// The names of a host path below its start, "." left out and ".." taking back the name before
// it (never above the start).
std::vector<std::string> SplitHost(const std::string& rel);
// The DOS path (OEM) of an absolute host path, on the drive whose folder holds it; false when
// no drive holds it or some name has no OEM form (the result is still filled as far as it can).
bool HostToDosPath(const std::string& host, std::string* dos);
// Keeps the cached folder listings true after the layer's own changes (dirFd: the parent's
// descriptor when the caller holds one).
void NoteCreated(const std::string& parent, const std::string& leaf, int dirFd = -1);
void NoteFolderMade(const std::string& host, const struct stat& st);  // just made, empty
void NoteRemoved(const std::string& parent, const std::string& leaf, int dirFd = -1);

uint16_t ErrnoToDos(int err);

// DOS attributes of a host file: read-only from the owner's write permission, the folder bit,
// hidden, system and archive from the user.DOSATTRIB extended attribute when the host keeps
// one (names starting with "." count as hidden; a file without it counts as archive).
uint16_t HostAttributes(const std::string& host, const struct stat& st, const std::string& leaf);
uint16_t HostAttributes(const HostPath& path);  // a confined link has no attribute of its own
// Sets the attributes on the file itself: a confined path is opened without following a link
// (and a link is left as it is).
void SetHostAttributes(const HostPath& path, uint16_t attributes);
// The same on an open file; st describes it and follows a change of its mode. fresh: a file
// this run just made, which has no extended attribute to remove.
void SetAttributesOf(int fd, struct stat& st, uint16_t attributes, bool fresh = false);
// DOS semantics that root's permissions would otherwise bypass: a read-only file is not
// opened for writing or deleted.
bool IsReadOnly(const struct stat& st);

// Handles shared by the DOS services and the kernel's _l* calls.
// A handle of a file opened for reading only is read ahead in large blocks and keeps its own
// position: it is read and moved only through HandleRead and HandleSeek.
// st, when given, describes fd. -1 (and fd closed) when the table is full.
int16_t NewHandle(int fd, bool readOnly, const struct stat* st = nullptr);
int HandleFd(int16_t handle);  // -1 when not open
// The handle's file as it was opened, its mode kept up to date by the layer's own changes
// (ChangeHandleMode); nullptr when not open or not known.
struct stat* HandleStat(int16_t handle);
int ChangeHandleMode(int16_t handle, mode_t mode);  // fchmod, unless it has that mode; 0 or -1
// 0 or -1; an unnamed file (dos_createunnamed) not committed is discarded.
int CloseHandle(int16_t handle);
// The same, 0 or the DOS error: a file system over the network or through FUSE may tell only
// here that the data written did not all reach the disk. The handle is released either way.
uint16_t ReleaseHandle(int16_t handle);
// Reads up to count bytes (fewer only at the end of the file); -1 when nothing could be read.
int64_t HandleRead(int16_t handle, void* buffer, size_t count);
// The new position, or -1 (the position unchanged).
int64_t HandleSeek(int16_t handle, int64_t offset, int whence);
// Whether the handle is an unnamed file of dos_createunnamed, not yet committed: a file
// made new by this run, so without attributes of its own.
bool HandleIsUnnamed(int16_t handle);
void DiscardUnnamed(int16_t handle);  // for CloseHandle: the file goes, whatever name it has
// Whether a folder lets no name in it go (append-only, as chattr +a makes it): a file or link
// that replaces another there by way of a temporary name would leave that name behind. The
// folder is dir ("" for dirFd itself, else a host path ending in "/"); folder, when it is
// held open, keeps the answer.
bool FolderKeepsNames(int dirFd, const std::string& dir, FolderFd* folder);
// The names a file or a link bears beside its own until it takes that, number 1 to
// TemporaryNames: 8.3, so they read the same for every DOS service and fit any folder.
constexpr int TemporaryNames = 9999;
std::string TemporaryName(int number);
// A name that stands only for a while (a temporary name, a file's own until its commit ends),
// noted for a signal that ends the process to remove first: its slot, -1 when none is free.
// path is relative to dirFd. (Tells the test seam the name was made: file_faults.h.)
int NoteStandingName(int dirFd, const std::string& path);
void ForgetStandingName(int slot);  // the name no longer stands, or is the program's own
// Makes such a name by make(), which says whether it did (errno set when not), and notes it,
// with the ending signals held from before the making until it is noted: none can end the
// process between the two and leave the name. *slot is the name's, -1 when it was not made
// (or no slot was free); errno is make()'s.
template <typename Make>
bool MakeStandingName(int dirFd, const std::string& path, int* slot, Make make) {
    const sigset_t before = HoldEndingSignals();
    const bool made = make();
    *slot = made ? NoteStandingName(dirFd, path) : -1;
    RestoreSignals(before);
    return made;
}
// Called after this process wrote to a handle (written bytes, -1 after a failure) or before
// it truncates a file: the blocks read ahead from that file are read again.
void NoteFileWritten(int16_t handle, int64_t written);
void NoteFileTruncated(const struct stat& st);

// MS-DOS date and time (local time) and host time.
void HostToDosTime(time_t t, uint16_t* date, uint16_t* time);
time_t DosTimeToHost(uint16_t date, uint16_t time);
// The times a file is given: its access time as its modification time (a file system such as
// exFAT through FUSE keeps neither when the access time is left as it is).
inline void FileTimes(time_t utc, struct timespec times[2]) {
    times[0].tv_sec = times[1].tv_sec = utc;
    times[0].tv_nsec = times[1].tv_nsec = 0;
}

// Folder creation and file deletion shared by the classic and the long-name services.
uint16_t MakeHostFolder(const char* path);
uint16_t DeleteHostFile(const HostPath& path);
