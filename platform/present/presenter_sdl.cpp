// The native presenter: every top-level window of the layer is one borderless window on the
// host's desktop (SDL over X11 or Wayland) showing the layer's own pixels, frame and caption
// included, placed, stacked and titled as the layer says. Mouse and keyboard input from those
// windows comes back in the layer's screen coordinates; the layer itself decides which of its
// windows the input is for, so a disabled owner of a dialog ignores clicks as it should.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/codepage.h"
#include "platform/present/native.h"
#include "platform/present/sdl_keys.h"
#include "platform/windows.h"

#if defined(__SANITIZE_ADDRESS__)
#define W16_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define W16_LEAK_CHECKS 1
#endif
#endif
#ifdef W16_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// What the host's display libraries allocate while SDL starts and stops its video and makes
// and destroys windows (D-Bus, the X input method, modules loaded and unloaded) they keep for
// the process; the leak checker is told to pass it over.
struct HostLibraryAllocations {
#ifdef W16_LEAK_CHECKS
    HostLibraryAllocations() { __lsan_disable(); }
    ~HostLibraryAllocations() { __lsan_enable(); }
#else
    HostLibraryAllocations() {}
#endif
};

struct NativeWindow {
    SDL_Window* window = nullptr;
    SDL_Surface* shown = nullptr;  // the pixels the window shows, to repaint it when exposed
    int x = 0, y = 0, width = 0, height = 0;  // the layer's screen coordinates
    std::string title;
    bool topmost = false;
    bool popup = false;
};

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

class NativePresenter : public Presenter {
  public:
    bool Open(std::string* why);
    void Close();

    int ScreenWidth() override { return screen.w; }
    int ScreenHeight() override { return screen.h; }
    // The dialog units of the pages are laid out for the usual 96 pixels per inch; the host's
    // own figure is often a guess and would only scale the fonts, not the frames.
    int PixelsPerInch() override { return 96; }
    void Present(const std::vector<SurfaceView>& stack, const ScreenRect& dirty) override;
    bool PollInput(InputEvent* event) override;
    bool WaitInput() override;

  private:
    void Create(NativeWindow& n, const SurfaceView& v);
    void Destroy(NativeWindow& n);
    void Arrange(NativeWindow& n, const SurfaceView& v);
    void CopyPixels(NativeWindow& n, const Framebuffer& fb, int left, int top, int right,
                    int bottom);
    void Repaint(NativeWindow& n);
    void Restack(const std::vector<SurfaceView>& stack);
    NativeWindow* FromSdl(Uint32 sdlWindow);
    void Translate(const SDL_Event& e);
    void Mouse(InputEvent::Kind kind, Uint32 sdlWindow, int x, int y);
    void Key(const SDL_KeyboardEvent& e);
    void Text(const char* utf8, uint16_t virtualKey);
    void Push(InputEvent::Kind kind, uint16_t virtualKey, uint8_t character);
    void CheckRelease();

    SDL_Rect screen{0, 0, 640, 480};
    bool x11 = false;
    std::map<uint16_t, NativeWindow> windows;  // by the layer's handle
    std::vector<uint16_t> stacking;            // the desktop's order as last arranged, bottom first
    uint16_t focused = 0;
    std::deque<InputEvent> pending;
    bool buttonHeld = false;
    bool releaseTaken = false;  // a release was made up from the pointer's state; drop the real one
    int dragOffsetX = 0, dragOffsetY = 0;  // layer position minus desktop position, while held
};

bool NativePresenter::Open(std::string* why) {
    HostLibraryAllocations hostLibraries;
    // Ctrl+C in a terminal ends the program as usual, the screen saver may run, and closing the
    // last window is the layer's business.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    std::string error;
    auto attempt = [&](const char* driver) {
        if (driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        error = SDL_GetError();
        return false;
    };
    bool opened;
    if (Set("SDL_VIDEODRIVER")) {
        opened = attempt(nullptr);
    } else if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
        // Other SDL drivers would take over the console or draw nowhere.
        *why = "DISPLAY and WAYLAND_DISPLAY are not set";
        return false;
    } else {
        opened =
            (Set("DISPLAY") && attempt("x11")) || (Set("WAYLAND_DISPLAY") && attempt("wayland"));
    }
    if (!opened) {
        std::string name = Set("DISPLAY")           ? std::getenv("DISPLAY")
                           : Set("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY")
                                                    : "";
        *why = "the display " + name + " cannot be opened: " + error;
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    x11 = driver && std::strcmp(driver, "x11") == 0;
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) screen = bounds;
    SDL_StartTextInput();
    return true;
}

// The windows go; the display connection stays until the process ends. Closing it would
// unload the X libraries SDL opened, and what they keep for the whole run would then look lost
// to a leak checker.
void NativePresenter::Close() {
    HostLibraryAllocations hostLibraries;
    for (auto& [id, n] : windows) Destroy(n);
    windows.clear();
    stacking.clear();
    pending.clear();
}

void NativePresenter::Create(NativeWindow& n, const SurfaceView& v) {
    HostLibraryAllocations hostLibraries;
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
    // A menu is not managed by the desktop: it takes no focus and stays where it is put.
    if (v.popup) flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
    if (v.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    n.title = v.title;
    n.x = v.x;
    n.y = v.y;
    n.width = v.pixels->width > 0 ? v.pixels->width : 1;
    n.height = v.pixels->height > 0 ? v.pixels->height : 1;
    n.topmost = v.topmost;
    n.popup = v.popup;
    n.window = SDL_CreateWindow(NameToHost(n.title, CodePage::Ansi).c_str(), screen.x + n.x,
                                screen.y + n.y, n.width, n.height, flags);
    if (!n.window) return;
    n.shown = SDL_CreateRGBSurfaceWithFormat(0, n.width, n.height, 32, SDL_PIXELFORMAT_RGB888);
    if (v.owner && !v.popup) {
        auto owner = windows.find(v.owner);
        if (owner != windows.end() && owner->second.window)
            SDL_SetWindowModalFor(n.window, owner->second.window);
    }
    CopyPixels(n, *v.pixels, 0, 0, n.width, n.height);
    SDL_ShowWindow(n.window);
    // A window manager may have placed it elsewhere; the layer's place holds.
    int ax, ay;
    SDL_GetWindowPosition(n.window, &ax, &ay);
    if (ax != screen.x + n.x || ay != screen.y + n.y)
        SDL_SetWindowPosition(n.window, screen.x + n.x, screen.y + n.y);
    Repaint(n);
    stacking.push_back(v.id);
}

void NativePresenter::Destroy(NativeWindow& n) {
    HostLibraryAllocations hostLibraries;
    if (n.window) SDL_DestroyWindow(n.window);
    if (n.shown) SDL_FreeSurface(n.shown);
    n.window = nullptr;
    n.shown = nullptr;
}

// Title, place, size and the topmost state follow the layer's window.
void NativePresenter::Arrange(NativeWindow& n, const SurfaceView& v) {
    if (n.title != v.title) {
        n.title = v.title;
        SDL_SetWindowTitle(n.window, NameToHost(n.title, CodePage::Ansi).c_str());
    }
    if (n.topmost != v.topmost) {
        n.topmost = v.topmost;
        SDL_SetWindowAlwaysOnTop(n.window, v.topmost ? SDL_TRUE : SDL_FALSE);
    }
    int width = v.pixels->width > 0 ? v.pixels->width : 1,
        height = v.pixels->height > 0 ? v.pixels->height : 1;
    if (width != n.width || height != n.height) {
        n.width = width;
        n.height = height;
        SDL_SetWindowSize(n.window, width, height);
        if (n.shown) SDL_FreeSurface(n.shown);
        n.shown = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
        CopyPixels(n, *v.pixels, 0, 0, width, height);
    }
    if (v.x != n.x || v.y != n.y) {
        n.x = v.x;
        n.y = v.y;
        SDL_SetWindowPosition(n.window, screen.x + n.x, screen.y + n.y);
    }
}

// Takes a part of the layer's framebuffer (window coordinates) and puts it on the screen.
void NativePresenter::CopyPixels(NativeWindow& n, const Framebuffer& fb, int left, int top,
                                 int right, int bottom) {
    if (!n.shown) return;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > fb.width) right = fb.width;
    if (bottom > fb.height) bottom = fb.height;
    if (right > n.shown->w) right = n.shown->w;
    if (bottom > n.shown->h) bottom = n.shown->h;
    if (left >= right || top >= bottom) return;
    for (int y = top; y < bottom; y++)
        std::memcpy(static_cast<uint8_t*>(n.shown->pixels) +
                        static_cast<size_t>(y) * n.shown->pitch + left * 4,
                    fb.pixels.data() + static_cast<size_t>(y) * fb.width + left,
                    static_cast<size_t>(right - left) * 4);
    SDL_Surface* target = SDL_GetWindowSurface(n.window);
    if (!target) return;
    SDL_Rect part{left, top, right - left, bottom - top};
    SDL_Rect to = part;
    SDL_BlitSurface(n.shown, &part, target, &to);
    SDL_UpdateWindowSurfaceRects(n.window, &part, 1);
}

// The whole window again, after the desktop lost what it showed (exposure, a new surface).
void NativePresenter::Repaint(NativeWindow& n) {
    if (!n.window || !n.shown) return;
    SDL_Surface* target = SDL_GetWindowSurface(n.window);
    if (!target) return;
    SDL_BlitSurface(n.shown, nullptr, target, nullptr);
    SDL_UpdateWindowSurface(n.window);
}

// The desktop's stacking follows the layer's (owned and topmost windows above the others are
// already in its order); the layer's active window gets the keyboard.
void NativePresenter::Restack(const std::vector<SurfaceView>& stack) {
    std::vector<uint16_t> wanted;
    for (const SurfaceView& v : stack)
        if (windows.count(v.id) && windows[v.id].window) wanted.push_back(v.id);
    size_t same = 0;
    while (same < wanted.size() && same < stacking.size() && wanted[same] == stacking[same]) same++;
    bool restacked = same < wanted.size() || stacking.size() != wanted.size();
    if (same < wanted.size())
        for (size_t i = same; i < wanted.size(); i++) SDL_RaiseWindow(windows[wanted[i]].window);
    stacking = wanted;
    uint16_t active = 0;
    for (const SurfaceView& v : stack)
        if (v.active && !v.popup && windows.count(v.id) && windows[v.id].window) active = v.id;
    if (active && (active != focused || restacked)) SDL_SetWindowInputFocus(windows[active].window);
    focused = active;
}

// Windows that went are taken off the desktop last, once the keyboard has moved to the window
// that is active now: keys typed meanwhile would otherwise go to no window at all.
void NativePresenter::Present(const std::vector<SurfaceView>& stack, const ScreenRect& dirty) {
    HostLibraryAllocations hostLibraries;
    for (const SurfaceView& v : stack) {
        auto [it, created] = windows.try_emplace(v.id);
        NativeWindow& n = it->second;
        if (!created && n.window && n.popup != v.popup) {
            Destroy(n);
            created = true;
        }
        if (created || !n.window) {
            stacking.erase(std::remove(stacking.begin(), stacking.end(), v.id), stacking.end());
            Create(n, v);
            continue;
        }
        Arrange(n, v);
        CopyPixels(n, *v.pixels, dirty.left - n.x, dirty.top - n.y, dirty.right - n.x,
                   dirty.bottom - n.y);
    }
    Restack(stack);
    std::set<uint16_t> live;
    for (const SurfaceView& v : stack) live.insert(v.id);
    bool going = false;
    for (auto& [id, n] : windows) going = going || !live.count(id);
    if (!going) return;
    // Keys the server sent to a window that goes would be dropped with it: one round trip to
    // the server (the pointer query) brings everything sent before the focus moved, and the
    // pump takes it in while the window still exists.
    if (x11) {
        int x, y;
        SDL_GetGlobalMouseState(&x, &y);
    }
    SDL_PumpEvents();
    std::vector<SDL_Rect> gone;
    for (auto it = windows.begin(); it != windows.end();) {
        if (live.count(it->first)) {
            ++it;
            continue;
        }
        gone.push_back(SDL_Rect{it->second.x, it->second.y, it->second.width, it->second.height});
        Destroy(it->second);
        it = windows.erase(it);
    }
    // The windows are created without a background: until the program next reads its events
    // (an exposure), the screen would go on showing the window that went over those it
    // uncovered. They are put back at once instead.
    for (auto& [id, n] : windows) {
        SDL_Rect own{n.x, n.y, n.width, n.height};
        for (const SDL_Rect& g : gone)
            if (SDL_HasIntersection(&own, &g)) {
                Repaint(n);
                break;
            }
    }
}

NativeWindow* NativePresenter::FromSdl(Uint32 sdlWindow) {
    SDL_Window* w = SDL_GetWindowFromID(sdlWindow);
    if (!w) return nullptr;
    for (auto& [id, n] : windows)
        if (n.window == w) return &n;
    return nullptr;
}

void NativePresenter::Push(InputEvent::Kind kind, uint16_t virtualKey, uint8_t character) {
    InputEvent e{kind};
    e.virtualKey = virtualKey;
    e.character = character;
    pending.push_back(e);
}

void NativePresenter::Mouse(InputEvent::Kind kind, Uint32 sdlWindow, int x, int y) {
    if (kind == InputEvent::MouseUp && releaseTaken) {
        releaseTaken = false;
        return;
    }
    if (kind == InputEvent::MouseDown) releaseTaken = false;
    NativeWindow* n = FromSdl(sdlWindow);
    if (!n) return;
    int sx = n->x + x, sy = n->y + y;
    if (kind == InputEvent::MouseDown) {
        buttonHeld = true;
        int ax, ay;
        SDL_GetWindowPosition(n->window, &ax, &ay);
        dragOffsetX = screen.x + n->x - ax;
        dragOffsetY = screen.y + n->y - ay;
    } else if (buttonHeld && x11) {
        // While the button is held the window may move under the pointer (a caption being
        // dragged): the pointer's place on the desktop is the one to go by.
        int gx, gy;
        SDL_GetGlobalMouseState(&gx, &gy);
        sx = gx - screen.x + dragOffsetX;
        sy = gy - screen.y + dragOffsetY;
    }
    if (kind == InputEvent::MouseUp) buttonHeld = false;
    InputEvent e{kind};
    e.x = static_cast<int16_t>(sx);
    e.y = static_cast<int16_t>(sy);
    pending.push_back(e);
}

// Text in UTF-8, the program's code page: a character event for each byte, as a multi-byte
// code page delivers its characters; the first goes with the key that typed it.
void NativePresenter::Text(const char* utf8, uint16_t virtualKey) {
    for (const char* p = utf8; *p; p++) {
        uint8_t c = static_cast<uint8_t>(*p);
        if (p == utf8 && virtualKey) {
            Push(InputEvent::KeyDown, virtualKey, c);
        } else {
            Push(InputEvent::KeyDown, 0, c);
            Push(InputEvent::KeyUp, 0, 0);
        }
    }
}

void NativePresenter::Key(const SDL_KeyboardEvent& e) {
    uint16_t vk = VirtualKeyOf(e.keysym);
    if (e.type == SDL_KEYUP) {
        if (vk) Push(InputEvent::KeyUp, vk, 0);
        return;
    }
    // The host reports a key's text as an event of its own right behind the key.
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
        next.type == SDL_TEXTINPUT) {
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
        Text(next.text.text, vk);
        return;
    }
    uint8_t c = CharacterWithoutText(e.keysym);
    if (vk || c) Push(InputEvent::KeyDown, vk, c);
}

void NativePresenter::Translate(const SDL_Event& e) {
    switch (e.type) {
    case SDL_MOUSEMOTION:
        Mouse(InputEvent::MouseMove, e.motion.windowID, e.motion.x, e.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT)
            Mouse(e.type == SDL_MOUSEBUTTONDOWN ? InputEvent::MouseDown : InputEvent::MouseUp,
                  e.button.windowID, e.button.x, e.button.y);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: Key(e.key); break;
    case SDL_TEXTINPUT: Text(e.text.text, 0); break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            if (NativeWindow* n = FromSdl(e.window.windowID)) Repaint(*n);
        } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            // The desktop's close request (its close button, or Alt+F4 taken by the window
            // manager) is what Alt+F4 is to the layer.
            Push(InputEvent::KeyDown, VK_MENU, 0);
            Push(InputEvent::KeyDown, VK_F4, 0);
            Push(InputEvent::KeyUp, VK_F4, 0);
            Push(InputEvent::KeyUp, VK_MENU, 0);
        }
        break;
    default: break;
    }
}

// While the button is held (a caption being dragged, a capture), a release the desktop did not
// report still ends the hold: the pointer's own state says so. The layer's tracking loops wait
// for that release and would otherwise take every later key as part of the drag.
void NativePresenter::CheckRelease() {
    if (!buttonHeld || !x11) return;
    int gx, gy;
    if (SDL_GetGlobalMouseState(&gx, &gy) & SDL_BUTTON_LMASK) return;
    buttonHeld = false;
    releaseTaken = true;
    InputEvent e{InputEvent::MouseUp};
    e.x = static_cast<int16_t>(gx - screen.x + dragOffsetX);
    e.y = static_cast<int16_t>(gy - screen.y + dragOffsetY);
    pending.push_back(e);
}

bool NativePresenter::PollInput(InputEvent* event) {
    HostLibraryAllocations hostLibraries;
    while (pending.empty()) {
        SDL_Event e;
        if (!SDL_PollEvent(&e)) {
            CheckRelease();
            if (pending.empty()) return false;
            break;
        }
        Translate(e);
    }
    *event = pending.front();
    pending.pop_front();
    return true;
}

// Sleeps in the display connection until the desktop has something for the program.
bool NativePresenter::WaitInput() {
    HostLibraryAllocations hostLibraries;
    if (!pending.empty()) return true;
    if (buttonHeld && x11) {
        SDL_WaitEventTimeout(nullptr, 50);  // and then the pointer's state is looked at again
        return true;
    }
    if (!SDL_WaitEvent(nullptr)) SDL_Delay(10);
    return true;
}

NativePresenter* opened = nullptr;

}  // namespace

// Read by LeakSanitizer in the sanitizer build, unused otherwise: SDL's D-Bus connection
// (screen saver, input methods) leaves a buffer of libdbus behind that only its shutdown frees.
// That known one is not reported, and not counted on standard error either.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

Presenter* OpenNativePresenter(std::string* why) {
    if (opened) return opened;
    auto* p = new NativePresenter;
    if (!p->Open(why)) {
        delete p;
        return nullptr;
    }
    opened = p;
    return p;
}

void CloseNativePresenter() {
    if (!opened) return;
    opened->Close();
    delete opened;
    opened = nullptr;
}
