// The headless presenter: a virtual screen in memory whose input is injected by code. When the
// program waits and no input is pending, it asks the idle hook (the scripted user of a test)
// for some; without a hook, or when the hook has nothing more to do, the wait ends the run.
#include <cstdio>
#include <deque>
#include <functional>

#include "platform/present/headless.h"

void Framebuffer::Resize(int w, int h, uint32_t fill) {
    width = w < 0 ? 0 : w;
    height = h < 0 ? 0 : h;
    pixels.assign(static_cast<size_t>(width) * height, fill);
}

namespace {

class HeadlessPresenter : public Presenter {
  public:
    int width = 640, height = 480, pixelsPerInch = 96;
    std::deque<InputEvent> input;
    std::function<bool()> hook;
    bool abandoned = false;
    bool inHook = false;
    std::string (*describe)() = nullptr;

    int ScreenWidth() override { return width; }
    int ScreenHeight() override { return height; }
    int PixelsPerInch() override { return pixelsPerInch; }
    void Present(const std::vector<SurfaceView>&, const ScreenRect&) override {}
    bool PollInput(InputEvent* event) override {
        if (input.empty()) return false;
        *event = input.front();
        input.pop_front();
        return true;
    }
    bool WaitInput() override {
        if (!input.empty()) return true;
        if (abandoned || inHook) return false;
        if (!hook) {
            std::fprintf(stderr, "The program waits for input and no one is there to give it.\n%s",
                         describe ? describe().c_str() : "");
            abandoned = true;
            return false;
        }
        inHook = true;
        bool more = hook();
        inHook = false;
        if (!more || input.empty()) {
            abandoned = true;
            return false;
        }
        return true;
    }
};

HeadlessPresenter& Headless() {
    static HeadlessPresenter presenter;
    return presenter;
}

Presenter* installed = nullptr;

}  // namespace

Presenter& CurrentPresenter() { return installed ? *installed : Headless(); }
void InstallPresenter(Presenter* presenter) { installed = presenter; }

namespace headless {

void ResetPresenter(int width, int height, int pixelsPerInch) {
    HeadlessPresenter& p = Headless();
    p.width = width;
    p.height = height;
    p.pixelsPerInch = pixelsPerInch;
    p.input.clear();
    p.abandoned = false;
}

void SetDescriber(std::string (*describe)()) { Headless().describe = describe; }
void SetIdleHook(std::function<bool()> hook) { Headless().hook = std::move(hook); }
bool Abandoned() { return Headless().abandoned; }

void Inject(const InputEvent& event) { Headless().input.push_back(event); }

void InjectKey(uint16_t virtualKey, uint8_t character, bool down) {
    InputEvent e{down ? InputEvent::KeyDown : InputEvent::KeyUp};
    e.virtualKey = virtualKey;
    e.character = character;
    Inject(e);
}

void InjectMouse(InputEvent::Kind kind, int x, int y) {
    InputEvent e{kind};
    e.x = static_cast<int16_t>(x);
    e.y = static_cast<int16_t>(y);
    Inject(e);
}

}  // namespace headless
