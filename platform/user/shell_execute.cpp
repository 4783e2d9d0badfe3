// ShellExecute's "open": hands the document to the desktop's opener (xdg-open) with the file
// as its one argument and the folder as its working directory. No shell is involved, so a
// name from an archive cannot run a command by its text, and the opener is looked up in PATH's
// absolute folders only; the call does not wait. Each call is also recorded for tests (read
// through the headless screen).
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/host_fs.h"
#include "platform/user/headless_screen.h"

extern char** environ;

namespace {

headless::ShellCall last{};

// The host path of a DOS name, relative names taken in the given folder.
bool ToHost(const char* file, const char* directory, std::string* host) {
    std::string dos = file;
    bool absolute = dos.size() >= 2 && (dos[1] == ':' || dos[0] == '\\');
    if (!absolute && directory && *directory) {
        dos = directory;
        if (dos.back() != '\\') dos += '\\';
        dos += file;
    }
    HostPath path;
    if (ResolvePath(dos.c_str(), CodePage::Ansi, &path) != 0) return false;
    *host = path.host;
    return true;
}

// The opener's absolute path, from PATH's absolute folders only: a relative entry ("." or an
// empty one) would name the destination, where the archive may have put an xdg-open of its own.
bool FindOpener(std::string* opener) {
    const char* path = getenv("PATH");
    std::string folders = path ? path : "";
    for (size_t at = 0; at <= folders.size();) {
        size_t end = folders.find(':', at);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(at, end - at);
        at = end + 1;
        if (folder.empty() || folder[0] != '/') continue;
        std::string candidate = folder + "/xdg-open";
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            *opener = candidate;
            return true;
        }
    }
    return false;
}

void Spawn(const std::string& opener, const std::string& file, const std::string& directory) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::string name = "xdg-open", argument = file;
    char* argv[] = {name.data(), argument.data(), nullptr};
    // Not waited for: the program ends soon after Finish, and the opener outlives it.
    pid_t pid;
    posix_spawn(&pid, opener.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

const headless::ShellCall& LastShellCall() { return last; }

HINSTANCE ShellExecute(HWND, const char* operation, const char* file, const char* parameters,
                       const char* directory, int16_t show) {
    int count = last.count + 1;
    last = headless::ShellCall{operation ? operation : "",
                               file ? file : "",
                               parameters ? parameters : "",
                               directory ? directory : "",
                               show,
                               count};
    if (!operation || strcmp(operation, "open") != 0 || !file || !*file) return 31;
    std::string host, folder, opener;
    if (!ToHost(file, directory, &host)) return 2;  // file not found
    if (!FindOpener(&opener)) return 31;            // no application for the file
    if (directory && *directory) ToHost(directory, nullptr, &folder);
    Spawn(opener, host, folder);
    return 33;  // above 32: started
}
