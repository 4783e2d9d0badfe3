// The classic MS-DOS file services on host files, and the handle table they share with the
// kernel's _l* calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/kernel/dos.h"
#include "platform/kernel/file_faults.h"
#include "platform/kernel/host_fs.h"

namespace {

// DOS keeps handles 0 to 4 for its standard devices; files start at 5.
constexpr int FirstHandle = 5;
constexpr int HandleLimit = 255;
std::vector<int> handles(HandleLimit, -1);

// Files opened for reading only are read in large blocks, the position kept here: an archive
// is read in many small pieces, each after a seek, which would otherwise each be a host call.
// Two blocks, as an archive is read in two places by turns (its directory and its entries).
// The blocks are dropped when this process writes to or truncates the same file.
constexpr size_t ReadBlock = 64 * 1024;
struct Block {
    std::unique_ptr<char[]> bytes;  // ReadBlock bytes, allocated (not cleared) at first use
    int64_t start = 0;              // the file position of bytes[0]
    size_t length = 0;              // bytes that hold the file
};
struct ReadAhead {
    Block blocks[2];
    int recent = 0;  // the block read from last
    int64_t position = 0;
    // The file's size and time as last asked. Reads and short seeks forward only move on,
    // past the blocks to the file itself; a block is met again only after a seek back or to
    // the other block, which asks again, dropping the blocks of a file cut short or changed by
    // another process meanwhile.
    off_t size;
    struct timespec mtime;
};
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId& o) const { return device == o.device && inode == o.inode; }
};
std::vector<std::unique_ptr<ReadAhead>> readAhead(HandleLimit);
std::vector<FileId> fileIds(HandleLimit);
std::vector<struct stat> stats(HandleLimit);
std::vector<bool> statKnown(HandleLimit);
// Where each other handle's host position stands, -1 when unknown: a seek to where the file
// already stands (each piece written after a seek to its place) needs no host call.
std::vector<int64_t> positions(HandleLimit, -1);
// The handles that read ahead, so that a write looks at these few, not at the whole table.
std::vector<int16_t> readingHandles;

FileId IdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// Drops the blocks read ahead from the file.
void Unread(const FileId& id) {
    for (int16_t h : readingHandles)
        if (fileIds[h] == id)
            for (Block& block : readAhead[h]->blocks) block.length = 0;
}

constexpr const char* AttributeName = "user.DOSATTRIB";
constexpr uint16_t KeptAttributes = DosHidden | DosSystem | DosArchive;

uint16_t DefaultKept(const struct stat& st) { return S_ISDIR(st.st_mode) ? 0 : DosArchive; }

// The kept attributes (hidden, system, archive) of the folders this run made, as it made
// them or set them since: a folder is looked at for each file written into it, and its
// attributes are then known without asking for the extended attribute.
std::map<std::pair<dev_t, ino_t>, uint16_t> knownFolders;

const uint16_t* KnownKept(const struct stat& st) {
    if (!S_ISDIR(st.st_mode) || knownFolders.empty()) return nullptr;
    auto it = knownFolders.find({st.st_dev, st.st_ino});
    return it == knownFolders.end() ? nullptr : &it->second;
}

// After a folder's attribute was set (set: whether the host took it).
void NoteKept(const struct stat& st, uint16_t attributes, bool set) {
    if (!S_ISDIR(st.st_mode)) return;
    if (set)
        knownFolders[{st.st_dev, st.st_ino}] = attributes & KeptAttributes;
    else
        knownFolders.erase({st.st_dev, st.st_ino});
}

}  // namespace

int16_t NewHandle(int fd, bool readOnly, const struct stat* st) {
    for (int h = FirstHandle; h < HandleLimit; h++) {
        if (handles[h] < 0) {
            struct stat own;
            if (!st) st = fstat(fd, &own) == 0 ? &own : nullptr;
            handles[h] = fd;
            positions[h] = 0;
            statKnown[h] = st != nullptr;
            if (st) stats[h] = *st;
            fileIds[h] = st ? IdOf(*st) : FileId{};
            // (A file whose identity is unknown is read as it comes.)
            readAhead[h].reset(readOnly && st ? new ReadAhead : nullptr);
            if (readAhead[h]) {
                readAhead[h]->size = st->st_size;
                readAhead[h]->mtime = st->st_mtim;
                readingHandles.push_back(static_cast<int16_t>(h));
            }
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

struct stat* HandleStat(int16_t handle) {
    if (HandleFd(handle) < 0) return nullptr;
    if (!statKnown[handle]) statKnown[handle] = fstat(handles[handle], &stats[handle]) == 0;
    return statKnown[handle] ? &stats[handle] : nullptr;
}

int ChangeHandleMode(int16_t handle, mode_t mode) {
    struct stat* st = HandleStat(handle);
    if (!st) return -1;
    if ((st->st_mode & 07777) == mode) return 0;
    if (fchmod(handles[handle], mode) != 0) return -1;
    st->st_mode = (st->st_mode & ~07777) | mode;
    return 0;
}

uint16_t ReleaseHandle(int16_t handle) {
    int fd = HandleFd(handle);
    if (fd < 0) return DosErrInvalidHandle;
    DiscardUnnamed(handle);
    handles[handle] = -1;
    if (readAhead[handle])
        readingHandles.erase(std::find(readingHandles.begin(), readingHandles.end(), handle));
    readAhead[handle].reset();
    if (close(fd) != 0) return ErrnoToDos(errno);
    return FileCallFault(FileCall::Close);
}

int CloseHandle(int16_t handle) { return ReleaseHandle(handle) == 0 ? 0 : -1; }

void NoteFileWritten(int16_t handle, int64_t written) {
    if (HandleFd(handle) < 0) return;
    Unread(fileIds[handle]);
    int64_t& at = positions[handle];
    at = written < 0 || at < 0 ? -1 : at + written;
}

void NoteFileTruncated(const struct stat& st) { Unread(IdOf(st)); }

namespace {

// Drops the blocks when the file's size or time changed since it was last asked (at the open
// or at a seek that asked); false when the file cannot be asked.
bool Recheck(int fd, ReadAhead* ahead) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    if (st.st_size != ahead->size || st.st_mtim.tv_sec != ahead->mtime.tv_sec ||
        st.st_mtim.tv_nsec != ahead->mtime.tv_nsec) {
        for (Block& block : ahead->blocks) block.length = 0;
        ahead->size = st.st_size;
        ahead->mtime = st.st_mtim;
    }
    return true;
}

}  // namespace

int64_t HandleRead(int16_t handle, void* buffer, size_t count) {
    int fd = HandleFd(handle);
    if (fd < 0) return -1;
    char* out = static_cast<char*>(buffer);
    size_t done = 0;
    ReadAhead* ahead = readAhead[handle].get();
    if (!ahead) {
        int64_t& at = positions[handle];
        while (done < count) {
            ssize_t n = read(fd, out + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                at = -1;
                return done ? static_cast<int64_t>(done) : -1;
            }
            if (n == 0) break;
            done += static_cast<size_t>(n);
        }
        if (at >= 0) at += static_cast<int64_t>(done);
        return static_cast<int64_t>(done);
    }
    while (done < count) {
        int64_t at = ahead->position;
        bool found = false;
        for (int b = 0; b < 2 && !found; b++) {
            Block& block = ahead->blocks[b];
            if (at < block.start || at >= block.start + static_cast<int64_t>(block.length))
                continue;
            size_t from = static_cast<size_t>(at - block.start);
            size_t take = std::min(count - done, block.length - from);
            memcpy(out + done, block.bytes.get() + from, take);
            done += take;
            ahead->position += static_cast<int64_t>(take);
            ahead->recent = b;
            found = true;
        }
        if (found) continue;
        // A large read goes straight to the caller; a small one refills the older block
        // (straight to the caller too where the memory for the block cannot be had).
        bool direct = count - done >= ReadBlock;
        Block& block = ahead->blocks[1 - ahead->recent];
        if (!direct && !block.bytes) {
            block.bytes.reset(new (std::nothrow) char[ReadBlock]);
            direct = !block.bytes;
        }
        ssize_t n = direct ? pread(fd, out + done, count - done, at)
                           : pread(fd, block.bytes.get(), ReadBlock, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done ? static_cast<int64_t>(done) : -1;
        if (n == 0) break;
        if (direct) {
            done += static_cast<size_t>(n);
            ahead->position += n;
        } else {
            block.start = at;
            block.length = static_cast<size_t>(n);
            ahead->recent = 1 - ahead->recent;
        }
    }
    return static_cast<int64_t>(done);
}

int64_t HandleSeek(int16_t handle, int64_t offset, int whence) {
    int fd = HandleFd(handle);
    if (fd < 0) return -1;
    ReadAhead* ahead = readAhead[handle].get();
    if (!ahead) {
        int64_t& at = positions[handle];
        if (whence == SEEK_SET && offset == at) return at;
        off_t position = lseek(fd, static_cast<off_t>(offset), whence);
        at = position < 0 ? -1 : static_cast<int64_t>(position);
        return at;
    }
    // A seek to where the handle stands, as before reading on, moves nothing; one forward
    // within the block being read skips bytes as a read would, and asks no more than a read.
    // Any other seek asks the file once, as the seek itself would: a change by another process
    // is seen from the next read on, as it would be without the blocks.
    if (whence == SEEK_SET && offset == ahead->position) return offset;
    const Block& current = ahead->blocks[ahead->recent];
    const int64_t currentEnd = current.start + static_cast<int64_t>(current.length);
    if (whence != SEEK_END && offset > 0 && ahead->position >= current.start &&
        ahead->position < currentEnd) {
        int64_t forward = whence == SEEK_CUR ? offset : offset - ahead->position;
        if (forward > 0 && forward < currentEnd - ahead->position) {
            ahead->position += forward;
            return ahead->position;
        }
    }
    if (!Recheck(fd, ahead)) return -1;
    int64_t base = whence == SEEK_CUR   ? ahead->position
                   : whence == SEEK_END ? static_cast<int64_t>(ahead->size)
                                        : 0;
    if (offset > 0 ? base > INT64_MAX - offset : base + offset < 0) return -1;
    ahead->position = base + offset;
    return ahead->position;
}

bool IsReadOnly(const struct stat& st) {
    return !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

namespace {

uint16_t AttributesFrom(const struct stat& st, const std::string& leaf, uint16_t kept) {
    uint16_t attributes = kept & KeptAttributes;
    if (S_ISDIR(st.st_mode)) attributes |= DosDirectory;
    if (IsReadOnly(st)) attributes |= DosReadOnly;
    if (leaf.size() > 1 && leaf[0] == '.' && leaf != "..") attributes |= DosHidden;
    return attributes;
}

// The kept attributes an extended attribute's value (n bytes, n < 0 none) gives.
uint16_t KeptFrom(const struct stat& st, const char* value, ssize_t n) {
    return n > 0 ? static_cast<uint16_t>(strtoul(value, nullptr, 0)) : DefaultKept(st);
}

// A removal of the attribute where there is none leaves what was wanted.
bool Removed(int result) { return result == 0 || errno == ENODATA; }

mode_t WantedMode(const struct stat& st, uint16_t attributes) {
    mode_t mode = st.st_mode & 07777;
    return (attributes & DosReadOnly) ? mode & ~0222 : mode | S_IWUSR;
}

// The value of the extended attribute that keeps hidden, system and archive; 0 when none is
// needed: a folder without them, or a file that is neither hidden nor system (it reads back
// as archive, the common case, so files mostly carry no attribute at all).
int KeptValue(const struct stat& st, uint16_t attributes, char* value, size_t size) {
    uint16_t kept = attributes & KeptAttributes;
    bool needed = S_ISDIR(st.st_mode) ? kept != 0 : (kept & (DosHidden | DosSystem)) != 0;
    return needed ? snprintf(value, size, "0x%x", kept) : 0;
}

}  // namespace

uint16_t HostAttributes(const std::string& host, const struct stat& st, const std::string& leaf) {
    if (const uint16_t* kept = KnownKept(st)) return AttributesFrom(st, leaf, *kept);
    char value[32];
    ssize_t n = getxattr(host.c_str(), AttributeName, value, sizeof value - 1);
    if (n > 0) value[n] = 0;
    return AttributesFrom(st, leaf, KeptFrom(st, value, n));
}

uint16_t HostAttributes(const HostPath& path) {
    if (!path.confined()) return HostAttributes(path.host, path.st, path.leaf);
    // Read without following a link; a link keeps no attribute of its own.
    if (const uint16_t* kept = KnownKept(path.st)) return AttributesFrom(path.st, path.leaf, *kept);
    char value[32];
    ssize_t n = S_ISLNK(path.st.st_mode)
                    ? -1
                    : lgetxattr(path.host.c_str(), AttributeName, value, sizeof value - 1);
    if (n > 0) value[n] = 0;
    return AttributesFrom(path.st, path.leaf, KeptFrom(path.st, value, n));
}

void SetAttributesOf(int fd, struct stat& st, uint16_t attributes, bool fresh) {
    // A read-only folder means nothing to DOS programs; on the host it would refuse new files.
    if (!S_ISDIR(st.st_mode)) {
        mode_t wanted = WantedMode(st, attributes);
        if (wanted != (st.st_mode & 07777) && fchmod(fd, wanted) == 0)
            st.st_mode = (st.st_mode & ~07777) | wanted;
    }
    // Hidden, system and archive live in an extended attribute where the host keeps one
    // (the form Wine and Samba use); elsewhere they are dropped.
    char value[16];
    if (int n = KeptValue(st, attributes, value, sizeof value))
        NoteKept(st, attributes, fsetxattr(fd, AttributeName, value, n, 0) == 0);
    else if (!fresh)
        NoteKept(st, attributes, Removed(fremovexattr(fd, AttributeName)));
}

void SetHostAttributes(const HostPath& path, uint16_t attributes) {
    const struct stat& st = path.st;
    if (path.confined()) {
        // Set through a descriptor of the file itself; a link (or a name turned into one
        // meanwhile) is left alone.
        if (S_ISLNK(st.st_mode)) return;
        // A folder's one attribute on the host is the extended one: nothing to do where it is
        // known to hold the wanted value (a folder this run made or set).
        const uint16_t* kept = KnownKept(st);
        if (kept && *kept == (attributes & KeptAttributes)) return;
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
        NoteKept(st, attributes, setxattr(host.c_str(), AttributeName, value, n, 0) == 0);
    else
        NoteKept(st, attributes, Removed(removexattr(host.c_str(), AttributeName)));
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
    if (mkdirat(target.at(), target.name(), 0777) != 0) {
        if (errno == ENOENT && target.confined()) ForgetConfinedFolders();
        return ErrnoToDos(errno);
    }
    NoteCreated(target.parent, target.leaf, target.dirFd);
    // A folder kept from an earlier path may have stood at this name (removed behind the
    // layer's back): the next path opens the new one.
    if (target.confined()) ForgetFoldersAt(target);
    struct stat st;
    if (fstatat(target.at(), target.name(), &st, target.noFollowAt()) == 0 && S_ISDIR(st.st_mode)) {
        NoteFolderMade(target.host, st);
        knownFolders[{st.st_dev, st.st_ino}] = DefaultKept(st);
    }
    return 0;
}

uint16_t DeleteHostFile(const HostPath& path) {
    if (!path.exists) return DosErrFileNotFound;
    if (S_ISDIR(path.st.st_mode)) return DosErrAccessDenied;
    if (unlinkat(path.at(), path.name(), 0) != 0) return ErrnoToDos(errno);
    NoteRemoved(path.parent, path.leaf, path.dirFd);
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
    return static_cast<int16_t>(HandleRead(handle, buffer, count > 0x7FFF ? 0x7FFF : count));
}

int32_t dos_readat(int16_t handle, int64_t offset, void* buffer, int32_t count) {
    int fd = HandleFd(handle);
    if (fd < 0 || offset < 0 || count < 0) return -1;
    char* out = static_cast<char*>(buffer);
    int32_t done = 0;
    while (done < count) {
        ssize_t n = pread(fd, out + done, static_cast<size_t>(count - done), offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

int64_t dos_seek(int16_t handle, int64_t offset, int origin) {
    int fd = HandleFd(handle);
    int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
    if (fd < 0 || whence < 0 || FileCallFault(FileCall::Seek)) return -1;
    return HandleSeek(handle, offset, whence);
}

void dos_close(int16_t handle) { CloseHandle(handle); }

int dos_mkdir(const char* path) { return MakeHostFolder(path) == 0 ? 0 : -1; }

int dos_unlink(const char* path) {
    HostPath target;
    if (ResolvePath(path, CodePage::Oem, &target)) return -1;
    // The classic delete refuses a read-only file.
    if (target.exists && IsReadOnly(target.st)) return -1;
    return DeleteHostFile(target) == 0 ? 0 : -1;
}

int dos_rename(const char* from, const char* to) {
    HostPath source, target;
    // A confined target is not looked at: the host's rename refuses to put a file over a
    // folder, as this call does.
    if (ResolvePath(from, CodePage::Oem, &source) ||
        ResolvePath(to, CodePage::Oem, &target, Leaf::Skip) || !source.exists ||
        S_ISDIR(source.st.st_mode) || target.leaf.empty())
        return -1;
    if (target.exists && S_ISDIR(target.st.st_mode)) return -1;
    // Through the folders' descriptors where confined: nothing swapped in along the way since
    // the names were resolved is followed, and a link standing at the target is replaced.
    if (renameat(source.at(), source.name(), target.at(), target.name()) != 0) return -1;
    NoteRemoved(source.parent, source.leaf, source.dirFd);
    NoteCreated(target.parent, target.leaf, target.dirFd);
    return 0;
}

int dos_setfileattr(const char* path, uint16_t attributes) {
    HostPath target;
    if (ResolvePath(path, CodePage::Oem, &target) || !target.exists) return -1;
    SetHostAttributes(target, attributes);
    return 0;
}

int dos_open_handle(const char* path, int16_t* handle) {
    if (uint16_t error = FileCallFault(FileCall::Open)) return error;
    HostPath target;
    if (uint16_t error = ResolvePath(path, CodePage::Oem, &target)) return error;
    if (!target.exists) return DosErrFileNotFound;
    if (S_ISDIR(target.st.st_mode)) return DosErrAccessDenied;
    // A disk holds files and folders only: a FIFO, socket or device standing at the name is
    // refused, and opened without blocking to find out (a FIFO's open waits for a writer,
    // and its reads, like a terminal's, for data that may never come).
    int fd = openat(target.at(), target.name(),
                    O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | target.noFollowOpen());
    if (fd < 0) return ErrnoToDos(errno);
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return DosErrAccessDenied;
    }
    int16_t h = NewHandle(fd, true);
    if (h < 0) return DosErrTooManyFiles;
    *handle = h;
    return 0;
}

int dos_setftime(int16_t handle, uint16_t date, uint16_t time) {
    int fd = HandleFd(handle);
    if (fd < 0) return -1;
    struct timespec times[2];
    FileTimes(DosTimeToHost(date, time), times);
    return futimens(fd, times) == 0 ? 0 : -1;
}

int dos_close_handle(int16_t handle) { return CloseHandle(handle); }

int dos_stat(const char* path, DosStat* status) {
    HostPath target;
    // The run-time's stat finds nothing by an empty name (it is not the current directory).
    if (!*path || ResolvePath(path, CodePage::Oem, &target) || !target.exists) return -1;
    status->attributes = HostAttributes(target);
    status->size = static_cast<int64_t>(target.st.st_size);
    return 0;
}
