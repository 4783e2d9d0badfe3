#include "tools/zip_writer.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr uint16_t MadeByUnix = (3 << 8) | 20;  // host system 3 (Unix), zip 2.0
constexpr uint16_t FlagUtf8 = 1 << 11;
constexpr uint16_t TimestampTag = 0x5455;  // extended timestamp: the modification time

struct Item {
    std::string name;  // relative, "/" between names, "/" at the end of a folder
    std::string host;  // the host path
    struct stat st;
};

bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Every entry below folder, depth first, each folder's names in byte order: the order
// does not depend on the order the file system lists them in.
bool Walk(const std::string& host, const std::string& prefix, std::vector<Item>* items,
          std::string* error) {
    DIR* dir = opendir(host.c_str());
    if (!dir) return Fail(error, "cannot read the folder " + host);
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
        if (lstat(item.host.c_str(), &item.st) != 0) return Fail(error, "cannot read " + item.host);
        if (S_ISDIR(item.st.st_mode)) {
            item.name += "/";
            items->push_back(item);
            if (!Walk(item.host, item.name, items, error)) return false;
        } else if (S_ISREG(item.st.st_mode) || S_ISLNK(item.st.st_mode)) {
            items->push_back(item);
        } else {
            return Fail(error, item.host + " is neither a file, a folder nor a link");
        }
    }
    return true;
}

// The entry's bytes: a file's contents, or a link's target.
bool Contents(const Item& item, std::vector<uint8_t>* data, std::string* error) {
    data->clear();
    if (S_ISLNK(item.st.st_mode)) {
        std::vector<char> target(static_cast<size_t>(item.st.st_size) + 1 + 4096);
        ssize_t n = readlink(item.host.c_str(), target.data(), target.size());
        if (n < 0) return Fail(error, "cannot read the link " + item.host);
        data->assign(target.begin(), target.begin() + n);
        return true;
    }
    if (S_ISDIR(item.st.st_mode)) return true;
    std::ifstream in(item.host, std::ios::binary);
    if (!in) return Fail(error, "cannot open " + item.host);
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return Fail(error, "cannot read " + item.host);
    if (data->size() > 0xFFFFFFFEu)
        return Fail(error, item.host + " is 4 GiB or larger, which the self-extractor cannot hold");
    return true;
}

// Raw deflate of data (zlib without its header); false when it is no smaller than data.
bool Deflate(const std::vector<uint8_t>& data, int level, std::vector<uint8_t>* out) {
    if (level == 0 || data.empty()) return false;
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    out->resize(deflateBound(&z, data.size()));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out->data();
    z.avail_out = static_cast<uInt>(out->size());
    int result = deflate(&z, Z_FINISH);
    out->resize(z.total_out);
    deflateEnd(&z);
    return result == Z_STREAM_END && out->size() < data.size();
}

void DosTime(time_t t, uint16_t* date, uint16_t* time) {
    struct tm local;
    localtime_r(&t, &local);
    if (local.tm_year < 80) {  // DOS dates start in 1980
        *date = (1 << 5) | 1;
        *time = 0;
        return;
    }
    *date = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                  local.tm_mday);
    *time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

// The progress line, on a terminal only, at most ten times a second.
struct Progress {
    bool shown = isatty(2);
    std::chrono::steady_clock::time_point last{};
    void Show(size_t done, size_t total, uint64_t bytes, bool end) {
        if (!shown) return;
        auto now = std::chrono::steady_clock::now();
        if (!end && now - last < std::chrono::milliseconds(100)) return;
        last = now;
        fprintf(stderr, "\rmksfx: %zu of %zu entries, %llu MB read%s", done, total,
                static_cast<unsigned long long>(bytes >> 20), end ? "\n" : "");
    }
};

}  // namespace

bool ZipFolder(const std::string& folder, int level, FILE* out, std::string* error) {
    std::vector<Item> items;
    if (!Walk(folder, "", &items, error)) return false;
    if (items.size() > 0xFFFF)
        return Fail(error, folder + " holds more than 65535 entries, which needs Zip64");
    uint64_t written = 0;
    auto write = [&](const std::vector<uint8_t>& bytes) {
        written += bytes.size();
        return bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    };
    std::vector<uint8_t> directory, data, packed, header;
    Progress progress;
    uint64_t bytesRead = 0;
    for (size_t i = 0; i < items.size(); i++) {
        const Item& item = items[i];
        if (!Contents(item, &data, error)) return false;
        bytesRead += data.size();
        bool deflated = S_ISREG(item.st.st_mode) && Deflate(data, level, &packed);
        const std::vector<uint8_t>& stored = deflated ? packed : data;
        uint32_t crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
        uint16_t date, time;
        DosTime(item.st.st_mtime, &date, &time);
        bool ascii = std::all_of(item.name.begin(), item.name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        uint16_t flags = ascii ? 0 : FlagUtf8;
        uint16_t method = deflated ? 8 : 0;
        uint16_t needed = deflated || S_ISDIR(item.st.st_mode) ? 20 : 10;
        uint32_t mtime = static_cast<uint32_t>(item.st.st_mtime);
        // The DOS attributes in the low byte: the folder bit, read-only without a write bit.
        uint32_t external = static_cast<uint32_t>(item.st.st_mode & 0xFFFF) << 16;
        if (S_ISDIR(item.st.st_mode)) external |= 0x10;
        if (!(item.st.st_mode & S_IWUSR)) external |= 0x01;
        if (written + stored.size() > 0xFFFFFFFFu)
            return Fail(error, folder + " makes an archive of 4 GiB or more, which needs Zip64");
        const uint32_t localAt = static_cast<uint32_t>(written);

        // Local header, name, extended timestamp (flags: the modification time), data.
        header.clear();
        std::vector<uint8_t>& l = header;
        Put32(l, 0x04034b50);
        Put16(l, needed);
        Put16(l, flags);
        Put16(l, method);
        Put16(l, time);
        Put16(l, date);
        Put32(l, crc);
        Put32(l, static_cast<uint32_t>(stored.size()));
        Put32(l, static_cast<uint32_t>(data.size()));
        Put16(l, static_cast<uint32_t>(item.name.size()));
        Put16(l, 9);
        l.insert(l.end(), item.name.begin(), item.name.end());
        Put16(l, TimestampTag);
        Put16(l, 5);
        l.push_back(1);
        Put32(l, mtime);
        if (!write(header) || !write(stored)) return Fail(error, "cannot write the folder's zip");

        std::vector<uint8_t>& c = directory;
        Put32(c, 0x02014b50);
        Put16(c, MadeByUnix);
        Put16(c, needed);
        Put16(c, flags);
        Put16(c, method);
        Put16(c, time);
        Put16(c, date);
        Put32(c, crc);
        Put32(c, static_cast<uint32_t>(stored.size()));
        Put32(c, static_cast<uint32_t>(data.size()));
        Put16(c, static_cast<uint32_t>(item.name.size()));
        Put16(c, 9);
        Put16(c, 0);  // comment
        Put16(c, 0);  // disk
        Put16(c, 0);  // internal attributes
        Put32(c, external);
        Put32(c, localAt);
        c.insert(c.end(), item.name.begin(), item.name.end());
        Put16(c, TimestampTag);
        Put16(c, 5);
        c.push_back(1);
        Put32(c, mtime);
        progress.Show(i + 1, items.size(), bytesRead, false);
    }
    progress.Show(items.size(), items.size(), bytesRead, true);
    const uint64_t directoryAt = written;
    if (directoryAt + directory.size() > 0xFFFFFFFFu)
        return Fail(error, folder + " makes an archive of 4 GiB or more, which needs Zip64");
    const uint32_t directorySize = static_cast<uint32_t>(directory.size());
    std::vector<uint8_t>& e = directory;  // the end record goes behind the central headers
    Put32(e, 0x06054b50);
    Put16(e, 0);
    Put16(e, 0);
    Put16(e, static_cast<uint32_t>(items.size()));
    Put16(e, static_cast<uint32_t>(items.size()));
    Put32(e, directorySize);
    Put32(e, static_cast<uint32_t>(directoryAt));
    Put16(e, 0);
    if (!write(directory) || fflush(out) != 0) return Fail(error, "cannot write the folder's zip");
    return true;
}

bool ZipFolderToTemporary(const std::string& folder, int level, std::string* path,
                          std::string* error) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mksfx-folder-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    int fd = mkstemp(name.data());
    if (fd < 0) return Fail(error, "cannot create a temporary file in " + pattern);
    *path = name.data();
    FILE* out = fdopen(fd, "wb");
    bool made = out && ZipFolder(folder, level, out, error);
    if (out ? fclose(out) != 0 : close(fd) != 0)
        made = made && Fail(error, "cannot write " + *path);
    if (!made) unlink(path->c_str());
    return made;
}
