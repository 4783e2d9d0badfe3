// The presenter the stub starts with: the desktop's when one is reachable. Without one the
// program still runs as long as it shows nothing (a quiet extraction; its questions go to
// standard error, see CanShow); the first window it has to show, or the first time it waits
// for its user, ends it with a message saying so, instead of leaving it waiting for a person
// who cannot see it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/kernel/codepage.h"
#include "platform/present/native.h"

namespace {

class NoDisplayPresenter : public Presenter {
  public:
    std::string program, reason;

    int ScreenWidth() override { return 640; }
    int ScreenHeight() override { return 480; }
    int PixelsPerInch() override { return 96; }
    void Present(const std::vector<SurfaceView>& stack, const ScreenRect&) override {
        if (!stack.empty()) End(stack.back().title);
    }
    bool PollInput(InputEvent*) override { return false; }
    bool CanShow() override { return false; }
    bool WaitInput() override {
        End(nullptr);
        return false;
    }

  private:
    [[noreturn]] void End(const char* title) {
        if (title)
            std::fprintf(
                stderr, "%s: cannot show the window \"%s\": no display is available (%s).\n",
                program.c_str(), NameToHost(title, CodePage::Ansi).c_str(), reason.c_str());
        else
            std::fprintf(stderr,
                         "%s: the program waits for its user, and no display is available (%s).\n",
                         program.c_str(), reason.c_str());
        std::fflush(nullptr);
        std::_Exit(NoDisplayExitCode);
    }
};

NoDisplayPresenter none;

// The desktop's presenter, or none, chosen when the program first asks anything of it (a
// window, a metric, input): a run that never does (-l, -t, -q) never connects, so a display
// that does not answer (a stopped X server, a far host) cannot hold it up.
class FirstUsePresenter : public Presenter {
  public:
    Presenter* chosen = nullptr;

    int ScreenWidth() override { return Chosen().ScreenWidth(); }
    int ScreenHeight() override { return Chosen().ScreenHeight(); }
    // Every presenter the host opens has the layer's 96 pixels per inch: the start-up's fonts
    // are measured without connecting, so that a quiet run that shows nothing never does.
    int PixelsPerInch() override { return chosen ? chosen->PixelsPerInch() : 96; }
    void Present(const std::vector<SurfaceView>& stack, const ScreenRect& dirty) override {
        Chosen().Present(stack, dirty);
    }
    // Before anything was shown no input can be waiting: a pump of messages does not connect.
    bool PollInput(InputEvent* event) override { return chosen && chosen->PollInput(event); }
    bool WaitInput() override { return Chosen().WaitInput(); }
    bool CanShow() override { return Chosen().CanShow(); }
    void Fit(int width, int height) override { Chosen().Fit(width, height); }

  private:
    Presenter& Chosen() {
        if (!chosen) {
            Presenter* native = OpenNativePresenter(&none.reason);
            chosen = native ? native : &none;
            InstallPresenter(chosen);
        }
        return *chosen;
    }
};

FirstUsePresenter firstUse;

}  // namespace

void InstallHostPresenter(const char* programName) {
    none.program = programName && *programName ? programName : "sfxstub";
    InstallPresenter(&firstUse);
}

void LeaveDisplay(const char* reason) {
    firstUse.chosen = &none;
    InstallPresenter(&none);
    CloseNativePresenter();
    none.reason = reason;
}
