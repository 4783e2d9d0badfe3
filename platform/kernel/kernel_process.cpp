// The kernel's process information: the module's own file and the Windows version.
#include <sys/auxv.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/host_fs.h"
#include "platform/kernel/kernel.h"

namespace {

// The program's own file, found when it starts (before anything changes the current folder):
// the name it was started by, as the kernel passed it in the auxiliary vector, with links and
// relative parts resolved. /proc is not needed, nor mounted in every root.
std::string FindOwnFile() {
    char resolved[PATH_MAX];
    auto name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (name && *name && realpath(name, resolved)) return resolved;
    ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    return n > 0 ? std::string(resolved, static_cast<size_t>(n)) : std::string();
}

const std::string ownFile = FindOwnFile();

}  // namespace

int GetModuleFileName(HINSTANCE, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // The stub is its own archive; W16_MODULE names another file to play the module.
    std::string host;
    if (const char* module = getenv("W16_MODULE"); module && *module) {
        host = module;
        char cwd[PATH_MAX];
        if (host[0] != '/' && getcwd(cwd, sizeof cwd)) host = std::string(cwd) + "/" + host;
    } else {
        if (ownFile.empty()) {
            buffer[0] = 0;
            return 0;
        }
        host = ownFile;
    }
    std::string dos;
    HostToDosPath(host, &dos);
    // Cut to the buffer, as the kernel does; the caller sees the count copied.
    size_t n = dos.size() < static_cast<size_t>(size) ? dos.size() : size - 1;
    memcpy(buffer, dos.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

DWORD GetVersion() {
    // Low byte major, high byte minor; the high word is the DOS version (7.0 under 3.95).
    int major = 3, minor = 95;
    if (const char* setting = getenv("W16_WINVER"); setting && *setting) {
        char* end;
        long m = strtol(setting, &end, 10);
        if (end != setting && m >= 0 && m < 256) {
            major = static_cast<int>(m);
            minor = 0;
            if (*end == '.') {
                const char* digits = end + 1;
                long n = strtol(digits, &end, 10);
                // "3.1" is 3.10, as Windows numbers its versions.
                if (end - digits == 1) n *= 10;
                if (end != digits && n >= 0 && n < 256) minor = static_cast<int>(n);
            }
        }
    }
    DWORD dos = (major > 3 || minor >= 95) ? 0x0700 : 0x0500;
    return (dos << 16) | (static_cast<DWORD>(minor) << 8) | static_cast<DWORD>(major);
}
