// Internal records of the window layer (USER): windows, classes, the message queue, focus,
// activation and mouse capture. Only platform/ sees this header.
#pragma once
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/present/presenter.h"
#include "platform/windows.h"

struct WindowClassRecord {
    std::string name;
    UINT style = 0;
    WNDPROC_T proc = nullptr;
    HICON icon = 0;
    HCURSOR cursor = 0;
    HBRUSH background = 0;
    bool builtIn = false;  // BUTTON, EDIT, STATIC and the dialog class survive a reset
};

// State that a control or the dialog manager keeps beside its window.
struct WindowExtra {
    virtual ~WindowExtra() = default;
};

struct Window {
    HWND handle = 0;
    const WindowClassRecord* windowClass = nullptr;
    WNDPROC_T proc = nullptr;
    std::string text;
    DWORD style = 0;
    HWND parent = 0;  // child windows
    HWND owner = 0;   // top-level windows
    int16_t id = 0;   // child windows: the menu argument of CreateWindow
    HINSTANCE instance = 0;
    int x = 0, y = 0, width = 0, height = 0;  // screen (top-level) or parent client coordinates
    bool dialogFrame = false;                 // the modal frame of dialogs and message boxes
    bool topmost = false;
    bool destroying = false;
    std::vector<HWND> children;  // bottom first

    // Update region, client coordinates, kept as its bounding rectangle.
    bool needsPaint = false;
    bool needsErase = false;
    RECT update{};

    std::unique_ptr<Framebuffer> surface;  // top-level windows only
    std::unique_ptr<WindowExtra> extra;

    // Vertical scroll bar of WS_VSCROLL windows.
    int16_t scrollMin = 0, scrollMax = 0, scrollPos = 0;
};

struct UserState {
    std::map<HWND, std::unique_ptr<Window>> windows;
    std::map<std::string, std::unique_ptr<WindowClassRecord>> classes;  // key: upper-case name
    std::vector<HWND> zOrder;  // top-level windows, bottom first
    std::deque<MSG> queue;
    bool quitPosted = false;
    int16_t quitCode = 0;
    HWND focus = 0, active = 0, capture = 0;
    HWND lastMouseTarget = 0;
    bool keyDown[256] = {};
    POINT cursor{};
    uint16_t nextHandle = 0x0100;
    uint32_t time = 0;
    ScreenRect dirty{0, 0, 0, 0};  // screen area changed since the last present
};

UserState& User();
Window* FindWindow(HWND hwnd);       // nullptr for 0, unknown and destroyed windows
Window* TopLevelOf(Window* window);  // itself for a top-level window
bool IsTopLevel(const Window* window);
const WindowClassRecord* FindClass(const char* name);
void RegisterBuiltInClasses();

// Geometry. Window origin of `window` on its top-level framebuffer and on the screen.
void WindowOrigin(const Window* window, int* x, int* y);  // framebuffer coordinates
void ScreenOrigin(const Window* window, int* x, int* y);
RECT ClientArea(const Window* window);     // client rectangle relative to the window's own origin
bool ReallyVisible(const Window* window);  // itself and every ancestor visible

// Non-client area: frame, caption, system menu box, scroll bar.
int FrameEdge(const Window* window);
bool HasCaption(const Window* window);
void DrawNonClient(Window* window);
int16_t NonClientHitTest(Window* window, int screenX, int screenY);
RECT SystemMenuBox(const Window* window);  // window coordinates; empty without WS_SYSMENU

// Painting bookkeeping.
void InvalidateWindow(Window* window, const RECT* clientRect, bool erase);
void InvalidateAll(Window* window, bool erase);  // the window and all its descendants
void InvalidateParentArea(Window* window);       // where a child is: the parent and siblings
void MarkDirty(Window* topLevel, int x, int y, int w, int h);  // framebuffer coordinates
void MarkAllDirty();
void FlushToPresenter();
Window* NextWindowToPaint();

// Focus and activation. DialogFocusChanged lets a dialog move its default-button look.
void DialogFocusChanged(HWND focus);
void ActivateWindow(Window* window, bool click);
void FixFocusAfterHide(Window* window);
void DeliverMouseEvent(const InputEvent& event);
void DeliverKeyEvent(const InputEvent& event);
bool PumpInput(bool wait);  // turns presenter input into queued messages; false: quit wanted
void ResetUser();
void ResetGdi();

// Modal loops of the layer (moving and sizing a window, menus, dialogs) share this: one
// message is taken, waiting when needed. False when the program was told to quit.
bool ModalGetMessage(MSG* msg);

// Colours of the non-client drawing and the controls as 0x00RRGGBB.
uint32_t SysPixel(int16_t colorIndex);
inline uint32_t ColorToPixel(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
