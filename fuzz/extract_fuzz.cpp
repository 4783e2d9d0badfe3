// The whole quiet-mode extraction of an arbitrary self-extractor into a fresh folder, C:\OUT,
// with a user who answers every question with No (or Cancel, or OK where that is the only
// way out) and who types the password "secret" once per run. Every run must end; nothing may
// appear outside C:\OUT, the module must stay as it was, and no handle may stay open.
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/state.h"
#include "fuzz/sandbox.h"
#include "platform/kernel/dos.h"
#include "platform/user/headless_screen.h"
#include "support/scripted_user.h"
#include "ui/main_window.h"
#include "ui/startup.h"

namespace {

constexpr char Destination[] = "C:\\OUT";
// No run of a sane program needs this many answers: more means it keeps asking.
constexpr int MaxAnswers = 2000;
// Output files are cut at this size (the write then fails like on a full disk), so that
// high-ratio entries cost a bounded time.
constexpr rlim_t MaxOutputFile = 8 << 20;

int answers;
bool passwordTyped;

bool IsPasswordPrompt(Screen& screen) {
    HWND edit = screen.controlById(111);
    return edit && (GetWindowLong(edit, GWL_STYLE) & ES_PASSWORD);
}

bool Answer() {
    FUZZ_CHECK(++answers <= MaxAnswers, "the program asked more than %d questions", MaxAnswers);
    Screen screen;
    FUZZ_CHECK(screen.active() != 0, "the program waits with no window to answer:\n%s",
               screen.describe().c_str());
    if (IsPasswordPrompt(screen) && !passwordTyped) {
        passwordTyped = true;
        screen.type("secret");
        screen.pressEnter();
        return true;
    }
    for (const char* label : {"No", "Cancel", "OK"}) {
        if (HWND button = screen.control(label)) {
            screen.clickCenter(button);
            return true;
        }
    }
    screen.pressEscape();
    return true;
}

bool Below(const std::string& path, const std::string& folder) {
    return path.compare(0, folder.size(), folder) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitSandbox();
    struct rlimit limit = {MaxOutputFile, MaxOutputFile};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_IGN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > MaxOutputFile) return 0;
    fuzz::RemoveTree(fuzz::DriveC() + "/OUT");
    headless::Reset();
    headless::SetIdleHook(Answer);
    answers = 0;
    passwordTyped = false;
    fuzz::LoadModule(data, size);

    StartUp(1);
    sfx.quietMode = 1;
    CopyString(sfx.destDir, Destination, sizeof sfx.destDir);
    QuietStart();

    FUZZ_CHECK(strcmp(sfx.destDir, Destination) == 0, "destDir is %.260s after the run",
               sfx.destDir);
    EndRun();
    headless::SetIdleHook(nullptr);
    headless::Reset();

    for (const std::string& path : fuzz::Tree(fuzz::DriveC()))
        FUZZ_CHECK(path == "SETUP.EXE" || path == "TEMP/" || Below(path, "OUT/"),
                   "the run made C:\\%s, outside the destination", path.c_str());
    for (const std::string& path : fuzz::Tree(fuzz::DriveZ()))
        FUZZ_CHECK(false, "the run made Z:\\%s, outside the destination", path.c_str());
    std::vector<uint8_t> module = fuzz::HostBytes(fuzz::ModuleHost());
    FUZZ_CHECK(module.size() == size && (size == 0 || memcmp(module.data(), data, size) == 0),
               "the run changed its own module");
    FUZZ_CHECK(!fuzz::HandleLeaked(), "the run left a handle open");
    return 0;
}
