/*
 * Runs the whole program against a throwaway folder tree and works out what it showed and wrote.
 * Each run rebuilds the drives, lists the tree, asks the start-up code for the destination, then
 * calls WinMain with an idle hook that plays the user. Afterwards the tree is listed again, and
 * the new paths are sorted by whether they lie below that destination. The environment variables,
 * shared state and headless screen are global, so sandboxes must not overlap.
 */
#include "support/hostile_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "archive/state.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/host_fs.h"
#include "platform/kernel/settings.h"
#include "platform/user/headless_screen.h"
#include "support/fixtures.h"
#include "support/scripted_user.h"
#include "support/zip_entries.h"
#include "ui/ids.h"
#include "ui/startup.h"

int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int16_t show);

namespace fs = std::filesystem;

namespace {

// No run needs this many answers: more means the program keeps asking.
constexpr int MaxAnswers = 300;

const char* const Saved[] = {"W16_DRIVE_C", "W16_DRIVE_Z", "W16_MODULE", "W16_ENV_TEMP"};

std::set<std::string> TreeOf(const std::string& root) {
    std::set<std::string> paths;
    // With an error code the walk ends at a failure instead of throwing, so a missing root gives
    // an empty set.
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error);
         it != fs::recursive_directory_iterator(); it.increment(error))
        paths.insert(fs::relative(it->path(), root).string());
    return paths;
}

// The slash test keeps siblings apart: c/OUT/a is below c/OUT, but c/OUT2/a and c/OUT itself are
// not. Nothing is below an empty folder name.
bool IsBelow(const std::string& path, const std::string& folder) {
    return !folder.empty() && path.size() > folder.size() &&
           path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// A folder gets its permissions before the increment descends into it. Links are passed over
// because fs::permissions would follow them, perhaps out of the root.
void MakeWritable(const std::string& root) {
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(root, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        if (!it->is_symlink())
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
}

}  // namespace

bool HostileRun::Showed(const std::string& text) const {
    for (const std::string& screen : shown)
        if (screen.find(text) != std::string::npos) return true;
    return false;
}

HostileSandbox::HostileSandbox() {
    for (const char* name : Saved) unsetenv(name);
    setenv("W16_DRIVE_C", driveC().c_str(), 1);
    setenv("W16_DRIVE_Z", (root() + "/z").c_str(), 1);
    setenv("W16_MODULE", (driveC() + "/SETUP.EXE").c_str(), 1);
    setenv("W16_ENV_TEMP", "C:\\TEMP", 1);
}

HostileSandbox::~HostileSandbox() {
    for (const char* name : Saved) unsetenv(name);
    W16ReloadSettings();
    headless::SetIdleHook(nullptr);
    headless::Reset();
}

HostileRun HostileSandbox::Run(const std::vector<uint8_t>& exe, const std::string& password,
                               const std::function<void()>& prepare,
                               const std::function<void()>& atStart) {
    HostileRun run;
    // An earlier run may have left read-only folders, whose contents remove_all could not delete.
    MakeWritable(root());
    std::error_code ignored;
    fs::remove_all(driveC(), ignored);
    fs::remove_all(root() + "/z", ignored);
    fs::create_directories(driveC() + "/TEMP");
    fs::create_directories(root() + "/z");
    WriteBytes(driveC() + "/SETUP.EXE", exe);
    if (prepare) prepare();
    const std::set<std::string> before = TreeOf(root());
    W16ReloadSettings();

    // The destination the program will choose, read the way its start-up reads it.
    ResetState();
    // This trial start-up can leave the archive open; it is closed and the state reset so that
    // WinMain starts afresh.
    StartUp(1);
    std::string destination = sfx.destDir;
    if (sfx.archiveFile >= 0) dos_close(sfx.archiveFile);
    ResetState();

    headless::Reset();
    // With no password given, a password box is declined like other screens.
    bool passwordTyped = password.empty();
    headless::SetIdleHook([&] {
        Screen screen;
        // Call 301 gives up. A call with no active screen also returns false, but does not by
        // itself set gaveUp.
        if (++run.answers > MaxAnswers || !screen.active()) {
            run.gaveUp = run.answers > MaxAnswers;
            return false;
        }
        run.shown.push_back(screen.describe());
        HWND edit = screen.controlById(TextField);
        if (!passwordTyped && edit && (GetWindowLong(edit, GWL_STYLE) & ES_PASSWORD)) {
            passwordTyped = true;
            screen.type(password);
            screen.pressEnter();
            return true;
        }
        // The order matters: OK is pressed only on a screen that has neither No nor Cancel.
        for (const char* label : {"No", "Cancel", "OK"}) {
            if (HWND button = screen.control(label)) {
                screen.clickCenter(button);
                return true;
            }
        }
        screen.pressEscape();
        return true;
    });
    if (atStart) atStart();
    run.result = WinMain(1, 0, "", 1);
    // The hook holds references to locals of this function, so it must go before the return.
    headless::SetIdleHook(nullptr);
    headless::Reset();

    W16ReloadSettings();
    HostPath resolved;
    if (!destination.empty() && ResolvePath(destination.c_str(), CodePage::Oem, &resolved) == 0 &&
        resolved.exists && S_ISDIR(resolved.st.st_mode)) {
        std::string relative = fs::relative(resolved.host, root()).string();
        // A destination outside the sandbox leaves run.destination empty, so every new path then
        // counts as outside.
        if (relative.compare(0, 2, "..") != 0) run.destination = relative;
    }
    for (const std::string& path : TreeOf(root())) {
        // Paths that existed before are skipped, so a change to the module is found by comparing
        // its bytes below.
        if (before.count(path)) continue;
        run.created.push_back(path);
        // The destination itself and the folders on the way to it may be made.
        bool onTheWay = path == run.destination || IsBelow(run.destination, path);
        if (!IsBelow(path, run.destination) && !onTheWay) run.outside.push_back(path);
        if (IsBelow(path, run.destination) && fs::is_regular_file(root() + "/" + path))
            run.files.push_back(
                {path.substr(run.destination.size() + 1), ReadHostFile(root() + "/" + path)});
    }
    run.moduleChanged = ReadBytes(driveC() + "/SETUP.EXE") != exe;
    return run;
}
