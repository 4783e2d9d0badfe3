/*
 * Gives a fuzz process a private host folder whose subfolders c and z stand in for the DOS drives,
 * with helpers to load an input and inspect what a run left. InitSandbox comes first: it fills the
 * shared root and drive paths and passes them on through the environment. LoadModule then prepares
 * a run, and HostBytes, Tree and HandleLeaked examine it afterwards. Normal exit, a sanitizer
 * report and Fail all clean up through RemoveRoot.
 */
#include "fuzz/sandbox.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "archive/state.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/settings.h"

namespace fs = std::filesystem;

// Present when a sanitizer is linked in: run at its report, which skips the exit handlers.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace fuzz {
namespace {

std::string root, driveC, driveZ;
int16_t firstHandle = -1;

// An empty root means no folder was made yet, as when Fail is called from InitSandbox. A second
// call does no harm, because RemoveTree ignores errors.
void RemoveRoot() {
    if (!root.empty()) RemoveTree(root);
}

}  // namespace

void InitSandbox() {
    if (!root.empty()) return;
    // One folder per process: the jobs of -fork and -jobs share the environment, and would
    // otherwise write the same module and outputs at once.
    std::error_code ignored;
    fs::path base;
    if (const char* given = getenv("SFX_FUZZ_TMP"); given && *given) {
        base = given;
        fs::create_directories(base);
    } else {
        base = fs::is_directory("/dev/shm", ignored) ? fs::path("/dev/shm")
                                                     : fs::temp_directory_path();
    }
    std::string pattern = (base / ("sfxfuzz-" + std::to_string(getpid()) + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (!mkdtemp(pattern.data())) Fail("cannot make a sandbox in %s", base.c_str());
    root = pattern;
    atexit(RemoveRoot);
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(RemoveRoot);
    root = fs::canonical(root).string();
    driveC = root + "/c";
    driveZ = root + "/z";
    fs::create_directories(driveC + "/TEMP");
    fs::create_directories(driveZ);
    setenv("W16_DRIVE_C", driveC.c_str(), 1);
    setenv("W16_DRIVE_Z", driveZ.c_str(), 1);
    setenv("W16_MODULE", ModuleHost().c_str(), 1);
    setenv("W16_ENV_TEMP", "C:\\TEMP", 1);
    // The variables must be set before this call, which reads the settings again.
    W16ReloadSettings();
}

const std::string& DriveC() { return driveC; }
const std::string& DriveZ() { return driveZ; }
std::string ModuleHost() { return driveC + "/SETUP.EXE"; }

// The inner scope closes the stream, so the whole input is on disk before the settings are
// reloaded.
void LoadModule(const uint8_t* data, size_t size) {
    {
        std::ofstream out(ModuleHost(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) Fail("cannot write the module %s", ModuleHost().c_str());
    }
    W16ReloadSettings();
    ResetState();
}

std::vector<uint8_t> HostBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return bytes;
    if (fseek(file, 0, SEEK_END) == 0) {
        long size = ftell(file);
        if (size > 0) {
            bytes.resize(static_cast<size_t>(size));
            fseek(file, 0, SEEK_SET);
            // Trims the buffer to what was really read. A missing file and an empty one both give
            // an empty vector.
            bytes.resize(fread(bytes.data(), 1, bytes.size(), file));
        }
    }
    fclose(file);
    return bytes;
}

std::vector<std::string> Tree(const std::string& folder) {
    std::vector<std::string> paths;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::string relative = fs::relative(it->path(), folder).string();
        // A link to a folder is listed without the slash, as the walk does not descend into it.
        if (it->is_directory() && !it->is_symlink()) relative += "/";
        paths.push_back(relative);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Permissions are widened on a folder before the iterator steps into it, so a locked subfolder can
// still be listed. Links are skipped because the change would hit their target.
void RemoveTree(const std::string& host) {
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(host, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        if (!it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::permissions(host, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(host, ignored);
}

bool HandleLeaked() {
    int16_t handle = dos_open(ModuleDos);
    if (handle < 0) Fail("the module %s cannot be opened", ModuleDos);
    dos_close(handle);
    // The first call only sets the baseline: with 5 stored, a later probe that gets 6 reports a
    // leak.
    if (firstHandle < 0) firstHandle = handle;
    return handle != firstHandle;
}

void Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fprintf(stderr, "FUZZ FINDING: ");
    vfprintf(stderr, format, args);
    fprintf(stderr, "\n");
    va_end(args);
    RemoveRoot();  // abort skips the exit handlers; the input itself reproduces the run
    abort();
}

}  // namespace fuzz
