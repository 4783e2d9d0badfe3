#include "tools/zip_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/kernel/codepage.h"
#include "tools/temporary_files.h"
#include "tools/zipfile.h"

namespace {

constexpr uint16_t MadeByUnix = 3 << 8;  // host system 3 (Unix), with the zip version below
constexpr uint16_t FlagUtf8 = 1 << 11;
constexpr uint16_t TimestampTag = 0x5455;  // extended timestamp: the modification time
constexpr uint16_t Zip64Tag = 0x0001;
constexpr uint16_t Zip64Version = 45;
constexpr uint32_t Max32 = 0xFFFFFFFF;
constexpr size_t BlockSize = 1 << 18;  // a file is read, and its deflate written, in these

struct Item {
    std::string name;  // relative, "/" between names, "/" at the end of a folder
    std::string host;  // the host path
    struct stat st;
};

// What the headers say of an entry's data, known once it is written.
struct Data {
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressed = 0, size = 0;
};

// The archive being written: the zip so far in out, the central headers in memory (a few
// dozen bytes an entry), and the one pair of blocks every file goes through.
struct Writer {
    FILE* out = nullptr;
    int level = 0;
    std::string* error = nullptr;
    uint64_t written = 0;
    uint64_t entries = 0;
    uint64_t bytesRead = 0;
    std::vector<uint8_t> directory;
    const std::vector<OutputName>* outputs = nullptr;
    std::vector<uint8_t> block = std::vector<uint8_t>(BlockSize);
    std::vector<uint8_t> packed = std::vector<uint8_t>(BlockSize);
    bool terminal = isatty(2);
    bool showing = false;  // a progress line stands unended on the terminal
    std::chrono::steady_clock::time_point shown{};
};

bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

int Error(std::string* error, const std::string& message) {
    *error = message;
    return -1;
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

void Put64(std::vector<uint8_t>& b, uint64_t v) {
    Put32(b, static_cast<uint32_t>(v));
    Put32(b, static_cast<uint32_t>(v >> 32));
}

bool Write(Writer& w, const uint8_t* bytes, size_t count) {
    if (count > 0 && fwrite(bytes, 1, count, w.out) != count)
        return Fail(w.error, std::string("cannot write the folder's zip: ") + strerror(errno));
    w.written += count;
    return true;
}

// The output cut back to at: the deflate of a file that did not get smaller is dropped.
bool CutBack(Writer& w, uint64_t at) {
    if (fflush(w.out) != 0 || ftruncate(fileno(w.out), static_cast<off_t>(at)) != 0 ||
        fseeko(w.out, static_cast<off_t>(at), SEEK_SET) != 0)
        return Fail(w.error, std::string("cannot write the folder's zip: ") + strerror(errno));
    w.written = at;
    return true;
}

// header written over the placeholder at `at`, the output then back at its end.
bool Patch(Writer& w, uint64_t at, const std::vector<uint8_t>& header) {
    if (fseeko(w.out, static_cast<off_t>(at), SEEK_SET) != 0 ||
        fwrite(header.data(), 1, header.size(), w.out) != header.size() ||
        fseeko(w.out, 0, SEEK_END) != 0)
        return Fail(w.error, std::string("cannot write the folder's zip: ") + strerror(errno));
    return true;
}

// The progress line, on a terminal only, at most ten times a second.
void ShowProgress(Writer& w, bool end) {
    if (!w.terminal) return;
    auto now = std::chrono::steady_clock::now();
    if (!end && now - w.shown < std::chrono::milliseconds(100)) return;
    w.shown = now;
    fprintf(stderr, "\rmksfx: %llu %s, %llu MB read%s", static_cast<unsigned long long>(w.entries),
            w.entries == 1 ? "entry" : "entries",
            static_cast<unsigned long long>(w.bytesRead >> 20), end ? "\n" : "");
    w.showing = !end;
}

// A message that follows starts on a line of its own.
void EndProgress(Writer& w) {
    if (w.showing) fputc('\n', stderr);
    w.showing = false;
}

std::string Reason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + strerror(errno);
}

// The file the walk found, opened without following a link or waiting on a FIFO put in its
// place since; -1 with a message when it cannot be read or is no longer that file.
int OpenItem(Writer& w, const Item& item) {
    int fd = open(item.host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Error(w.error, Reason("cannot open", item.host));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != item.st.st_dev ||
        st.st_ino != item.st.st_ino) {
        close(fd);
        return Error(w.error, item.host + " changed while it was read");
    }
    return fd;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// After a read of the whole file, or of as much as deflate needed: the file is as the walk
// found it, its size and times (contents, mode) unchanged, else the zip would hold bytes
// other than its headers' time says, or a mix of old and new ones.
bool Unchanged(Writer& w, const Item& item, int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size != item.st.st_size ||
        !SameTime(st.st_mtim, item.st.st_mtim) || !SameTime(st.st_ctim, item.st.st_ctim))
        return Fail(w.error, item.host + " changed while it was read");
    return true;
}

// Up to count bytes of the file, fewer only at its end; -1 on an error.
ssize_t ReadBlock(int fd, uint8_t* to, size_t count) {
    size_t got = 0;
    while (got < count) {
        ssize_t n = read(fd, to + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// The file copied into the zip as it is. Its CRC-32 and size go to *d, and to *crcAtMark the
// CRC-32 of its first `mark` bytes (a whole number of blocks, or the whole file).
bool StoreFile(Writer& w, const Item& item, Data* d, uint64_t mark, uint32_t* crcAtMark) {
    int fd = OpenItem(w, item);
    if (fd < 0) return false;
    *d = Data{};
    *crcAtMark = 0;
    ssize_t n;
    while ((n = ReadBlock(fd, w.block.data(), BlockSize)) > 0) {
        d->crc = static_cast<uint32_t>(crc32(d->crc, w.block.data(), static_cast<uInt>(n)));
        d->size += static_cast<uint64_t>(n);
        if (d->size == mark) *crcAtMark = d->crc;
        w.bytesRead += static_cast<uint64_t>(n);
        if (!Write(w, w.block.data(), static_cast<size_t>(n))) break;
        ShowProgress(w, false);
    }
    if (n < 0) Fail(w.error, Reason("cannot read", item.host));
    bool stored = n == 0 && Unchanged(w, item, fd);
    close(fd);
    d->compressed = d->size;
    return stored;
}

// The file deflated into the zip (raw deflate, zlib without its header) a block at a time.
// 1 when that made it smaller than the file, 0 when not (the output then holds part of it,
// for the caller to cut back), -1 on an error. Its CRC-32 and sizes go to *d.
int DeflateFile(Writer& w, const Item& item, Data* d) {
    int fd = OpenItem(w, item);
    if (fd < 0) return -1;
    z_stream z{};
    if (deflateInit2(&z, w.level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        close(fd);
        return Error(w.error, "cannot start deflate");
    }
    *d = Data{};
    d->method = 8;
    const uint64_t limit = static_cast<uint64_t>(item.st.st_size);
    int result = Z_OK;
    int outcome = 1;
    while (outcome == 1 && result != Z_STREAM_END) {
        ssize_t n = ReadBlock(fd, w.block.data(), BlockSize);
        if (n < 0) {
            outcome = Error(w.error, Reason("cannot read", item.host));
            break;
        }
        d->crc = static_cast<uint32_t>(crc32(d->crc, w.block.data(), static_cast<uInt>(n)));
        d->size += static_cast<uint64_t>(n);
        w.bytesRead += static_cast<uint64_t>(n);
        int flush = static_cast<size_t>(n) < BlockSize ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = w.block.data();
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = w.packed.data();
            z.avail_out = static_cast<uInt>(BlockSize);
            result = deflate(&z, flush);
            size_t made = BlockSize - z.avail_out;
            d->compressed += made;
            if (result == Z_STREAM_ERROR) {
                outcome = Error(w.error, "deflate failed on " + item.host);
            } else if (d->compressed >= limit) {
                outcome = 0;  // no smaller than the file: stored instead
            } else if (!Write(w, w.packed.data(), made)) {
                outcome = -1;
            }
        } while (outcome == 1 && z.avail_out == 0 && result != Z_STREAM_END);
        ShowProgress(w, false);
    }
    deflateEnd(&z);
    if (outcome >= 0 && !Unchanged(w, item, fd)) outcome = -1;
    close(fd);
    return outcome;
}

// The entry's bytes into the zip: a file deflated where that makes it smaller, else stored;
// a link's target; nothing for a folder. A file read twice (deflate that did not help, then
// stored) must read the same both times, and as long as it was when the walk found it. Deflate
// gives up as soon as its output reaches the file's size, which on a large file that does not
// shrink comes before the file's end: the copy then checks the part deflate read.
bool WriteData(Writer& w, const Item& item, Data* d) {
    const uint64_t at = w.written;
    if (S_ISDIR(item.st.st_mode)) return true;
    if (S_ISLNK(item.st.st_mode)) {
        std::vector<char> target(static_cast<size_t>(item.st.st_size) + 1 + 4096);
        ssize_t n = readlink(item.host.c_str(), target.data(), target.size());
        if (n < 0) return Fail(w.error, Reason("cannot read the link", item.host));
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(target.data());
        d->crc = static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(n)));
        d->size = d->compressed = static_cast<uint64_t>(n);
        return Write(w, bytes, static_cast<size_t>(n));
    }
    const uint64_t size = static_cast<uint64_t>(item.st.st_size);
    int deflated = w.level > 0 && size > 0 ? DeflateFile(w, item, d) : 0;
    if (deflated < 0) return false;
    if (deflated == 0) {
        const Data first = *d;
        uint32_t again;
        w.bytesRead -= first.size;  // the progress counts the folder's bytes, each once
        if (!CutBack(w, at) || !StoreFile(w, item, d, first.size, &again)) return false;
        if (first.method == 8 && (first.size > d->size || first.crc != again))
            return Fail(w.error, item.host + " changed while it was read");
    }
    if (d->size != size) return Fail(w.error, item.host + " changed while it was read");
    return true;
}

void DosTime(time_t t, uint16_t* date, uint16_t* time) {
    struct tm local;
    localtime_r(&t, &local);
    if (local.tm_year < 80) {  // DOS dates start in 1980
        *date = (1 << 5) | 1;
        *time = 0;
        return;
    }
    if (local.tm_year > 207) {  // and end with 2107
        *date = (127 << 9) | (12 << 5) | 31;
        *time = (23 << 11) | (59 << 5) | 29;
        return;
    }
    *date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                  local.tm_mday);
    *time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

// The entry's local header (local) or central header, through its extra fields. A file of
// 4 GiB or more has both sizes in a Zip64 field, in both headers alike; a local header at
// 4 GiB or later has its offset in the central header's Zip64 field.
std::vector<uint8_t> Header(const Item& item, const Data& d, uint64_t localAt, bool local) {
    const bool bigData =
        S_ISREG(item.st.st_mode) && static_cast<uint64_t>(item.st.st_size) >= Max32;
    const bool bigOffset = !local && localAt >= Max32;
    const bool zip64 = bigData || localAt >= Max32;
    uint16_t date, time;
    DosTime(item.st.st_mtime, &date, &time);
    // The extended timestamp holds 32 bits, read signed below 2038 and unsigned after (by
    // the DOS date); a time beyond both is left to the DOS fields.
    const bool timestamp =
        item.st.st_mtime >= INT32_MIN && item.st.st_mtime <= static_cast<time_t>(UINT32_MAX);
    bool ascii = std::all_of(item.name.begin(), item.name.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Bit 11 says the name is UTF-8; a host name that is not (Latin-1 bytes, say) goes
    // without it, as the Unix host's own bytes.
    const bool utf8 = !ascii && IsValidUtf8(item.name.data(), item.name.size());
    uint16_t needed = zip64 ? Zip64Version : d.method == 8 || S_ISDIR(item.st.st_mode) ? 20 : 10;
    std::vector<uint8_t> zip64Field;
    if (bigData) {
        Put64(zip64Field, d.size);
        Put64(zip64Field, d.compressed);
    }
    if (bigOffset) Put64(zip64Field, localAt);

    std::vector<uint8_t> h;
    Put32(h, local ? 0x04034b50 : 0x02014b50);
    if (!local) Put16(h, MadeByUnix | (zip64 ? Zip64Version : 20));
    Put16(h, needed);
    Put16(h, utf8 ? FlagUtf8 : 0);
    Put16(h, d.method);
    Put16(h, time);
    Put16(h, date);
    Put32(h, d.crc);
    Put32(h, bigData ? Max32 : static_cast<uint32_t>(d.compressed));
    Put32(h, bigData ? Max32 : static_cast<uint32_t>(d.size));
    Put16(h, static_cast<uint32_t>(item.name.size()));
    Put16(h, (timestamp ? 9 : 0) +
                 (zip64Field.empty() ? 0 : 4 + static_cast<uint32_t>(zip64Field.size())));
    if (!local) {
        // The DOS attributes in the low byte: the folder bit, read-only without a write bit.
        uint32_t external = static_cast<uint32_t>(item.st.st_mode & 0xFFFF) << 16;
        if (S_ISDIR(item.st.st_mode)) external |= 0x10;
        if (!(item.st.st_mode & S_IWUSR)) external |= 0x01;
        Put16(h, 0);  // comment
        Put16(h, 0);  // disk
        Put16(h, 0);  // internal attributes
        Put32(h, external);
        Put32(h, bigOffset ? Max32 : static_cast<uint32_t>(localAt));
    }
    h.insert(h.end(), item.name.begin(), item.name.end());
    if (!zip64Field.empty()) {
        Put16(h, Zip64Tag);
        Put16(h, static_cast<uint32_t>(zip64Field.size()));
        h.insert(h.end(), zip64Field.begin(), zip64Field.end());
    }
    if (timestamp) {
        Put16(h, TimestampTag);  // flags: the modification time
        Put16(h, 5);
        h.push_back(1);
        Put32(h, static_cast<uint32_t>(item.st.st_mtime));
    }
    return h;
}

// The entry into the zip: a placeholder local header, the data, then the header written
// over the placeholder once the data's sizes and CRC-32 are known (the zip needs no data
// descriptors), and the central header kept for the end.
bool WriteEntry(Writer& w, const Item& item) {
    const uint64_t localAt = w.written;
    Data d;
    std::vector<uint8_t> header = Header(item, d, localAt, true);
    if (!Write(w, header.data(), header.size()) || !WriteData(w, item, &d) ||
        !Patch(w, localAt, Header(item, d, localAt, true)))
        return false;
    std::vector<uint8_t> central = Header(item, d, localAt, false);
    w.directory.insert(w.directory.end(), central.begin(), central.end());
    w.entries++;
    ShowProgress(w, false);
    return true;
}

// Every entry below host, depth first, each folder's names in byte order: the order does
// not depend on the order the file system lists them in. Entries go out as they are found,
// so only the names of the folders on the way down are held.
bool ZipTree(Writer& w, const std::string& host, const std::string& prefix) {
    DIR* dir = opendir(host.c_str());
    if (!dir) return Fail(w.error, Reason("cannot read the folder", host));
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        Item item;
        item.host = host + "/" + name;
        item.name = prefix + name;
        // The self-extractor, as MS-DOS does, reads "\" as a separator: such a name would
        // come out as a folder and a file.
        if (name.find('\\') != std::string::npos)
            return Fail(w.error, item.host +
                                     ": its name holds \"\\\", which the self-extractor would "
                                     "read as a folder separator; rename it");
        if (lstat(item.host.c_str(), &item.st) != 0)
            return Fail(w.error, Reason("cannot read", item.host));
        if (S_ISDIR(item.st.st_mode)) {
            item.name += "/";
            if (!WriteEntry(w, item) || !ZipTree(w, item.host, item.name)) return false;
        } else if (S_ISREG(item.st.st_mode) || S_ISLNK(item.st.st_mode)) {
            auto output =
                std::find_if(w.outputs->begin(), w.outputs->end(), [&](const OutputName& o) {
                    return o.id.device == item.st.st_dev && o.id.inode == item.st.st_ino;
                });
            if (output != w.outputs->end() && !output->leaveOut)
                return Fail(w.error,
                            "the output " + output->path + " is an input; name another file");
            if (output == w.outputs->end() && !WriteEntry(w, item)) return false;
        } else {
            return Fail(w.error, item.host + " is neither a file, a folder nor a link");
        }
    }
    return true;
}

}  // namespace

bool ZipFolder(const std::string& folder, int level, const std::vector<OutputName>& outputs,
               FILE* out, std::string* error) {
    Writer w;
    w.outputs = &outputs;
    w.out = out;
    w.level = level;
    w.error = error;
    if (!ZipTree(w, folder, "")) {
        EndProgress(w);
        return false;
    }
    ShowProgress(w, true);
    // The end records behind the central headers: Zip64 ones where a count, size or offset
    // does not fit the classic fields.
    ZipFile zip;
    zip.entryCount = w.entries;
    const uint64_t directoryAt = w.written;
    std::vector<uint8_t> end = EndRecords(zip, directoryAt, w.directory.size());
    if (!Write(w, w.directory.data(), w.directory.size()) || !Write(w, end.data(), end.size()) ||
        fflush(out) != 0)
        return Fail(error, std::string("cannot write the folder's zip: ") + strerror(errno));
    return true;
}

bool ZipFolderToTemporary(const std::string& folder, int level,
                          const std::vector<OutputName>& outputs, const std::string& where,
                          std::string* path, bool* named, std::string* error) {
    std::string name = where + "/.mksfx-folder-XXXXXX";
    int fd = CreateTemporary(&name, 0);
    if (fd < 0)
        return Fail(error, "cannot create a temporary file in " + where + ": " + strerror(errno));
    // Read back through the descriptor, which stays open until the program ends, the file is
    // gone from the folder at once: nothing is left there however the program ends, and the
    // folder's walk cannot meet it. Else it keeps its name until the caller removes it (or a
    // caught signal does).
    *path = "/proc/self/fd/" + std::to_string(fd);
    *named = access(path->c_str(), R_OK) != 0;
    if (*named)
        *path = name;
    else
        RemoveTemporary(name);
    std::vector<OutputName> left = outputs;
    struct stat st;
    if (*named && fstat(fd, &st) == 0) left.push_back({name, {st.st_dev, st.st_ino}, true});
    int written = dup(fd);
    FILE* out = written >= 0 ? fdopen(written, "wb") : nullptr;
    bool made = out && ZipFolder(folder, level, left, out, error);
    if (out ? fclose(out) != 0 : written >= 0 && close(written) != 0)
        made =
            made && Fail(error, std::string("cannot write the folder's zip: ") + strerror(errno));
    if (!made && *named) RemoveTemporary(name);
    if (!made) close(fd);
    return made;
}
