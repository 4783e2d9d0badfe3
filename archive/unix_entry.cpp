#include "archive/unix_entry.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "archive/state.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/unix.h"

namespace {

struct FolderStamp {
    std::string path;
    uint32_t mode;
    int64_t utc;
};

std::vector<FolderStamp> folderStamps;
std::unordered_set<std::string> madeFolders;

int Depth(const std::string& path) {
    int depth = 0;
    for (char c : path) depth += c == '\\';
    return depth;
}

// The folders between the destination and the link named name, as the host resolves the
// name: its names but the last, less the empty and "." ones, which the host collapses. A ".."
// never gets this far (ComposeEntryPath refuses the name).
int FoldersAbove(const char* name) {
    int names = 0;
    for (const char* p = name; *p;) {
        const char* end = strchr(p, '\\');
        if (!end) end = p + strlen(p);
        const size_t length = static_cast<size_t>(end - p);
        names += length > 0 && !(length == 1 && p[0] == '.');
        p = *end ? end + 1 : end;
    }
    return names > 0 ? names - 1 : 0;
}

}  // namespace

uint32_t UnixModeOf(uint16_t versionMadeBy, uint32_t externalAttributes) {
    return (versionMadeBy >> 8) == HostUnix ? externalAttributes >> 16 : 0;
}

bool LinkStaysInside(const char* name, const char* target) {
    if (!*target || target[0] == '/') return false;
    int depth = FoldersAbove(name);
    bool named = false;  // a name has been passed
    for (const char* p = target; *p;) {
        const char* end = strchr(p, '/');
        if (!end) end = p + strlen(p);
        size_t length = static_cast<size_t>(end - p);
        if (length == 2 && p[0] == '.' && p[1] == '.') {
            if (named || --depth < 0) return false;
        } else if (length > 0 && !(length == 1 && p[0] == '.')) {
            named = true;
        }
        p = *end ? end + 1 : end;
    }
    return true;
}

void ForgetMadeFolders() { madeFolders.clear(); }

void RememberMadeFolder(const char* path) { madeFolders.insert(path); }

bool FolderMadeThisRun(const char* path) { return madeFolders.count(path) != 0; }

void NoteFolderStamp(const char* path, uint32_t mode, int64_t utc) {
    folderStamps.push_back({path, mode, utc});
}

void StampFolders() {
    // Deepest first: setting a folder's time after its subfolders' keeps it.
    std::vector<FolderStamp> stamps;
    stamps.swap(folderStamps);
    std::stable_sort(stamps.begin(), stamps.end(), [](const FolderStamp& a, const FolderStamp& b) {
        return Depth(a.path) > Depth(b.path);
    });
    for (const FolderStamp& stamp : stamps) {
        if (stamp.mode) unix_setmode(stamp.path.c_str(), static_cast<uint16_t>(stamp.mode));
        unix_settime(stamp.path.c_str(), stamp.utc);
    }
}

bool ReadLinkTarget(int16_t file, char* target, size_t size) {
    if (_llseek(file, 0, 0) != 0) return false;
    const UINT length = _lread(file, target, static_cast<UINT>(size));
    // A target that fills the buffer is too long for any path here; a NUL would cut it.
    if (length == static_cast<UINT>(HFILE_ERROR) || length >= size || memchr(target, 0, length))
        return false;
    target[length] = 0;
    return true;
}
