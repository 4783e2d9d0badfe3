#include "tools/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tools/temporary_files.h"
#include "tools/zipfile.h"

namespace {

constexpr size_t BufferSize = 1 << 20;

bool Failed(OutputFile* out, const std::string& message) {
    if (out->error.empty()) out->error = message;
    return false;
}

bool Flush(OutputFile* out) {
    const uint8_t* at = out->buffer.data();
    size_t left = out->buffer.size();
    while (left > 0) {
        ssize_t n = write(out->fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            return Failed(out, "cannot write " + out->temporary + ": " +
                                   (n < 0 ? strerror(errno) : "the disk is full"));
        at += n;
        left -= static_cast<size_t>(n);
    }
    out->buffer.clear();
    return true;
}

}  // namespace

bool CreateOutput(const std::string& path, OutputFile* out) {
    *out = OutputFile{};
    out->path = path;
    // Only a file (or a link, which the rename replaces) gives way to the output: a device,
    // a pipe or a folder of that name is the user's, not an old build, and so is a link to
    // one (a link to a folder names where the user keeps builds, not a file to replace).
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
        (!S_ISLNK(st.st_mode) || (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))))
        return Failed(out, path + " exists and is not a file; name another output");
    // A fresh file of a name nobody else chose: whatever stands at a fixed name (a link
    // planted in a shared folder) would be written through.
    std::string name = path + ".XXXXXX.part";
    out->fd = CreateTemporary(&name, 5);
    if (out->fd < 0) return Failed(out, "cannot create " + name + ": " + strerror(errno));
    out->temporary = name;
    out->buffer.reserve(BufferSize);
    return true;
}

bool Put(OutputFile* out, const void* bytes, size_t count) {
    if (!out->error.empty()) return false;
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    out->written += count;
    while (count > 0) {
        size_t take = std::min(count, BufferSize - out->buffer.size());
        out->buffer.insert(out->buffer.end(), from, from + take);
        from += take;
        count -= take;
        if (out->buffer.size() == BufferSize && !Flush(out)) return false;
    }
    return true;
}

bool Put(OutputFile* out, const std::vector<uint8_t>& bytes) {
    return Put(out, bytes.data(), bytes.size());
}

bool PutFrom(OutputFile* out, const ZipFile& zip, uint64_t at, uint64_t count) {
    std::vector<uint8_t> block;
    while (count > 0 && out->error.empty()) {
        block.resize(static_cast<size_t>(std::min<uint64_t>(count, BufferSize)));
        std::string error;
        if (!ReadZipAt(zip, at, block.data(), block.size(), &error)) return Failed(out, error);
        if (!Put(out, block)) return false;
        at += block.size();
        count -= block.size();
    }
    return out->error.empty();
}

bool PutAt(OutputFile* out, uint64_t at, const void* bytes, size_t count) {
    if (!out->error.empty() || !Flush(out)) return false;
    if (pwrite(out->fd, bytes, count, static_cast<off_t>(at)) != static_cast<ssize_t>(count))
        return Failed(out, "cannot write " + out->temporary + ": " + strerror(errno));
    return true;
}

bool CloseOutput(OutputFile* out) {
    if (out->error.empty() && Flush(out)) {
        // Runnable by whom the umask lets read it, as a compiler leaves its program.
        const mode_t mask = umask(0);
        umask(mask);
        if (fchmod(out->fd, 0777 & ~mask) != 0 || close(out->fd) != 0)
            Failed(out, "cannot write " + out->temporary + ": " + strerror(errno));
        out->fd = -1;
        out->buffer = std::vector<uint8_t>();  // a set keeps its closed volumes until the end
        if (out->error.empty()) return true;
    }
    DiscardOutput(out);
    return false;
}

bool CommitOutputs(std::vector<OutputFile>* files, std::string* error) {
    HoldSignals();
    std::vector<std::string> aside(files->size());
    size_t renamed = 0;
    for (; renamed < files->size(); renamed++) {
        OutputFile& file = (*files)[renamed];
        if (!SetAside(file.path, &aside[renamed]) || !RenameTemporary(file.temporary, file.path)) {
            *error = "cannot replace " + file.path + ": " + strerror(errno);
            break;
        }
        file.temporary.clear();
    }
    const bool ok = renamed == files->size();
    for (size_t i = 0; i < files->size(); i++) {
        const std::string& path = (*files)[i].path;
        if (ok) {
            if (!aside[i].empty()) unlink(aside[i].c_str());
            continue;
        }
        // Back as it was: the old file over the new one, or the new one removed.
        const bool restored = !aside[i].empty() && rename(aside[i].c_str(), path.c_str()) == 0;
        if (!aside[i].empty() && !restored)
            *error += "; the earlier " + path + " is kept as " + aside[i];
        if (i < renamed && !restored) unlink(path.c_str());
        DiscardOutput(&(*files)[i]);
    }
    ReleaseSignals();
    return ok;
}

bool CommitOutput(OutputFile* out) {
    if (!CloseOutput(out)) return false;
    if (RenameTemporary(out->temporary, out->path)) {
        out->temporary.clear();
        return true;
    }
    Failed(out, "cannot replace " + out->path + ": " + strerror(errno));
    DiscardOutput(out);
    return false;
}

void DiscardOutput(OutputFile* out) {
    if (out->fd >= 0) close(out->fd);
    out->fd = -1;
    if (!out->temporary.empty()) RemoveTemporary(out->temporary);
    out->temporary.clear();
}
