// Looking at the headless screen: composing it, describing it in words.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/user/headless_screen.h"
#include "platform/user/user_internal.h"

// Gives a view of the screen without a display: as a composed pixel buffer, as single pixels, or
// as an indented text listing of the windows. Everything is read afresh from the window state
// behind User() and from the current presenter. The z order is kept from bottom to top, so
// composing walks it forwards, while the pixel lookup and the listing walk it backwards. Reset
// puts that shared state back to an empty start at a given size.
int LiveGdiObjectCount();
int LiveContextCount();
const headless::ShellCall& LastShellCall();

namespace {

std::vector<uint32_t> Compose(int* width, int* height) {
    *width = CurrentPresenter().ScreenWidth();
    *height = CurrentPresenter().ScreenHeight();
    std::vector<uint32_t> screen(static_cast<size_t>(*width) * *height, SysPixel(COLOR_BACKGROUND));
    // Later windows overwrite earlier ones, which is what puts the topmost in front.
    for (HWND h : User().zOrder) {
        Window* w = FindWindow(h);
        if (!w || !(w->style & WS_VISIBLE) || !w->surface) continue;
        const Framebuffer& fb = *w->surface;
        for (int y = 0; y < fb.height; y++) {
            int sy = w->y + y;
            // Clips windows that hang over an edge: with w->x at -5, surface column 5 lands in
            // screen column 0.
            if (sy < 0 || sy >= *height) continue;
            for (int x = 0; x < fb.width; x++) {
                int sx = w->x + x;
                if (sx >= 0 && sx < *width)
                    screen[static_cast<size_t>(sy) * *width + sx] =
                        fb.pixels[static_cast<size_t>(y) * fb.width + x];
            }
        }
    }
    return screen;
}

// Escapes line breaks so that a window's text stays on its one line of the listing.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out + "\"";
}

// Appends one line for the window, then recurses into its children one level deeper, in their
// stored order.
void DescribeWindow(const Window* w, int depth, std::string& out) {
    UserState& u = User();
    char line[200];
    int sx, sy;
    ScreenOrigin(w, &sx, &sy);
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += w->windowClass->name;
    if (!IsTopLevel(w)) {
        std::snprintf(line, sizeof line, " id %d", w->id);
        out += line;
    }
    char text[1024];
    GetWindowText(w->handle, text, sizeof text);
    // A password is described by its length in characters only.
    if (w->windowClass->name == "EDIT" && (w->style & ES_PASSWORD)) {
        size_t n = 0;
        // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): a two-byte letter
        // adds 1.
        for (const char* c = text; *c; c++) n += (*c & 0xC0) != 0x80;
        volatile char* p = text;
        // Writing through volatile keeps the compiler from dropping the wipe. The zeros also end
        // the string, since the memset below adds no terminator and stops short of the last byte.
        for (size_t i = 0; i < sizeof text; i++) p[i] = 0;
        std::memset(text, '*', n < sizeof text - 1 ? n : sizeof text - 1);
    }
    out += " " + Quote(text);
    std::snprintf(line, sizeof line, " at (%d,%d) %dx%d style %08X", sx, sy, w->width, w->height,
                  unsigned(w->style));
    out += line;
    if (!(w->style & WS_VISIBLE)) out += " hidden";
    if (w->style & WS_DISABLED) out += " disabled";
    if (u.active == w->handle) out += " active";
    if (u.focus == w->handle) out += " focused";
    out += "\n";
    for (HWND h : w->children)
        if (const Window* c = FindWindow(h)) DescribeWindow(c, depth + 1, out);
}

}  // namespace

namespace headless {

void Reset(int width, int height, int pixelsPerInch) {
    ResetUser();
    ResetGdi();
    ResetPresenter(width, height, pixelsPerInch);
    SetDescriber(DescribeScreen);
    ResetUser();  // windows destroyed by the first pass may have posted messages
}

// Takes the first hit from the top down, so it agrees with Compose at that point without building
// the whole buffer. Points off the screen give 0, not the background.
uint32_t ScreenPixel(int x, int y) {
    if (x < 0 || y < 0 || x >= CurrentPresenter().ScreenWidth() ||
        y >= CurrentPresenter().ScreenHeight())
        return 0;
    auto& z = User().zOrder;
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
        Window* w = FindWindow(*it);
        if (!w || !(w->style & WS_VISIBLE) || !w->surface) continue;
        // For a window at (100,50), screen point (110,60) becomes surface point (10,10).
        int fx = x - w->x, fy = y - w->y;
        if (fx >= 0 && fy >= 0 && fx < w->surface->width && fy < w->surface->height)
            return w->surface->pixels[static_cast<size_t>(fy) * w->surface->width + fx];
    }
    return SysPixel(COLOR_BACKGROUND);
}

std::vector<uint32_t> ComposeScreen(int* width, int* height) { return Compose(width, height); }

// The pixels stay owned by the window, so the pointer must not outlive its surface. Null for an
// unknown handle, a child window or a window without a surface.
const Framebuffer* WindowPixels(HWND hwnd) {
    Window* w = FindWindow(hwnd);
    return w && IsTopLevel(w) ? w->surface.get() : nullptr;
}

std::string DescribeScreen() {
    std::string out;
    char line[120];
    std::snprintf(line, sizeof line, "Screen %dx%d, windows from the top:\n",
                  CurrentPresenter().ScreenWidth(), CurrentPresenter().ScreenHeight());
    out += line;
    auto& z = User().zOrder;
    // Hidden windows are listed too, marked as such, though Compose leaves them out.
    for (auto it = z.rbegin(); it != z.rend(); ++it)
        if (const Window* w = FindWindow(*it)) DescribeWindow(w, 1, out);
    if (z.empty()) out += "  (no windows)\n";
    return out;
}

int LiveGdiObjects() { return LiveGdiObjectCount(); }
int LiveDeviceContexts() { return LiveContextCount(); }
// Refers to the one stored record, so the next ShellExecute changes what the caller sees; copy it
// to compare calls.
const ShellCall& LastShellExecute() { return LastShellCall(); }

}  // namespace headless
