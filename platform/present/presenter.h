// The seam between the window layer and the screen: the layer draws every top-level window
// into its own framebuffer and hands the presenter the stack of windows to show; the presenter
// gives back input. Two presenters exist: the headless one (a virtual screen driven by code)
// and a native one that shows the windows on the host's desktop.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// 0x00RRGGBB pixels, row by row.
struct Framebuffer {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    void Resize(int w, int h, uint32_t fill);
    uint32_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
};

// One visible top-level window as the presenter sees it: its framebuffer at a screen position,
// with what a desktop needs to show it as a window of its own (the pointers stay valid for the
// call that receives the view).
struct SurfaceView {
    const Framebuffer* pixels;
    int x, y;
    uint16_t id = 0;         // the window's handle, stable while the window exists
    uint16_t owner = 0;      // the top-level window it belongs to (dialogs), or 0
    const char* title = "";  // in the program's code page (UTF-8)
    bool topmost = false;    // kept above every window that is not topmost
    bool active = false;     // the window that takes the keyboard
    bool popup = false;      // no caption: a menu that takes no focus of its own
};

struct ScreenRect {
    int left, top, right, bottom;
};

// Raw input, in screen coordinates. Keys carry the virtual key and the character it types
// (0 for keys that type none).
struct InputEvent {
    enum Kind : uint8_t { MouseMove, MouseDown, MouseUp, KeyDown, KeyUp } kind;
    int16_t x = 0, y = 0;
    uint16_t virtualKey = 0;
    uint8_t character = 0;
};

class Presenter {
  public:
    virtual ~Presenter() = default;
    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;
    virtual int PixelsPerInch() = 0;
    // Shows the windows, bottom first; `dirty` is the part of the screen that changed.
    virtual void Present(const std::vector<SurfaceView>& stack, const ScreenRect& dirty) = 0;
    // Takes the next input event without waiting; false when none is pending.
    virtual bool PollInput(InputEvent* event) = 0;
    // Blocks until input may be pending. False when no input will ever come: the program is
    // then told to quit.
    virtual bool WaitInput() = 0;
    // False where no window can be seen (no display): message boxes and dialogs then tell
    // their text on standard error instead and take the answer that changes nothing.
    virtual bool CanShow() { return true; }
    // A top-level window of width x height of this screen is about to be placed (the layer
    // tells of each message box and dialog, the program of its main window): a presenter that
    // shows the screen enlarged (a dense desktop) enlarges it less, down to not at all, until
    // such a window fits on the desktop. The enlargement only ever goes down, so a window shown
    // later keeps the scale the largest one so far needed.
    virtual void Fit(int width, int height) {
        (void)width;
        (void)height;
    }
};

// The presenter in use; the headless one unless another was installed.
Presenter& CurrentPresenter();
void InstallPresenter(Presenter* presenter);  // nullptr: back to the headless one
