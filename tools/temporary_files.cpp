#include "tools/temporary_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/kernel/ending_signals.h"
#include "tools/mksfx.h"

namespace {

// The list as the handler reads it: C strings in a fixed array, changed only while the
// signals are held, so the handler never sees it half changed. Room for a set's every
// volume and the folder's zip, the most one run makes.
constexpr int Capacity = MaxVolumes + 1;

struct Temporaries {
    char* names[Capacity];
    volatile sig_atomic_t count;
    sigset_t caught;  // the ending signals the program took over
    sigset_t before;  // the mask the outermost hold replaced
    int holds;
} list;

void RemoveAndEnd(int signal) {
    for (int i = 0; i < list.count; i++)
        if (list.names[i]) unlink(list.names[i]);
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    raise(signal);  // delivered as the handler returns, with the default action
}

// A name off the list leaves its slot empty, so that the rest keep their order: a set's
// volumes, named in the order they were made, are then each found near the front.
void Forget(const std::string& name) {
    for (int i = 0; i < list.count; i++) {
        if (list.names[i] && name == list.names[i]) {
            free(list.names[i]);
            list.names[i] = nullptr;
            break;
        }
    }
    int count = list.count;
    while (count > 0 && !list.names[count - 1]) count--;
    list.count = count;
}

}  // namespace

void RemoveTemporariesOnSignals() {
    list.caught = EndingSignals();
    for (int s = 1; s < NSIG; s++) {
        struct sigaction action = {}, old;
        if (sigismember(&list.caught, s) != 1) continue;
        if (sigaction(s, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) {
            sigdelset(&list.caught, s);
            continue;
        }
        action.sa_handler = RemoveAndEnd;
        action.sa_mask = EndingSignals();  // one handler at a time
        sigaction(s, &action, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
}

void HoldSignals() {
    if (list.holds++ == 0) sigprocmask(SIG_BLOCK, &list.caught, &list.before);
}

void ReleaseSignals() {
    if (--list.holds == 0) sigprocmask(SIG_SETMASK, &list.before, nullptr);
}

int CreateTemporary(std::string* name, int suffixLength) {
    std::vector<char> pattern(name->begin(), name->end());
    pattern.push_back(0);
    HoldSignals();
    int fd = -1;
    char* kept = nullptr;
    if (list.count == Capacity) {
        errno = EMFILE;
    } else if ((fd = mkostemps(pattern.data(), suffixLength, O_CLOEXEC)) >= 0 &&
               !(kept = strdup(pattern.data()))) {
        unlink(pattern.data());
        close(fd);
        fd = -1;
        errno = ENOMEM;
    }
    if (fd >= 0) {
        list.names[list.count] = kept;
        list.count = list.count + 1;
        *name = pattern.data();
    }
    int error = errno;
    ReleaseSignals();
    errno = error;
    return fd;
}

void RemoveTemporary(const std::string& name) {
    HoldSignals();
    unlink(name.c_str());
    Forget(name);
    ReleaseSignals();
}

bool RenameTemporary(const std::string& name, const std::string& path) {
    HoldSignals();
    bool renamed = rename(name.c_str(), path.c_str()) == 0;
    int error = errno;
    if (renamed) Forget(name);
    ReleaseSignals();
    errno = error;
    return renamed;
}

bool SetAside(const std::string& path, std::string* aside) {
    aside->clear();
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    std::string pattern = path + ".XXXXXX.old";
    HoldSignals();
    // A fresh file takes the name, then the one at path replaces it: the name is then surely
    // the program's own, whoever else writes in the folder.
    int fd = mkostemps(&pattern[0], 4, O_CLOEXEC);
    bool moved = fd >= 0 && close(fd) == 0 && rename(path.c_str(), pattern.c_str()) == 0;
    int error = errno;
    if (moved)
        *aside = pattern;
    else if (fd >= 0)
        unlink(pattern.c_str());
    ReleaseSignals();
    errno = error;
    return moved;
}
