#include "platform/kernel/host_args.h"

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

int HostReadLine(const char* hostPath, char* buffer, int size) {
    const bool standardInput = strcmp(hostPath, "-") == 0;
    FILE* in = standardInput ? stdin : fopen(hostPath, "rb");
    if (!in) return -1;
    // No line of size characters takes more than 4 bytes each in UTF-8, and a carriage
    // return: reading stops there, so that /dev/zero or a pipe without a newline ends.
    const size_t most = 4 * static_cast<size_t>(size) + 1;
    std::string line;
    int c;
    while (line.size() <= most && (c = fgetc(in)) != EOF && c != '\n') line += static_cast<char>(c);
    bool failed = ferror(in) != 0;
    if (!standardInput) fclose(in);
    if (failed) return -1;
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
    std::string host = hostPath;
    if (host.empty()) return false;
    if (host[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return false;
        host = std::string(cwd) + "/" + host;
    }
    // "." and ".." are settled here: the drive's folder is found by the path's own names.
    std::vector<std::string> names = SplitHost(host);
    std::string clean;
    for (const std::string& name : names) clean += "/" + name;
    if (clean.empty()) clean = "/";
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
