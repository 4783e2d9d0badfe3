// Preloaded into mksfx by the stopped test: the first rename onto the path that
// SFX_FAIL_RENAME names fails with EPERM, as one onto an immutable file would; every other
// rename goes through.
#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

int (*realRename)(const char*, const char*);
bool failed;

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    if (!realRename)
        realRename =
            reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    const char* path = getenv("SFX_FAIL_RENAME");
    if (!failed && path && strcmp(to, path) == 0) {
        failed = true;
        errno = EPERM;
        return -1;
    }
    return realRename(from, to);
}
