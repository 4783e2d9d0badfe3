// The window layer's records and the geometry every part of it shares.
#include <cctype>

#include "platform/user/user_internal.h"

// Holds the single state record of the window layer, created on first use, with the lookups and
// geometry built on it. Windows are named by handle and resolved through FindWindow, whose pointer
// is good only until that window is destroyed, so code that sends messages must look it up again.
// Child positions are relative to the parent's client area, and the origin functions add them up
// to the top-level window or the screen. Classes are stored under upper-case names.
UserState& User() {
    static UserState state;
    return state;
}

Window* FindWindow(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto& windows = User().windows;
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second.get();
}

// A window with WS_CHILD but no parent handle also counts as top-level.
bool IsTopLevel(const Window* window) { return !(window->style & WS_CHILD) || !window->parent; }

Window* TopLevelOf(Window* window) {
    while (window && !IsTopLevel(window)) window = FindWindow(window->parent);
    return window;
}

void WindowOrigin(const Window* window, int* x, int* y) {
    *x = 0;
    *y = 0;
    // Gives the offset inside the top-level window, which itself yields 0, 0. A child at (10, 20)
    // in a top-level window whose client area starts at (4, 23) yields (14, 43).
    while (window && !IsTopLevel(window)) {
        *x += window->x;
        *y += window->y;
        const Window* parent = FindWindow(window->parent);
        if (!parent) break;
        RECT c = ClientArea(parent);
        *x += c.left;
        *y += c.top;
        window = parent;
    }
}

void ScreenOrigin(const Window* window, int* x, int* y) {
    WindowOrigin(window, x, y);
    const Window* top = TopLevelOf(const_cast<Window*>(window));
    if (top) {
        *x += top->x;
        *y += top->y;
    }
}

// The result is relative to the window's own corner. With an edge of 4 and a caption metric of 20,
// the top is 4 + 19 = 23.
RECT ClientArea(const Window* window) {
    int edge = FrameEdge(window);
    int top = edge + (HasCaption(window) ? GetSystemMetrics(SM_CYCAPTION) - 1 : 0);
    int right = window->width - edge;
    if (window->style & WS_VSCROLL) right -= GetSystemMetrics(SM_CXVSCROLL) - 1;
    int bottom = window->height - edge;
    // A window smaller than its frame gets an empty client area instead of a negative one.
    if (right < edge) right = edge;
    if (bottom < top) bottom = top;
    return RECT{int16_t(edge), int16_t(top), int16_t(right), int16_t(bottom)};
}

bool ReallyVisible(const Window* window) {
    for (; window; window = IsTopLevel(window) ? nullptr : FindWindow(window->parent))
        if (!(window->style & WS_VISIBLE)) return false;
    return true;
}

const WindowClassRecord* FindClass(const char* name) {
    if (!name) return nullptr;
    // Must come before the search: RegisterClass also looks names up here and refuses those
    // already present.
    RegisterBuiltInClasses();
    std::string key;
    for (const char* p = name; *p; p++)
        key += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    auto& classes = User().classes;
    auto it = classes.find(key);
    return it == classes.end() ? nullptr : it->second.get();
}

BOOL RegisterClass(const WNDCLASS* wc) {
    // The name check ignores case, so "Editor" is refused once "EDITOR" exists.
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || FindClass(wc->lpszClassName)) return FALSE;
    auto record = std::make_unique<WindowClassRecord>();
    record->name = wc->lpszClassName;
    record->style = wc->style;
    record->proc = wc->lpfnWndProc;
    record->icon = wc->hIcon;
    record->cursor = wc->hCursor;
    record->background = wc->hbrBackground;
    std::string key;
    for (char c : record->name)
        key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    User().classes[key] = std::move(record);
    return TRUE;
}

// Registers a class of the layer itself (the controls and the dialog class).
void RegisterSystemClass(const char* name, WNDPROC_T proc, HBRUSH background) {
    std::string key;
    for (const char* p = name; *p; p++)
        key += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    // Unlike RegisterClass, this replaces an entry of the same name. Windows point straight at
    // their class record, so it must not run while windows of that class exist.
    auto record = std::make_unique<WindowClassRecord>();
    record->name = name;
    record->proc = proc;
    record->background = background;
    record->builtIn = true;
    User().classes[key] = std::move(record);
}

void ResetUser() {
    UserState& u = User();
    // Destroy top-level windows from the top without running their procedures' quit logic
    // twice: DestroyWindow delivers WM_DESTROY as usual.
    while (!u.zOrder.empty()) {
        HWND h = u.zOrder.back();
        // DestroyWindow fails only for an unknown handle; dropping that handle lets the loop go
        // on.
        if (!DestroyWindow(h)) u.zOrder.pop_back();
    }
    // Windows go before classes because they hold pointers to the class records. Built-in classes
    // stay: the system menu, for one, registers its class only once per run.
    u.windows.clear();
    for (auto it = u.classes.begin(); it != u.classes.end();)
        it = it->second->builtIn ? std::next(it) : u.classes.erase(it);
    u.queue.clear();
    u.quitPosted = false;
    u.quitCode = 0;
    u.focus = u.active = u.capture = u.lastMouseTarget = 0;
    for (bool& k : u.keyDown) k = false;
    u.dirty = ScreenRect{0, 0, 0, 0};
}
