// The system menu: a small popup under the system menu box with the window's commands. Only
// Close acts; Move is shown greyed as in a dialog's menu. The menu runs its own loop over the
// presenter's input, like the system's menu loop.
#include <cstring>

#include "platform/gdi/gdi_internal.h"
#include "platform/user/user_internal.h"

// Shows the system menu as a topmost popup and runs it in a loop of its own until something is
// chosen or it is dismissed. RunSystemMenu creates the window, reads the presenter's input
// directly and keeps the highlighted index, which MenuProc reads when it paints. Each change of
// highlight invalidates and repaints the popup at once. The menu is destroyed before the close
// command is sent to the owner.
void RegisterSystemClass(const char* name, WNDPROC_T proc, HBRUSH background);

namespace {

struct MenuItem {
    const char* text;
    const char* accelerator;
    bool enabled;
};
// The loop refers to Close by its index, 1, for Enter and the arrow keys, so reordering these
// entries means changing it too.
const MenuItem kItems[] = {{"&Move", "", false}, {"&Close", "Alt+F4", true}};
constexpr int kItemCount = 2;
// -1 means no item is highlighted. It is shared because painting happens in MenuProc, away from
// the loop that sets it.
int highlighted = -1;

int ItemHeight() { return MetricsOf(*SystemFontInstance()).height + 4; }

void DrawItemText(HDC dc, int x, int y, const char* text, COLORREF color) {
    SetTextColor(dc, color);
    int pen = x;
    for (const char* p = text; *p; p++) {
        // An ampersand is not drawn but underlines the character after it; one at the very end of
        // the text is drawn as it is.
        if (*p == '&' && p[1]) {
            p++;
            DWORD e = GetTextExtent(dc, p, 1);
            TextOut(dc, int16_t(pen), int16_t(y), p, 1);
            // The underline is one pixel high, in the second row from the bottom: for a text
            // height of 16 it is row y + 14.
            FillPixelRect(dc, pen, y + HIWORD(e) - 2, pen + LOWORD(e), y + HIWORD(e) - 1,
                          ColorToPixel(color));
            pen += LOWORD(e);
            continue;
        }
        TextOut(dc, int16_t(pen), int16_t(y), p, 1);
        pen += LOWORD(GetTextExtent(dc, p, 1));
    }
}

LRESULT MenuProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return DefWindowProc(hwnd, message, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT c;
    GetClientRect(hwnd, &c);
    FillPixelRect(dc, 0, 0, c.right, c.bottom, SysPixel(COLOR_MENU));
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < kItemCount; i++) {
        // Rows are laid out by ItemHeight, the same unit itemAt divides by, so drawing and hit
        // testing agree.
        int y = i * ItemHeight();
        bool hot = i == highlighted;
        if (hot) FillPixelRect(dc, 0, y, c.right, y + ItemHeight(), SysPixel(COLOR_HIGHLIGHT));
        // A disabled item stays grey even if it were highlighted.
        COLORREF color = !kItems[i].enabled ? GetSysColor(COLOR_GRAYTEXT)
                         : hot              ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                            : GetSysColor(COLOR_MENUTEXT);
        DrawItemText(dc, 12, y + 2, kItems[i].text, color);
        if (*kItems[i].accelerator) {
            DWORD e = GetTextExtent(dc, kItems[i].accelerator,
                                    int16_t(std::strlen(kItems[i].accelerator)));
            SetTextColor(dc, color);
            TextOut(dc, int16_t(c.right - 8 - LOWORD(e)), int16_t(y + 2), kItems[i].accelerator,
                    int16_t(std::strlen(kItems[i].accelerator)));
        }
    }
    EndPaint(hwnd, &ps);
    return 0;
}

}  // namespace

void RunSystemMenu(Window* owner) {
    static bool registered = false;
    if (!registered) {
        // Registering again would replace the class record, hence the flag.
        RegisterSystemClass("#32768", MenuProc, 0);
        registered = true;
    }
    // Messages sent from here on may destroy the owner, so the handle is kept and checked instead
    // of the pointer.
    HWND ownerHandle = owner->handle;
    RECT box = SystemMenuBox(owner);
    int x = owner->x + box.left, y = owner->y + box.bottom + 1;
    // The extra 2 pixels of height are the one-pixel border at top and bottom: two rows of 20 give
    // 42.
    HWND menu = CreateWindow("#32768", "", WS_POPUP | WS_BORDER, int16_t(x), int16_t(y), 150,
                             int16_t(kItemCount * ItemHeight() + 2), ownerHandle, 0, 0, nullptr);
    if (!menu) return;
    Window* m = FindWindow(menu);
    // BringToTop places ordinary windows below topmost ones, so none is raised over the open menu.
    m->topmost = true;
    highlighted = -1;
    // Shown without activation, so the owner stays the active window.
    ShowWindow(menu, SW_SHOWNA);
    UpdateWindow(menu);
    bool choose = false;
    Presenter& p = CurrentPresenter();
    UserState& u = User();
    auto itemAt = [&](int sx, int sy) {
        Window* mw = FindWindow(menu);
        // Subtracts the menu's corner and its border. With rows of 20 and the menu at y = 100, a
        // point at y = 125 gives 24, which is item 1. Outside the items the answer is -2.
        int ix = sx - mw->x - 1, iy = sy - mw->y - 1;
        if (ix < 0 || ix >= mw->width - 2 || iy < 0) return -2;
        int i = iy / ItemHeight();
        return i < kItemCount ? i : -2;
    };
    auto setHighlight = [&](int i) {
        if (i == highlighted) return;
        highlighted = i;
        InvalidateRect(menu, nullptr, TRUE);
        UpdateWindow(menu);
    };
    for (bool done = false; !done;) {
        InputEvent e;
        if (!p.PollInput(&e)) {
            // Drawing reaches the screen once the input has run dry, just before waiting for more.
            // If the wait fails, the menu closes without a choice.
            FlushToPresenter();
            if (!p.WaitInput()) break;
            continue;
        }
        // Must precede itemAt, which uses the menu's window without checking it.
        if (!FindWindow(ownerHandle) || !FindWindow(menu)) return;
        if (e.kind == InputEvent::KeyDown || e.kind == InputEvent::KeyUp) {
            // This loop takes events from the presenter itself, so it has to keep the key table
            // that GetKeyState reads up to date.
            u.keyDown[e.virtualKey & 0xFF] = e.kind == InputEvent::KeyDown;
            if (e.kind != InputEvent::KeyDown) continue;
            if (e.virtualKey == VK_ESCAPE || e.virtualKey == VK_MENU)
                done = true;
            else if (e.virtualKey == 'C' || (e.virtualKey == VK_RETURN && highlighted == 1))
                choose = done = true;
            else if (e.virtualKey == VK_DOWN || e.virtualKey == VK_UP)
                setHighlight(1);
            continue;
        }
        u.cursor = POINT{e.x, e.y};
        int i = itemAt(e.x, e.y);
        if (e.kind == InputEvent::MouseMove) {
            // Over a disabled item the highlight goes out; outside the menu it stays where it was.
            if (i >= 0) setHighlight(kItems[i].enabled ? i : -1);
        } else if (e.kind == InputEvent::MouseDown) {
            u.keyDown[VK_LBUTTON] = true;
            // A press outside the items dismisses the menu, while a choice is made on release. A
            // release elsewhere leaves it open.
            if (i == -2) done = true;
        } else {
            u.keyDown[VK_LBUTTON] = false;
            if (i >= 0 && kItems[i].enabled) choose = done = true;
        }
    }
    DestroyWindow(menu);
    // The owner is looked up again, since it may be gone by now.
    if (choose && FindWindow(ownerHandle)) SendMessage(ownerHandle, WM_SYSCOMMAND, SC_CLOSE, 0);
}
