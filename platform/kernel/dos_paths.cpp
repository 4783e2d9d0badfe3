// DOS paths on the host: drives mapped to host folders, a current directory per drive, and
// case-insensitive resolution of names. The common case, a path whose case matches the host
// exactly, costs one stat. Otherwise folders are looked up in cached listings, validated by
// the folder's modification time and kept true by the layer's own changes, so creating many
// new files in one folder reads its listing once instead of once per file. (A name another
// process adds in the same tick of the file system's clock as one of ours goes unseen until
// the folder changes again; its exact spelling is always found.)
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/kernel/dos.h"
#include "platform/kernel/host_fs.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/unnamed_stock.h"

namespace {

struct Drive {
    bool mapped;
    std::string root;              // host folder, no trailing "/" unless it is "/"
    std::vector<std::string> cwd;  // current directory: host names below the root
    // The host's current folder had no name to take (removed, or a path longer than the host
    // names): a relative path leads nowhere, rather than to the drive's root.
    bool cwdLost = false;
};

struct Listing {
    struct timespec mtime;
    ino_t inode;
    // Every host name in the folder, and folded name -> the names that fold to it in listing
    // order (the set's own strings, which stay in place as it grows): noting a name costs the
    // same however many of its case variants the folder holds.
    std::unordered_set<std::string> names;
    std::unordered_map<std::string, std::vector<const std::string*>> byFolded;

    Listing() = default;
    Listing(const Listing&) = delete;  // byFolded points into names
    Listing& operator=(const Listing&) = delete;
};

void AddName(Listing& listing, const std::string& host) {
    auto [it, added] = listing.names.insert(host);
    if (added) listing.byFolded[FoldName(host)].push_back(&*it);
}

void DropName(Listing& listing, const std::string& host) {
    auto it = listing.names.find(host);
    if (it == listing.names.end()) return;
    auto entry = listing.byFolded.find(FoldName(host));
    std::vector<const std::string*>& variants = entry->second;
    variants.erase(std::find(variants.begin(), variants.end(), &*it));
    if (variants.empty()) listing.byFolded.erase(entry);
    listing.names.erase(it);
}

void Clear(Listing& listing) {
    listing.byFolded.clear();
    listing.names.clear();
}

// A folder below the confining one, as the last path resolved there reached it.
struct Level {
    std::string name;
    std::shared_ptr<FolderFd> folder;  // null where it is not held open
};

// The chain holds its first levels open, and of the deeper ones only the folder of the last
// path's leaf: a tree of any depth costs at most HeldLevels + 1 descriptors, and the folders
// between are opened again, one from the other, when a path needs them.
constexpr size_t HeldLevels = 8;

// The folder the entries of an extraction go below: paths inside it are resolved name by
// name from its descriptor, never through a link.
struct Confinement {
    int fd = -1;                       // the folder, opened once (its own links followed)
    std::shared_ptr<FolderFd> folder;  // which holds fd
    int drive;                         // and how DOS paths name it:
    std::vector<std::string> folded;   // its folded host names below the drive's root
    std::string host;                  // its host path
    std::vector<Level> chain;          // the folders of the last paths resolved below it
};

constexpr int FolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Layer {
    bool loaded;
    Drive drives[26];
    int current;  // 0 = A:
    std::unordered_map<std::string, Listing> listings;
    long listingReads;
    Confinement confinement;
};

Layer layer;
constexpr size_t MaxListings = 256;

std::string Join(const std::string& root, const std::string& rel) {
    if (rel.empty()) return root;
    return root == "/" ? "/" + rel : root + "/" + rel;
}

std::string JoinAll(const std::string& root, const std::vector<std::string>& names, size_t n) {
    size_t length = root.size();
    for (size_t i = 0; i < n; i++) length += 1 + names[i].size();
    std::string path;
    path.reserve(length);
    path = root;
    for (size_t i = 0; i < n; i++) {
        if (path != "/") path += '/';
        path += names[i];
    }
    return path;
}

std::string CleanRoot(const char* folder) {
    char real[PATH_MAX];
    std::string root = realpath(folder, real) ? real : folder;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// The drive whose folder holds the absolute host path (the deepest one), and the names below.
int DriveOfHost(const std::string& host, std::vector<std::string>* names) {
    int best = -1;
    size_t bestLength = 0;
    for (int d = 0; d < 26; d++) {
        const Drive& drive = layer.drives[d];
        if (!drive.mapped) continue;
        const std::string& root = drive.root;
        bool holds = root == "/" ? host[0] == '/'
                                 : host.compare(0, root.size(), root) == 0 &&
                                       (host.size() == root.size() || host[root.size()] == '/');
        size_t length = root == "/" ? 0 : root.size();
        if (holds && (best < 0 || length > bestLength)) {
            best = d;
            bestLength = length;
        }
    }
    if (best >= 0) *names = SplitHost(host.substr(bestLength));
    return best;
}

void Load() {
    layer.loaded = true;
    layer.listings.clear();
    for (int d = 0; d < 26; d++) {
        Drive& drive = layer.drives[d];
        char name[] = "W16_DRIVE_A";
        name[10] = static_cast<char>('A' + d);
        const char* folder = getenv(name);
        drive.mapped = folder && *folder;
        drive.root = drive.mapped ? CleanRoot(folder) : "";
        drive.cwd.clear();
    }
    // C: is the host root by default; when it is mapped elsewhere, Z: shows the host root so
    // every host path still has a DOS form.
    if (!layer.drives[2].mapped) layer.drives[2] = {true, "/", {}};
    if (layer.drives[2].root != "/" && !layer.drives[25].mapped) layer.drives[25] = {true, "/", {}};
    layer.current = 2;
    char cwd[PATH_MAX];
    std::vector<std::string> names;
    if (getcwd(cwd, sizeof cwd)) {
        int d = DriveOfHost(cwd, &names);
        if (d >= 0) {
            layer.current = d;
            layer.drives[d].cwd = names;
        }
    } else {
        layer.drives[layer.current].cwdLost = true;
    }
}

Layer& L() {
    if (!layer.loaded) Load();
    return layer;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The host names in folder dir that equal name ignoring case, in listing order.
const std::vector<const std::string*>*
FoldedNames(const std::string& dir, const struct stat& dirStat, const std::string& name) {
    auto it = layer.listings.find(dir);
    if (it == layer.listings.end() || !SameTime(it->second.mtime, dirStat.st_mtim) ||
        it->second.inode != dirStat.st_ino) {
        if (layer.listings.size() >= MaxListings) layer.listings.clear();
        Listing& listing = layer.listings[dir];
        listing.mtime = dirStat.st_mtim;
        listing.inode = dirStat.st_ino;
        Clear(listing);
        layer.listingReads++;
        if (DIR* folder = opendir(dir.c_str())) {
            while (struct dirent* entry = readdir(folder)) {
                std::string host = entry->d_name;
                if (host == "." || host == "..") continue;
                AddName(listing, host);
            }
            closedir(folder);
        }
        it = layer.listings.find(dir);
    }
    auto found = it->second.byFolded.find(FoldName(name));
    return found == it->second.byFolded.end() ? nullptr : &found->second;
}

// The host name in folder dir that equals name ignoring case; empty when there is none.
std::string FindFolded(const std::string& dir, const struct stat& dirStat,
                       const std::string& name) {
    const std::vector<const std::string*>* names = FoldedNames(dir, dirStat, name);
    return names ? *names->front() : std::string();
}

// The folder's time after the layer's own change, asked through its descriptor when there is one.
void Restamp(Listing& listing, const std::string& dir, int dirFd) {
    struct stat st;
    if ((dirFd >= 0 ? fstat(dirFd, &st) : stat(dir.c_str(), &st)) == 0) listing.mtime = st.st_mtim;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Keeps the process's own directory in step with the current drive's, for host code that
// opens relative names. Best effort: the layer itself never relies on it.
void FollowHostDirectory(const std::string& host) {
    int result = chdir(host.c_str());
    (void)result;
}

}  // namespace

std::vector<std::string> SplitHost(const std::string& rel) {
    std::vector<std::string> names;
    size_t i = 0;
    while (i < rel.size()) {
        size_t j = rel.find('/', i);
        if (j == std::string::npos) j = rel.size();
        std::string name = rel.substr(i, j - i);
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        i = j + 1;
    }
    return names;
}

void W16ReloadSettings() {
    layer.loaded = false;
    Load();
}

long W16ListingReads() { return layer.listingReads; }

void NoteCreated(const std::string& parent, const std::string& leaf, int dirFd) {
    auto it = L().listings.find(parent);
    if (it == layer.listings.end()) return;
    AddName(it->second, leaf);
    Restamp(it->second, parent, dirFd);
}

void NoteFolderMade(const std::string& host, const struct stat& st) {
    // The folder is empty as made: its first lookup need not read it.
    if (L().listings.size() >= MaxListings) layer.listings.clear();
    Listing& listing = layer.listings[host];
    listing.mtime = st.st_mtim;
    listing.inode = st.st_ino;
    Clear(listing);
}

void NoteRemoved(const std::string& parent, const std::string& leaf, int dirFd) {
    auto it = L().listings.find(parent);
    if (it == layer.listings.end()) return;
    DropName(it->second, leaf);
    Restamp(it->second, parent, dirFd);
}

uint16_t ErrnoToDos(int err) {
    switch (err) {
    case ENOENT: return DosErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return DosErrPathNotFound;
    case EMFILE:
    case ENFILE: return DosErrTooManyFiles;
    case EBADF: return DosErrInvalidHandle;
    case EACCES:
    case EPERM:
    case EEXIST: return DosErrAccessDenied;
    case EROFS: return DosErrWriteProtect;
    case ENOSPC:
    case EDQUOT: return DosErrDiskFull;
    case EFBIG: return DosErrFileTooLarge;  // a write past the file-size limit (ulimit -f)
    case EINVAL: return DosErrInvalidName;  // a name FAT or exFAT does not allow ("a:b", "q?")
    default: return DosErrGeneralFailure;
    }
}

FolderFd::~FolderFd() { close(fd); }
int HostPath::at() const { return confined() ? dirFd : AT_FDCWD; }
int HostPath::noFollowOpen() const { return confined() ? O_NOFOLLOW : 0; }
int HostPath::noFollowAt() const { return confined() ? AT_SYMLINK_NOFOLLOW : 0; }

void EndConfinement() {
    StopStock();
    L().confinement = Confinement{};
}

void ForgetConfinedFolders() { L().confinement.chain.clear(); }

bool ReleaseKeptDescriptors(int error) {
    if (error != EMFILE && error != ENFILE) return false;
    ForgetConfinedFolders();
    StopStock();
    return true;
}

void ForgetFoldersAt(const HostPath& made) {
    std::vector<Level>& chain = L().confinement.chain;
    // The path's folders are the chain's first levels, up to the one that holds its leaf.
    size_t depth = 0;
    if (made.folder != layer.confinement.folder) {
        while (depth < chain.size() && chain[depth].folder != made.folder) depth++;
        if (depth == chain.size()) {
            chain.clear();
            return;
        }
        depth++;
    }
    if (depth < chain.size() && chain[depth].name == made.leaf) chain.resize(depth);
}

uint16_t ConfineTo(const char* folder, CodePage page) {
    EndConfinement();
    HostPath target;
    if (uint16_t error = ResolvePath(folder, page, &target)) return error;
    if (!target.exists || !S_ISDIR(target.st.st_mode)) return DosErrPathNotFound;
    Confinement& c = layer.confinement;
    c.fd = open(target.host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (c.fd < 0) return ErrnoToDos(errno);
    c.folder = std::make_shared<FolderFd>(c.fd);
    c.drive = target.drive;
    c.host = target.host;
    for (const std::string& name :
         SplitHost(target.root == "/" ? target.host : target.host.substr(target.root.size())))
        c.folded.push_back(FoldName(name));
    return 0;
}

namespace {

// The folder name in the one open as dirFd, opened without following a link.
uint16_t OpenFolder(int dirFd, const std::string& name, std::shared_ptr<FolderFd>* folder) {
    int fd = openat(dirFd, name.c_str(), FolderFlags);
    // A link, a file or nothing where a folder goes: the path leads nowhere.
    if (fd < 0) return errno == ENOENT ? uint16_t{DosErrPathNotFound} : ErrnoToDos(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        close(fd);
        return DosErrPathNotFound;
    }
    *folder = std::make_shared<FolderFd>(fd);
    return 0;
}

// The rest of a path below the confining folder, names[0] to the last: each folder opened
// from the one before without following a link, the last name taken exactly as given. The
// chain holds the first `held` levels it walks open, and the path's own folder.
uint16_t WalkConfined(const std::vector<std::string>& names, HostPath* out, Leaf leaf,
                      size_t held) {
    Confinement& c = layer.confinement;
    std::vector<Level>& chain = c.chain;
    const size_t folders = names.size() - 1;
    // The folders of the last path serve again, without a host call, as far as its names
    // match exactly: entries mostly follow one another in the same folder. Every call goes
    // through the descriptors held, so a folder renamed or replaced by a link since is never
    // followed by name, and one opened again is opened without following a link; a folder
    // removed since makes the creation in it fail, which forgets the chain
    // (ForgetConfinedFolders), so a retry looks again.
    size_t shared = 0;
    while (shared < folders && shared < chain.size() && chain[shared].name == names[shared])
        shared++;
    // The chain keeps what the path shares, and the deeper folders only when the path names
    // one of them (a folder on the way to the last path, looked at or made for it).
    if (shared < folders)
        chain.resize(shared);
    else if (chain.size() > folders && chain[folders].name != names.back())
        chain.resize(folders);
    // From the deepest folder held on the way, the rest opened one from the other: each
    // closes once the next is open, unless the chain holds it.
    size_t from = shared;
    while (from > 0 && !chain[from - 1].folder) from--;
    std::shared_ptr<FolderFd> folder = from ? chain[from - 1].folder : c.folder;
    for (size_t i = from; i < folders; i++) {
        // Exact names at every depth: a folder that differs in case is another folder, as
        // the host keeps it.
        std::shared_ptr<FolderFd> next;
        if (uint16_t error = OpenFolder(folder->fd, names[i], &next)) return error;
        folder = std::move(next);
        if (i == chain.size()) chain.push_back({names[i], nullptr});
        if (i < held) chain[i].folder = folder;
    }
    // Below the first levels the chain holds the path's own folder and no other.
    if (folders > held) {
        for (size_t i = held; i < chain.size(); i++) chain[i].folder.reset();
        chain[folders - 1].folder = folder;
    }
    // The path holds its folder with the chain, so a later path that cuts the chain short
    // does not close it under it.
    out->folder = std::move(folder);
    out->dirFd = out->folder->fd;
    out->leaf = names.back();
    out->parent = JoinAll(c.host, names, folders);
    out->host = Join(out->parent, out->leaf);
    out->exists = leaf == Leaf::Look &&
                  fstatat(out->dirFd, out->leaf.c_str(), &out->st, AT_SYMLINK_NOFOLLOW) == 0;
    return 0;
}

// A walk that found no descriptor left lets go of those kept for later paths and tries once
// more holding none on the way, so that a deep path, and every entry after it, does not fail
// for what the layer held.
uint16_t ResolveConfined(const std::vector<std::string>& names, HostPath* out, Leaf leaf) {
    uint16_t error = WalkConfined(names, out, leaf, HeldLevels);
    const int cause = errno;
    if (error == DosErrTooManyFiles && ReleaseKeptDescriptors(cause))
        error = WalkConfined(names, out, leaf, 0);
    return error;
}

}  // namespace

uint16_t ResolvePath(const char* path, CodePage page, HostPath* out, Leaf leaf) {
    Layer& l = L();
    const char* p = path;
    int d = l.current;
    if (isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        d = toupper(static_cast<unsigned char>(p[0])) - 'A';
        p += 2;
    }
    const Drive& drive = l.drives[d];
    if (!drive.mapped) return DosErrPathNotFound;
    // A network name ("\\server\share") has no drive of ours.
    if (IsSeparator(p[0]) && IsSeparator(p[1])) return DosErrPathNotFound;

    // The host path is joined as the names come, each one's place kept: the common case,
    // every name spelled as on the host, builds one string and makes one call.
    std::string exact;
    exact.reserve(drive.root.size() + 2 * strlen(p) + 2);
    exact = drive.root;
    std::vector<size_t> ends;  // ends[i]: where the joined path stood before name i
    ends.reserve(32);
    auto separate = [&exact] {
        if (exact.size() != 1 || exact[0] != '/') exact += '/';
    };
    if (!IsSeparator(*p)) {
        if (drive.cwdLost) return DosErrPathNotFound;
        for (const std::string& name : drive.cwd) {
            ends.push_back(exact.size());
            separate();
            exact += name;
        }
    }
    while (*p) {
        while (IsSeparator(*p)) p++;
        const char* start = p;
        while (*p && !IsSeparator(*p)) p++;
        if (p == start) break;
        size_t before = exact.size();
        separate();
        size_t at = exact.size();
        AppendNameToHost(exact, start, static_cast<size_t>(p - start), page);
        if (exact.size() - at == 2 && exact[at] == '.' && exact[at + 1] == '.') {
            exact.resize(before);
            if (!ends.empty()) {
                exact.resize(ends.back());
                ends.pop_back();
            }
            continue;
        }
        // "." is the folder itself. Any other name is kept as it is spelt, trailing dots and
        // spaces included: on this host "notes." and "notes" are two files.
        if (exact.size() - at == 1 && exact[at] == '.') {
            exact.resize(before);
            continue;
        }
        ends.push_back(before);
    }
    const size_t n = ends.size();
    // Name i of the joined path, and the path of its first i names.
    auto name = [&](size_t i) {
        size_t from = ends[i] + (exact[ends[i]] == '/' ? 1 : 0);
        size_t to = i + 1 < n ? ends[i + 1] : exact.size();
        return exact.substr(from, to - from);
    };
    auto prefix = [&](size_t i) { return i == 0 ? drive.root : exact.substr(0, ends[i]); };

    out->drive = d;
    out->root = drive.root;
    out->exists = false;
    out->folder.reset();
    out->dirFd = -1;
    // Below the confining folder: by descriptors from it.
    const Confinement& c = l.confinement;
    if (c.fd >= 0 && d == c.drive && n > c.folded.size()) {
        bool below = true;
        for (size_t i = 0; below && i < c.folded.size(); i++)
            below = FoldName(name(i)) == c.folded[i];
        if (below) {
            std::vector<std::string> rest;
            for (size_t i = c.folded.size(); i < n; i++) rest.push_back(name(i));
            return ResolveConfined(rest, out, leaf);
        }
    }
    if (n == 0) {
        out->host = out->parent = drive.root;
        out->leaf.clear();
        if (stat(drive.root.c_str(), &out->st) != 0) return DosErrPathNotFound;
        out->exists = true;
        return 0;
    }

    // The exact case first: one call when the host names match.
    if (stat(exact.c_str(), &out->st) == 0) {
        out->parent = prefix(n - 1);
        out->leaf = name(n - 1);
        out->host = std::move(exact);
        out->exists = true;
        return 0;
    }
    if (errno != ENOENT && errno != ENOTDIR) return ErrnoToDos(errno);

    // The folder of the last name: exact, or found name by name ignoring case.
    std::string dir = prefix(n - 1);
    struct stat dirStat;
    bool exactFolder = stat(dir.c_str(), &dirStat) == 0 && S_ISDIR(dirStat.st_mode);
    if (!exactFolder) {
        dir = drive.root;
        if (stat(dir.c_str(), &dirStat) != 0) return DosErrPathNotFound;
        for (size_t i = 0; i + 1 < n; i++) {
            std::string wanted = name(i);
            std::string child = Join(dir, wanted);
            struct stat childStat;
            if (stat(child.c_str(), &childStat) != 0 || !S_ISDIR(childStat.st_mode)) {
                std::string host = FindFolded(dir, dirStat, wanted);
                if (host.empty()) return DosErrPathNotFound;
                child = Join(dir, host);
                if (stat(child.c_str(), &childStat) != 0 || !S_ISDIR(childStat.st_mode))
                    return DosErrPathNotFound;
            }
            dir = child;
            dirStat = childStat;
        }
    }
    // The last name: exact within the folder found, else ignoring case, else new.
    out->leaf = name(n - 1);
    out->host = Join(dir, out->leaf);
    // (In the exact folder the exact name was tried first already.)
    out->exists = !exactFolder && stat(out->host.c_str(), &out->st) == 0;
    if (!out->exists) {
        std::string leaf = FindFolded(dir, dirStat, out->leaf);
        if (!leaf.empty()) {
            out->leaf = leaf;
            out->host = Join(dir, leaf);
            out->exists = stat(out->host.c_str(), &out->st) == 0;
        }
    }
    out->parent = std::move(dir);
    return 0;
}

bool DosPathOf(const HostPath& path, std::string* dos) {
    std::string rel = path.root == "/" ? path.host : path.host.substr(path.root.size());
    std::vector<std::string> names = SplitHost(rel);
    *dos = std::string(1, static_cast<char>('A' + path.drive)) + ":\\";
    bool whole = true;
    for (size_t i = 0; i < names.size(); i++) {
        std::string name;
        whole &= HostToName(names[i], CodePage::Oem, &name);
        if (i) *dos += '\\';
        *dos += name;
    }
    return whole;
}

bool HostToDosPath(const std::string& host, std::string* dos) {
    L();
    std::vector<std::string> names;
    int d = host.empty() || host[0] != '/' ? -1 : DriveOfHost(host, &names);
    if (d < 0) {
        dos->clear();
        return false;
    }
    HostPath path;
    path.drive = d;
    path.root = layer.drives[d].root;
    path.host = JoinAll(path.root, names, names.size());
    return DosPathOf(path, dos);
}

int dos_chdir(const char* path) {
    HostPath target;
    if (ResolvePath(path, CodePage::Oem, &target) || !target.exists || !S_ISDIR(target.st.st_mode))
        return -1;
    Drive& drive = layer.drives[target.drive];
    drive.cwd =
        SplitHost(target.root == "/" ? target.host : target.host.substr(target.root.size()));
    drive.cwdLost = false;
    if (target.drive == layer.current) FollowHostDirectory(target.host);
    return 0;
}

int dos_getdrive() { return L().current + 1; }

void dos_setdrive(int drive) {
    Layer& l = L();
    if (drive < 1 || drive > 26 || !l.drives[drive - 1].mapped) return;
    l.current = drive - 1;
    const Drive& d = l.drives[l.current];
    FollowHostDirectory(JoinAll(d.root, d.cwd, d.cwd.size()));
}

char* dos_getdcwd(int drive, char* buffer, int size) {
    Layer& l = L();
    int d = drive == 0 ? l.current : drive - 1;
    if (!buffer || d < 0 || d >= 26 || !l.drives[d].mapped || l.drives[d].cwdLost) return nullptr;
    std::string dos = std::string(1, static_cast<char>('A' + d)) + ":\\";
    for (size_t i = 0; i < l.drives[d].cwd.size(); i++) {
        std::string name;
        HostToName(l.drives[d].cwd[i], CodePage::Oem, &name);
        if (i) dos += '\\';
        dos += name;
    }
    if (static_cast<int>(dos.size()) >= size) return nullptr;
    memcpy(buffer, dos.c_str(), dos.size() + 1);
    return buffer;
}

void dos_splitpath(const char* path, char* drive, char* dir, char* name, char* ext) {
    // Sizes of the run-time's buffers: drive 3, folder 256, name 256, extension 256.
    auto put = [](char* out, const char* from, size_t length, size_t capacity) {
        if (!out) return;
        if (length >= capacity) length = capacity - 1;
        memcpy(out, from, length);
        out[length] = 0;
    };
    const char* p = path;
    if (isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        put(drive, p, 2, 3);
        p += 2;
    } else {
        put(drive, p, 0, 3);
    }
    const char* lastSep = nullptr;
    for (const char* q = p; *q; q++)
        if (IsSeparator(*q)) lastSep = q;
    const char* base = lastSep ? lastSep + 1 : p;
    put(dir, p, base - p, 256);
    const char* dot = strrchr(base, '.');
    if (!dot) dot = base + strlen(base);
    put(name, base, dot - base, 256);
    put(ext, dot, strlen(dot), 256);
}

const char* dos_getenv(const char* name) {
    static std::unordered_map<std::string, std::string> values;
    std::string key;
    for (const char* p = name; *p; p++)
        key += static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    std::string value;
    const char* set = getenv(("W16_ENV_" + key).c_str());
    if (set) {
        if (!*set) return nullptr;
        value = set;
    } else if (key == "TEMP" || key == "TMP") {
        // As Windows provides one: the host's TEMP, else TMPDIR, else /tmp, as a DOS path. One
        // that has no DOS form (a backslash in a name) is passed over: without any, the
        // wizard's default destination would be the root of C:, the host's root.
        const char* candidates[] = {getenv("TEMP"), getenv("TMPDIR"), "/tmp"};
        bool found = false;
        for (const char* host : candidates) {
            if (!host || !*host) continue;
            value = host;
            if (host[0] != '/' || HostToDosPath(host, &value)) {
                found = true;
                break;
            }
        }
        if (!found) return nullptr;
    } else {
        const char* host = getenv(name);
        if (!host) return nullptr;
        value = host;
    }
    std::string& stored = values[key];
    if (stored != value) stored = value;
    return stored.c_str();
}
