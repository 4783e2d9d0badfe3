#include "platform/kernel/host_args.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/codepage.h"
#include "platform/kernel/host_fs.h"

namespace {
std::vector<std::string> arguments;
int outputError = 0;  // errno of standard output's first failed write

std::string JoinNames(const std::vector<std::string>& names) {
    std::string path;
    for (const std::string& name : names) path += "/" + name;
    return path.empty() ? "/" : path;
}

// The names of an absolute host path, its ".." taken as the host takes it: from a folder that
// exists, the parent of where the path has led (through its links), not the name written
// before. Names that do not exist yet are settled on the text, as the folders made for them
// will be. Something there that leads to no folder (a file, a link that leads nowhere) stays
// on the path, a ".." behind it never taking it back, so that making the folder fails on it
// as the host would.
std::vector<std::string> HostNames(const std::string& host) {
    std::vector<std::string> names;
    size_t blocker = 0;  // how many names lead up to one that leads to no folder; 0 while none
    size_t i = 0;
    while (i < host.size()) {
        size_t j = host.find('/', i);
        if (j == std::string::npos) j = host.size();
        std::string name = host.substr(i, j - i);
        i = j + 1;
        if (name.empty() || name == ".") continue;
        struct stat st;
        if (name != "..") {
            names.push_back(name);
            std::string path = JoinNames(names);
            if (!blocker && (stat(path.c_str(), &st) == 0 ? !S_ISDIR(st.st_mode)
                                                          : lstat(path.c_str(), &st) == 0))
                blocker = names.size();
        } else if (blocker) {
            if (names.size() > blocker) names.pop_back();
        } else {
            std::string path = JoinNames(names);
            char real[PATH_MAX];
            if (stat(path.c_str(), &st) == 0 && realpath(path.c_str(), real))
                names = SplitHost(real);
            if (!names.empty()) names.pop_back();
        }
    }
    return names;
}
}  // namespace

void SetHostArguments(int count, const char* const* given) {
    arguments.assign(given, given + count);
}

int HostArgumentCount() { return static_cast<int>(arguments.size()); }

const char* HostArgument(int index) {
    return index >= 0 && index < HostArgumentCount() ? arguments[index].c_str() : nullptr;
}

void HostPrint(int stream, const char* text) {
    std::string host = NameToHost(text, CodePage::Oem);
    FILE* out = stream == 2 ? stderr : stdout;
    errno = 0;
    bool written = fwrite(host.data(), 1, host.size(), out) == host.size();
    if ((fflush(out) != 0 || !written) && out == stdout && !outputError)
        outputError = errno ? errno : EIO;
}

bool HostOutputFailed(char* reason, size_t size) {
    if (outputError && size) snprintf(reason, size, "%s", strerror(outputError));
    return outputError != 0;
}

size_t HideControlBytes(char* text) {
    unsigned char* to = reinterpret_cast<unsigned char*>(text);
    for (const unsigned char* c = to; *c; c++) {
        // U+0080 to U+009F, the C1 controls in UTF-8, which a terminal may take as CSI and
        // its kin just as ESC [: one "?" for the two bytes.
        if (c[0] == 0xC2 && c[1] >= 0x80 && c[1] <= 0x9F) {
            *to++ = '?';
            c++;
        } else {
            *to++ = *c < 32 || *c == 127 ? '?' : *c;
        }
    }
    *to = 0;
    return static_cast<size_t>(to - reinterpret_cast<unsigned char*>(text));
}

int HostReadLine(const char* hostPath, char* buffer, int size, char* reason, size_t reasonSize) {
    const bool standardInput = strcmp(hostPath, "-") == 0;
    errno = 0;
    FILE* in = standardInput ? stdin : fopen(hostPath, "rb");
    if (!in) {
        snprintf(reason, reasonSize, "%s", strerror(errno ? errno : EIO));
        return -1;
    }
    // No line of size characters takes more than 4 bytes each in UTF-8, and a carriage
    // return: reading stops there, so that /dev/zero or a pipe without a newline ends.
    const size_t most = 4 * static_cast<size_t>(size) + 1;
    std::string line;
    int c;
    while (line.size() <= most && (c = fgetc(in)) != EOF && c != '\n') line += static_cast<char>(c);
    // A folder opens, and its first read fails (EISDIR).
    const int readError = ferror(in) ? (errno ? errno : EIO) : 0;
    if (!standardInput) fclose(in);
    if (readError) {
        snprintf(reason, reasonSize, "%s", strerror(readError));
        return -1;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string dos;
    if (line.size() > most || !HostToName(line, CodePage::Oem, &dos) ||
        dos.size() >= static_cast<size_t>(size))
        return -2;
    memcpy(buffer, dos.c_str(), dos.size() + 1);
    return static_cast<int>(dos.size());
}

bool CurrentFolderUnnamed() {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) == nullptr;
}

bool HostPathToDos(const char* hostPath, char* dos, int size) {
    // "" names the current folder, as unzip takes it.
    std::string host = hostPath;
    if (host[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return false;
        host = std::string(cwd) + "/" + host;
    }
    // "." and ".." are settled here: the drive's folder is found by the path's own names.
    std::string clean = JoinNames(HostNames(host));
    std::string result;
    if (!HostToDosPath(clean, &result) || result.size() >= static_cast<size_t>(size)) return false;
    memcpy(dos, result.c_str(), result.size() + 1);
    return true;
}

bool DosPathToHost(const char* dosPath, char* host, int size) {
    HostPath path;
    if (ResolvePath(dosPath, CodePage::Oem, &path) != 0 ||
        path.host.size() >= static_cast<size_t>(size))
        return false;
    memcpy(host, path.host.c_str(), path.host.size() + 1);
    return true;
}
