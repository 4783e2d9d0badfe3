// The native presenter: every top-level window of the layer is one borderless window on the
// X server (through XCB, which links statically: the program needs no library of the desktop),
// showing the layer's own pixels, frame and caption included, placed, stacked and titled as
// the layer says. Mouse and keyboard input from those windows comes back in the layer's screen
// coordinates; the layer itself decides which of its windows the input is for, so a disabled
// owner of a dialog ignores clicks as it should. On a dense screen every pixel of the layer is
// shown as a square of whole pixels and input is scaled back.
#include <poll.h>
#include <xcb/xcb.h>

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
#include "platform/present/x11_keys.h"
#include "platform/windows.h"

namespace {

struct NativeWindow {
    xcb_window_t window = 0;      // 0 while the window is off the desktop, destroyed from outside
    std::vector<uint32_t> shown;  // the pixels the window shows (scaled), to repaint exposures
    int x = 0, y = 0, width = 0, height = 0;  // the layer's screen coordinates
    std::string title;
    bool topmost = false;
    bool popup = false;
    uint16_t owner = 0;  // the layer's handle of the window it belongs to
};

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

enum Atom {
    WM_PROTOCOLS,
    WM_DELETE_WINDOW,
    WM_TRANSIENT_FOR,
    UTF8_STRING,
    NET_WM_NAME,
    NET_WM_STATE,
    NET_WM_STATE_ABOVE,
    NET_WM_STATE_MODAL,
    NET_WM_STATE_SKIP_TASKBAR,
    NET_WM_WINDOW_TYPE,
    NET_WM_WINDOW_TYPE_NORMAL,
    NET_WM_WINDOW_TYPE_DIALOG,
    NET_WM_WINDOW_TYPE_POPUP_MENU,
    MOTIF_WM_HINTS,
    AtomCount
};
const char* const kAtomNames[AtomCount] = {"WM_PROTOCOLS",
                                           "WM_DELETE_WINDOW",
                                           "WM_TRANSIENT_FOR",
                                           "UTF8_STRING",
                                           "_NET_WM_NAME",
                                           "_NET_WM_STATE",
                                           "_NET_WM_STATE_ABOVE",
                                           "_NET_WM_STATE_MODAL",
                                           "_NET_WM_STATE_SKIP_TASKBAR",
                                           "_NET_WM_WINDOW_TYPE",
                                           "_NET_WM_WINDOW_TYPE_NORMAL",
                                           "_NET_WM_WINDOW_TYPE_DIALOG",
                                           "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                                           "_MOTIF_WM_HINTS"};

class X11Presenter : public Presenter {
  public:
    bool Open(std::string* why);
    void Close();

    int ScreenWidth() override { return screen->width_in_pixels / scale; }
    int ScreenHeight() override { return screen->height_in_pixels / scale; }
    // The dialog units of the pages are laid out for the usual 96 pixels per inch; a dense
    // screen gets the same layout at a whole-number scale instead of larger fonts.
    int PixelsPerInch() override { return 96; }
    void Present(const std::vector<SurfaceView>& stack, const ScreenRect& dirty) override;
    bool PollInput(InputEvent* event) override;
    bool WaitInput() override;
    void Fit(int width, int height) override;

  private:
    void Take(NativeWindow& n, const SurfaceView& v);
    void Make(uint16_t id, NativeWindow& n);
    void Close(const NativeWindow& n);
    void MakeLost();
    void Destroy(NativeWindow& n);
    void Arrange(NativeWindow& n, const SurfaceView& v);
    void SetTitle(NativeWindow& n);
    void SetState(NativeWindow& n, bool modal);
    void CopyPixels(NativeWindow& n, const Framebuffer& fb, int left, int top, int right,
                    int bottom);
    void Upload(NativeWindow& n, int left, int top, int right, int bottom);
    void Restack(const std::vector<SurfaceView>& stack);
    NativeWindow* FromX(xcb_window_t window);
    void Translate(xcb_generic_event_t* e);
    void Mouse(InputEvent::Kind kind, xcb_window_t window, int x, int y, int rootX, int rootY);
    void Key(const xcb_key_press_event_t& e, bool down);
    void Push(InputEvent::Kind kind, uint16_t virtualKey, uint8_t character);
    void CheckRelease();
    void LoadKeyboard();
    int DensityScale();
    xcb_generic_event_t* NextEvent();
    void Property(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, int format, uint32_t length,
                  const void* data);

    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_gcontext_t gc = 0;
    xcb_atom_t atoms[AtomCount] = {};
    int scale = 1;
    bool swapBytes = false;  // the server wants its pixels most significant byte first
    size_t maxRequest = 0;   // bytes
    uint8_t minKeycode = 8;
    int keysymsPerKeycode = 0;
    std::vector<uint32_t> keysyms;
    xcb_generic_event_t* lookahead = nullptr;  // an event read to tell key repeats
    std::map<uint16_t, NativeWindow> windows;  // by the layer's handle
    std::vector<uint16_t> stacking;            // the desktop's order as last arranged, bottom first
    std::vector<SurfaceView> lastStack;        // the layer's order as last presented (no pixels)
    uint16_t focused = 0;
    std::deque<InputEvent> pending;
    bool buttonHeld = false;
    bool releaseTaken = false;  // a release was made up from the pointer's state; drop the real one
    int dragOffsetX = 0, dragOffsetY = 0;  // layer point minus desktop point, while held (physical)
};

bool X11Presenter::Open(std::string* why) {
    if (!Set("DISPLAY")) {
        *why = Set("WAYLAND_DISPLAY") ? "DISPLAY is not set, and the program needs X11 (XWayland)"
                                      : "DISPLAY and WAYLAND_DISPLAY are not set";
        return false;
    }
    int screenNumber = 0;
    c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        *why = std::string("the display ") + std::getenv("DISPLAY") + " cannot be opened";
        xcb_disconnect(c);
        c = nullptr;
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; i++) xcb_screen_next(&it);
    screen = it.data;
    // The layer's pixels go up as they are: 24 bits of colour in 32-bit words.
    bool fits = false;
    if (screen && screen->root_depth == 24) {
        xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup);
        for (; f.rem; xcb_format_next(&f))
            if (f.data->depth == 24) fits = f.data->bits_per_pixel == 32;
    }
    if (!fits) {
        *why = std::string("the display ") + std::getenv("DISPLAY") +
               " has no 24-bit true-colour screen";
        xcb_disconnect(c);
        c = nullptr;
        return false;
    }
    swapBytes = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    maxRequest = static_cast<size_t>(xcb_get_maximum_request_length(c)) * 4;
    if (maxRequest > (1u << 22)) maxRequest = 1u << 22;
    xcb_intern_atom_cookie_t cookies[AtomCount];
    for (int i = 0; i < AtomCount; i++)
        cookies[i] =
            xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(kAtomNames[i])), kAtomNames[i]);
    for (int i = 0; i < AtomCount; i++) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookies[i], nullptr);
        atoms[i] = r ? r->atom : 0;
        std::free(r);
    }
    gc = xcb_generate_id(c);
    uint32_t noExposures = 0;
    xcb_create_gc(c, gc, screen->root, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    LoadKeyboard();
    scale = DensityScale();
    return true;
}

void X11Presenter::Close() {
    for (auto& [id, n] : windows) Destroy(n);
    windows.clear();
    stacking.clear();
    pending.clear();
    std::free(lookahead);
    lookahead = nullptr;
    xcb_disconnect(c);
    c = nullptr;
}

// The keysyms of every keycode, read again whenever the server says the map changed.
void X11Presenter::LoadKeyboard() {
    const xcb_setup_t* setup = xcb_get_setup(c);
    minKeycode = setup->min_keycode;
    uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* r =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, minKeycode, count), nullptr);
    keysyms.clear();
    keysymsPerKeycode = 0;
    if (!r) return;
    keysymsPerKeycode = r->keysyms_per_keycode;
    const xcb_keysym_t* k = xcb_get_keyboard_mapping_keysyms(r);
    keysyms.assign(k, k + xcb_get_keyboard_mapping_keysyms_length(r));
    std::free(r);
}

// The whole-number scale of a dense screen: GDK_SCALE when set, else the resource Xft.dpi
// (96 is 1; 144 and more round to 2, 3, ...). Fit lowers it where the screen is too small.
int X11Presenter::DensityScale() {
    if (Set("GDK_SCALE")) {
        int s = std::atoi(std::getenv("GDK_SCALE"));
        return s >= 1 && s <= 8 ? s : 1;
    }
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, screen->root, XCB_ATOM_RESOURCE_MANAGER,
                                                XCB_ATOM_STRING, 0, 1 << 16),
                               nullptr);
    if (!r) return 1;
    std::string resources(static_cast<const char*>(xcb_get_property_value(r)),
                          static_cast<size_t>(xcb_get_property_value_length(r)));
    std::free(r);
    int dpi = 96;
    for (size_t at = 0; at < resources.size();) {
        size_t end = resources.find('\n', at);
        if (end == std::string::npos) end = resources.size();
        std::string line = resources.substr(at, end - at);
        if (line.compare(0, 8, "Xft.dpi:") == 0) dpi = std::atoi(line.c_str() + 8);
        at = end + 1;
    }
    int s = (dpi + 48) / 96;
    return dpi >= 144 && s <= 8 ? s : 1;
}

// The scale is lowered until a window of width x height fits the desktop. Windows already on
// it are made again at the new scale, from the pixels they show.
void X11Presenter::Fit(int width, int height) {
    int fitting = scale;
    while (fitting > 1 && (width * fitting > screen->width_in_pixels ||
                           height * fitting > screen->height_in_pixels))
        fitting--;
    if (fitting == scale) return;
    for (auto& [id, n] : windows) {
        std::vector<uint32_t> old;
        old.swap(n.shown);
        size_t from = static_cast<size_t>(n.width) * scale,
               to = static_cast<size_t>(n.width) * fitting;
        if (!old.empty()) {
            n.shown.resize(to * n.height * fitting);
            for (int y = 0; y < n.height * fitting; y++)
                for (int x = 0; x < n.width * fitting; x++)
                    n.shown[y * to + x] = old[y / fitting * scale * from + x / fitting * scale];
        }
        if (n.window) xcb_destroy_window(c, n.window);
        n.window = 0;
    }
    scale = fitting;
    MakeLost();
}

void X11Presenter::Property(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, int format,
                            uint32_t length, const void* data) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, static_cast<uint8_t>(format),
                        length, data);
}

void X11Presenter::SetTitle(NativeWindow& n) {
    std::string utf8 = NameToHost(n.title, CodePage::Ansi);
    auto length = static_cast<uint32_t>(utf8.size());
    Property(n.window, XCB_ATOM_WM_NAME, atoms[UTF8_STRING], 8, length, utf8.data());
    Property(n.window, atoms[NET_WM_NAME], atoms[UTF8_STRING], 8, length, utf8.data());
}

void X11Presenter::SetState(NativeWindow& n, bool modal) {
    std::vector<xcb_atom_t> state;
    if (n.topmost) state.push_back(atoms[NET_WM_STATE_ABOVE]);
    if (modal) state.push_back(atoms[NET_WM_STATE_MODAL]);
    if (n.popup) state.push_back(atoms[NET_WM_STATE_SKIP_TASKBAR]);
    Property(n.window, atoms[NET_WM_STATE], XCB_ATOM_ATOM, 32, static_cast<uint32_t>(state.size()),
             state.data());
}

// The window's state and all its pixels, from the layer's window.
void X11Presenter::Take(NativeWindow& n, const SurfaceView& v) {
    n.title = v.title;
    n.x = v.x;
    n.y = v.y;
    n.width = v.pixels->width > 0 ? v.pixels->width : 1;
    n.height = v.pixels->height > 0 ? v.pixels->height : 1;
    n.topmost = v.topmost;
    n.popup = v.popup;
    n.owner = v.popup ? 0 : v.owner;
    n.shown.assign(static_cast<size_t>(n.width) * scale * n.height * scale, 0);
    CopyPixels(n, *v.pixels, 0, 0, n.width, n.height);
}

// Puts the window on the desktop as Take left it, above the others.
void X11Presenter::Make(uint16_t id, NativeWindow& n) {
    n.window = xcb_generate_id(c);
    // No background: the window shows nothing of its own between an exposure and its repaint.
    // A menu is not managed by the desktop: it takes no focus and stays where it is put.
    uint32_t values[] = {XCB_BACK_PIXMAP_NONE, n.popup ? 1u : 0u,
                         XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                             XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS |
                             XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
                             XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, n.window, screen->root,
                      static_cast<int16_t>(n.x * scale), static_cast<int16_t>(n.y * scale),
                      static_cast<uint16_t>(n.width * scale),
                      static_cast<uint16_t>(n.height * scale), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    SetTitle(n);
    Property(n.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 16, "sfxstub\0sfxstub\0");
    Property(n.window, atoms[WM_PROTOCOLS], XCB_ATOM_ATOM, 32, 1, &atoms[WM_DELETE_WINDOW]);
    // Borderless (the layer draws the frame), at the layer's place and of a fixed size.
    uint32_t motif[5] = {2, 0, 0, 0, 0};
    Property(n.window, atoms[MOTIF_WM_HINTS], atoms[MOTIF_WM_HINTS], 32, 5, motif);
    uint32_t w = static_cast<uint32_t>(n.width * scale),
             h = static_cast<uint32_t>(n.height * scale);
    uint32_t sizeHints[18] = {
        1 | 2 | 4 | 8 | 16 | 32, uint32_t(n.x * scale), uint32_t(n.y * scale), w, h, w, h, w, h};
    Property(n.window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, sizeHints);
    uint32_t wmHints[9] = {1, n.popup ? 0u : 1u};  // the input hint
    Property(n.window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, wmHints);
    bool modal = false;
    if (n.owner) {
        auto owner = windows.find(n.owner);
        if (owner != windows.end() && owner->second.window) {
            Property(n.window, atoms[WM_TRANSIENT_FOR], XCB_ATOM_WINDOW, 32, 1,
                     &owner->second.window);
            modal = true;
        }
    }
    // Windows that belong to one made again belong to its new self.
    for (auto& [other, o] : windows)
        if (o.owner == id && o.window)
            Property(o.window, atoms[WM_TRANSIENT_FOR], XCB_ATOM_WINDOW, 32, 1, &n.window);
    xcb_atom_t type = n.popup ? atoms[NET_WM_WINDOW_TYPE_POPUP_MENU]
                      : modal ? atoms[NET_WM_WINDOW_TYPE_DIALOG]
                              : atoms[NET_WM_WINDOW_TYPE_NORMAL];
    Property(n.window, atoms[NET_WM_WINDOW_TYPE], XCB_ATOM_ATOM, 32, 1, &type);
    SetState(n, modal);
    xcb_map_window(c, n.window);
    Upload(n, 0, 0, n.width * scale, n.height * scale);
    stacking.push_back(id);
}

void X11Presenter::Destroy(NativeWindow& n) {
    if (n.window) xcb_destroy_window(c, n.window);
    n.window = 0;
    n.shown.clear();
}

// Title, place, size and the topmost state follow the layer's window.
void X11Presenter::Arrange(NativeWindow& n, const SurfaceView& v) {
    if (n.title != v.title) {
        n.title = v.title;
        SetTitle(n);
    }
    if (n.topmost != v.topmost) {
        n.topmost = v.topmost;
        SetState(n, v.owner != 0);
    }
    int width = v.pixels->width > 0 ? v.pixels->width : 1,
        height = v.pixels->height > 0 ? v.pixels->height : 1;
    if (width != n.width || height != n.height || v.x != n.x || v.y != n.y) {
        bool resized = width != n.width || height != n.height;
        n.width = width;
        n.height = height;
        n.x = v.x;
        n.y = v.y;
        uint32_t values[] = {uint32_t(n.x * scale), uint32_t(n.y * scale), uint32_t(width * scale),
                             uint32_t(height * scale)};
        xcb_configure_window(c, n.window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        if (resized) {
            n.shown.assign(static_cast<size_t>(width) * scale * height * scale, 0);
            CopyPixels(n, *v.pixels, 0, 0, width, height);
        }
    }
}

// Takes a part of the layer's framebuffer (window coordinates) and puts it on the screen.
void X11Presenter::CopyPixels(NativeWindow& n, const Framebuffer& fb, int left, int top, int right,
                              int bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min({right, fb.width, n.width});
    bottom = std::min({bottom, fb.height, n.height});
    if (left >= right || top >= bottom || n.shown.empty()) return;
    size_t pitch = static_cast<size_t>(n.width) * scale;
    for (int y = top; y < bottom; y++) {
        const uint32_t* from = fb.pixels.data() + static_cast<size_t>(y) * fb.width;
        uint32_t* to = n.shown.data() + static_cast<size_t>(y) * scale * pitch;
        for (int x = left; x < right; x++)
            for (int s = 0; s < scale; s++) to[x * scale + s] = from[x];
        for (int s = 1; s < scale; s++)
            std::memcpy(to + s * pitch + left * scale, to + left * scale,
                        static_cast<size_t>(right - left) * scale * 4);
    }
    Upload(n, left * scale, top * scale, right * scale, bottom * scale);
}

// Sends a part of what the window shows (its own pixels), in bands that fit a request.
void X11Presenter::Upload(NativeWindow& n, int left, int top, int right, int bottom) {
    int pw = n.width * scale, ph = n.height * scale;
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, pw);
    bottom = std::min(bottom, ph);
    if (!n.window || left >= right || top >= bottom || n.shown.empty()) return;
    int width = right - left;
    size_t rowBytes = static_cast<size_t>(width) * 4;
    int band = static_cast<int>(std::max<size_t>(1, (maxRequest - 64) / rowBytes));
    std::vector<uint32_t> part;
    for (int y = top; y < bottom; y += band) {
        int rows = std::min(band, bottom - y);
        part.resize(static_cast<size_t>(width) * rows);
        for (int r = 0; r < rows; r++)
            std::memcpy(part.data() + static_cast<size_t>(r) * width,
                        n.shown.data() + static_cast<size_t>(y + r) * pw + left, rowBytes);
        if (swapBytes)
            for (uint32_t& p : part) p = __builtin_bswap32(p);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, n.window, gc, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(rows), static_cast<int16_t>(left),
                      static_cast<int16_t>(y), 0, 24, static_cast<uint32_t>(part.size() * 4),
                      reinterpret_cast<const uint8_t*>(part.data()));
    }
}

// The desktop's stacking follows the layer's (owned and topmost windows above the others are
// already in its order); the layer's active window gets the keyboard.
void X11Presenter::Restack(const std::vector<SurfaceView>& stack) {
    std::vector<uint16_t> wanted;
    for (const SurfaceView& v : stack)
        if (windows.count(v.id) && windows[v.id].window) wanted.push_back(v.id);
    size_t same = 0;
    while (same < wanted.size() && same < stacking.size() && wanted[same] == stacking[same]) same++;
    bool restacked = same < wanted.size() || stacking.size() != wanted.size();
    uint32_t above = XCB_STACK_MODE_ABOVE;
    for (size_t i = same; i < wanted.size(); i++)
        xcb_configure_window(c, windows[wanted[i]].window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    stacking = wanted;
    uint16_t active = 0;
    for (const SurfaceView& v : stack)
        if (v.active && !v.popup && windows.count(v.id) && windows[v.id].window) active = v.id;
    if (active && (active != focused || restacked))
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, windows[active].window, XCB_CURRENT_TIME);
    focused = active;
}

// Windows that went are taken off the desktop last, once the keyboard has moved to the window
// that is active now: keys typed meanwhile would otherwise go to no window at all. (Keys are
// taken whichever window they came to: the layer sends them to its own focus.)
void X11Presenter::Present(const std::vector<SurfaceView>& stack, const ScreenRect& dirty) {
    for (const SurfaceView& v : stack) {
        auto [it, created] = windows.try_emplace(v.id);
        NativeWindow& n = it->second;
        if (!created && n.window && n.popup != v.popup) {
            Destroy(n);
            created = true;
        }
        if (created) {
            stacking.erase(std::remove(stacking.begin(), stacking.end(), v.id), stacking.end());
            Take(n, v);
            Make(v.id, n);
            continue;
        }
        if (!n.window) {  // destroyed from outside: kept up to date until it is made again
            Take(n, v);
            continue;
        }
        Arrange(n, v);
        CopyPixels(n, *v.pixels, dirty.left - n.x, dirty.top - n.y, dirty.right - n.x,
                   dirty.bottom - n.y);
    }
    Restack(stack);
    lastStack = stack;
    for (SurfaceView& v : lastStack) {
        v.pixels = nullptr;
        v.title = "";
    }
    std::set<uint16_t> live;
    for (const SurfaceView& v : stack) live.insert(v.id);
    std::vector<ScreenRect> gone;
    for (auto it = windows.begin(); it != windows.end();) {
        if (live.count(it->first)) {
            ++it;
            continue;
        }
        const NativeWindow& n = it->second;
        gone.push_back(ScreenRect{n.x, n.y, n.x + n.width, n.y + n.height});
        Destroy(it->second);
        it = windows.erase(it);
    }
    // Until the program next reads its events (an exposure), the screen would go on showing
    // the window that went over those it uncovered. They are put back at once instead.
    for (auto& [id, n] : windows)
        for (const ScreenRect& g : gone)
            if (g.left < n.x + n.width && n.x < g.right && g.top < n.y + n.height &&
                n.y < g.bottom) {
                Upload(n, (g.left - n.x) * scale, (g.top - n.y) * scale, (g.right - n.x) * scale,
                       (g.bottom - n.y) * scale);
            }
    xcb_flush(c);
}

NativeWindow* X11Presenter::FromX(xcb_window_t window) {
    for (auto& [id, n] : windows)
        if (window && n.window == window) return &n;
    return nullptr;
}

// The desktop's close request (its close button, or Alt+F4 taken by the window manager) is
// what Alt+F4 is to the layer; a menu's is Escape, which takes it away.
void X11Presenter::Close(const NativeWindow& n) {
    if (n.popup) {
        Push(InputEvent::KeyDown, VK_ESCAPE, 0);
        Push(InputEvent::KeyUp, VK_ESCAPE, 0);
        return;
    }
    Push(InputEvent::KeyDown, VK_MENU, 0);
    Push(InputEvent::KeyDown, VK_F4, 0);
    Push(InputEvent::KeyUp, VK_F4, 0);
    Push(InputEvent::KeyUp, VK_MENU, 0);
}

// The windows destroyed from outside that the program kept, back on the desktop in the
// layer's order, the active one with the keyboard.
void X11Presenter::MakeLost() {
    bool made = false;
    for (auto& [id, n] : windows)
        if (!n.window) {
            stacking.erase(std::remove(stacking.begin(), stacking.end(), id), stacking.end());
            Make(id, n);
            made = true;
        }
    if (made) {
        focused = 0;
        Restack(lastStack);
    }
}

void X11Presenter::Push(InputEvent::Kind kind, uint16_t virtualKey, uint8_t character) {
    InputEvent e{kind};
    e.virtualKey = virtualKey;
    e.character = character;
    pending.push_back(e);
}

// (x, y): the point in the window, (rootX, rootY): on the desktop, both physical pixels.
void X11Presenter::Mouse(InputEvent::Kind kind, xcb_window_t window, int x, int y, int rootX,
                         int rootY) {
    if (kind == InputEvent::MouseUp && releaseTaken) {
        releaseTaken = false;
        return;
    }
    if (kind == InputEvent::MouseDown) releaseTaken = false;
    NativeWindow* n = FromX(window);
    if (!n) return;
    int px = n->x * scale + x, py = n->y * scale + y;
    if (kind == InputEvent::MouseDown) {
        buttonHeld = true;
        dragOffsetX = px - rootX;
        dragOffsetY = py - rootY;
    } else if (buttonHeld) {
        // While the button is held the window may move under the pointer (a caption being
        // dragged): the pointer's place on the desktop is the one to go by.
        px = rootX + dragOffsetX;
        py = rootY + dragOffsetY;
    }
    if (kind == InputEvent::MouseUp) buttonHeld = false;
    InputEvent e{kind};
    e.x = static_cast<int16_t>(px >= 0 ? px / scale : -((-px + scale - 1) / scale));
    e.y = static_cast<int16_t>(py >= 0 ? py / scale : -((-py + scale - 1) / scale));
    pending.push_back(e);
}

void X11Presenter::Key(const xcb_key_press_event_t& e, bool down) {
    int index = (e.detail - minKeycode) * keysymsPerKeycode;
    const uint32_t* row = nullptr;
    int count = 0;
    if (index >= 0 && static_cast<size_t>(index + keysymsPerKeycode) <= keysyms.size()) {
        row = keysyms.data() + index;
        count = keysymsPerKeycode;
    }
    uint32_t plain = row ? KeysymOf(row, count, 0) : 0;
    uint16_t vk = VirtualKeyOf(e.detail, plain);
    if (!down) {
        if (vk) Push(InputEvent::KeyUp, vk, 0);
        return;
    }
    uint32_t c = row ? CharacterOf(vk, KeysymOf(row, count, e.state), e.state) : 0;
    if (!c) {
        if (vk) Push(InputEvent::KeyDown, vk, 0);
        return;
    }
    // The character in UTF-8, the program's code page: an event for each byte, as a multi-byte
    // code page delivers its characters; the first goes with the key that typed it.
    std::string utf8;
    AppendUtf8(utf8, c);
    for (size_t i = 0; i < utf8.size(); i++) {
        auto byte = static_cast<uint8_t>(utf8[i]);
        if (i == 0 && vk) {
            Push(InputEvent::KeyDown, vk, byte);
        } else {
            Push(InputEvent::KeyDown, 0, byte);
            Push(InputEvent::KeyUp, 0, 0);
        }
    }
}

xcb_generic_event_t* X11Presenter::NextEvent() {
    if (xcb_generic_event_t* e = lookahead) {
        lookahead = nullptr;
        return e;
    }
    return xcb_poll_for_event(c);
}

void X11Presenter::Translate(xcb_generic_event_t* e) {
    switch (e->response_type & 0x7F) {
    case XCB_MOTION_NOTIFY: {
        auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(e);
        Mouse(InputEvent::MouseMove, m->event, m->event_x, m->event_y, m->root_x, m->root_y);
        break;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
        if (b->detail == 1)
            Mouse((e->response_type & 0x7F) == XCB_BUTTON_PRESS ? InputEvent::MouseDown
                                                                : InputEvent::MouseUp,
                  b->event, b->event_x, b->event_y, b->root_x, b->root_y);
        break;
    }
    case XCB_KEY_PRESS: Key(*reinterpret_cast<xcb_key_press_event_t*>(e), true); break;
    case XCB_KEY_RELEASE: {
        // A held key repeats as a release and a press at the same moment: the layer sees the
        // presses only, as Windows reports a held key.
        auto* k = reinterpret_cast<xcb_key_release_event_t*>(e);
        lookahead = xcb_poll_for_queued_event(c);
        if (lookahead && (lookahead->response_type & 0x7F) == XCB_KEY_PRESS) {
            auto* next = reinterpret_cast<xcb_key_press_event_t*>(lookahead);
            if (next->detail == k->detail && next->time == k->time) break;
        }
        Key(*k, false);
        break;
    }
    case XCB_EXPOSE: {
        auto* x = reinterpret_cast<xcb_expose_event_t*>(e);
        if (NativeWindow* n = FromX(x->window))
            Upload(*n, x->x, x->y, x->x + x->width, x->y + x->height);
        break;
    }
    case XCB_MAPPING_NOTIFY: {
        auto* m = reinterpret_cast<xcb_mapping_notify_event_t*>(e);
        if (m->request == XCB_MAPPING_KEYBOARD) LoadKeyboard();
        break;
    }
    case XCB_CLIENT_MESSAGE: {
        auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
        if (m->type == atoms[WM_PROTOCOLS] && m->data.data32[0] == atoms[WM_DELETE_WINDOW]) {
            if (NativeWindow* n = FromX(m->window)) Close(*n);
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        // Another client destroyed a window of ours (ours go from the table first): that asks
        // for it to close as the desktop's close would. Should the program keep it, it is made
        // again before the program next waits for a person, who must be able to see it.
        auto* d = reinterpret_cast<xcb_destroy_notify_event_t*>(e);
        if (NativeWindow* n = FromX(d->window)) {
            n->window = 0;
            Close(*n);
        }
        break;
    }
    default: break;  // errors of requests on windows that went, and what the layer needs not
    }
}

// While the button is held (a caption being dragged, a capture), a release the desktop did not
// report still ends the hold: the pointer's own state says so. The layer's tracking loops wait
// for that release and would otherwise take every later key as part of the drag.
void X11Presenter::CheckRelease() {
    if (!buttonHeld) return;
    xcb_query_pointer_reply_t* r =
        xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    if (!r) return;
    bool held = r->mask & XCB_BUTTON_MASK_1;
    int px = r->root_x + dragOffsetX, py = r->root_y + dragOffsetY;
    std::free(r);
    if (held) return;
    buttonHeld = false;
    releaseTaken = true;
    InputEvent e{InputEvent::MouseUp};
    e.x = static_cast<int16_t>(px / scale);
    e.y = static_cast<int16_t>(py / scale);
    pending.push_back(e);
}

bool X11Presenter::PollInput(InputEvent* event) {
    while (pending.empty()) {
        xcb_generic_event_t* e = NextEvent();
        if (!e) {
            CheckRelease();
            if (pending.empty()) return false;
            break;
        }
        Translate(e);
        std::free(e);
    }
    *event = pending.front();
    pending.pop_front();
    return true;
}

// Sleeps on the display connection until the desktop has something for the program; false
// when the connection is gone.
bool X11Presenter::WaitInput() {
    if (!pending.empty() || lookahead) return true;
    MakeLost();
    xcb_flush(c);
    if (xcb_connection_has_error(c)) return false;
    if ((lookahead = xcb_poll_for_queued_event(c))) return true;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    // While the button is held, the pointer's state is looked at again every 50 ms.
    poll(&fd, 1, buttonHeld ? 50 : -1);
    return !xcb_connection_has_error(c);
}

X11Presenter* opened = nullptr;

}  // namespace

Presenter* OpenNativePresenter(std::string* why) {
    if (opened) return opened;
    auto* p = new X11Presenter;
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
