// The dialog manager: dialogs built from templates, their modal loop, and the keyboard
// interface (Tab and Shift+Tab between tab stops, Enter for the default push button, Escape
// for IDCANCEL, mnemonics with Alt or alone outside edit boxes).
#include <algorithm>
#include <strings.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/controls/dlg_internal.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/host_args.h"
#include "platform/present/presenter.h"
#include "platform/user/resource.h"

namespace {

bool Usable(HWND h) { return IsWindowVisible(h) && IsWindowEnabled(h); }

UINT DialogCode(HWND h) { return h ? static_cast<UINT>(SendMessage(h, WM_GETDLGCODE, 0, 0)) : 0; }

HWND ControlOf(HWND dialog, HWND h) {
    // The direct child of the dialog that holds h.
    while (h && GetParent(h) != dialog) {
        Window* w = FindWindow(h);
        if (!w || IsTopLevel(w)) return 0;
        h = w->parent;
    }
    return h;
}

// A control to take the focus: an edit box gets its whole text selected, as Tab does.
void FocusControl(HWND control) {
    SetFocus(control);
    if (DialogCode(control) & DLGC_HASSETSEL) SendMessage(control, EM_SETSEL, 0, MAKELPARAM(0, -1));
}

void Press(HWND button) {
    if (!Usable(button)) {
        MessageBeep(0);
        return;
    }
    if (GetFocus() != button) SetFocus(button);
    PressButton(button);
}

int16_t DefaultCommand(HWND dialog) {
    LRESULT r = SendMessage(dialog, DM_GETDEFID, 0, 0);
    return HIWORD(r) == DC_HASDEFID ? int16_t(LOWORD(r)) : int16_t(IDOK);
}

// Mnemonic of a control's text, lower case; 0 when it has none. A label of SS_NOPREFIX shows
// its '&' as it is and has none.
char Mnemonic(HWND control) {
    if ((DialogCode(control) & DLGC_STATIC) && (GetWindowLong(control, GWL_STYLE) & SS_NOPREFIX))
        return 0;
    char text[256];
    GetWindowText(control, text, sizeof text);
    for (const char* p = text; *p; p++) {
        if (*p == '&') {
            if (p[1] == '&') {
                p++;
                continue;
            }
            return static_cast<char>(std::tolower(static_cast<unsigned char>(p[1])));
        }
    }
    return 0;
}

// Alt+letter, or the letter alone: one matching button is pressed; when several share the
// letter the focus moves to the next of them; a matching label gives the focus to the control
// after it.
bool HandleMnemonic(HWND dialog, char letter) {
    letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    std::vector<HWND> matches;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsWindowVisible(c) && IsWindowEnabled(c) && Mnemonic(c) == letter) matches.push_back(c);
    if (matches.empty()) return false;
    HWND target = matches.front();
    if (matches.size() > 1) {
        HWND focus = ControlOf(dialog, GetFocus());
        bool after = false;
        target = 0;
        for (HWND c = GetWindow(dialog, GW_CHILD); c && !target; c = GetWindow(c, GW_HWNDNEXT)) {
            if (c == focus)
                after = true;
            else if (after && std::find(matches.begin(), matches.end(), c) != matches.end())
                target = c;
        }
        if (!target) target = matches.front();
        FocusControl(target);
        return true;
    }
    if (DialogCode(target) & DLGC_STATIC) {
        if (HWND next = GetNextDlgTabItem(dialog, target, FALSE)) FocusControl(next);
        return true;
    }
    if (IsPushButton(target))
        Press(target);
    else
        FocusControl(target);
    return true;
}

}  // namespace

DialogExtra* DialogOf(HWND hwnd) { return ExtraOf<DialogExtra>(hwnd); }

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> stops;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if ((GetWindowLong(c, GWL_STYLE) & WS_TABSTOP) && Usable(c)) stops.push_back(c);
    if (stops.empty()) return 0;
    control = ControlOf(dialog, control);
    auto it = std::find(stops.begin(), stops.end(), control);
    if (it == stops.end()) return previous ? stops.back() : stops.front();
    size_t i = static_cast<size_t>(it - stops.begin());
    return previous ? stops[(i + stops.size() - 1) % stops.size()] : stops[(i + 1) % stops.size()];
}

// A push button with the focus looks like the default one; otherwise the template's default
// button does.
void DialogFocusChanged(HWND focus) {
    Window* w = FindWindow(focus);
    if (!w || IsTopLevel(w)) return;
    HWND dialog = w->parent;
    DialogExtra* d = DialogOf(dialog);
    if (!d) return;
    HWND look = IsPushButton(focus) ? focus : (d->defaultId ? GetDlgItem(dialog, d->defaultId) : 0);
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsPushButton(c)) continue;
        bool isDefault = (GetWindowLong(c, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
        if (isDefault != (c == look))
            SendMessage(c, BM_SETSTYLE, c == look ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

LRESULT DefDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogExtra* d = DialogOf(hwnd);
    if (!d) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_CLOSE:
        // Closing a dialog is its Cancel; only the procedure decides whether it ends.
        SendMessage(hwnd, WM_COMMAND, IDCANCEL, MAKELPARAM(GetDlgItem(hwnd, IDCANCEL), 0));
        return 0;
    case WM_ACTIVATE:
        if (wParam == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(hwnd, focus)) d->savedFocus = focus;
        } else {
            HWND target =
                IsWindow(d->savedFocus) ? d->savedFocus : GetNextDlgTabItem(hwnd, 0, FALSE);
            SetFocus(target ? target : hwnd);
        }
        return 0;
    case WM_SETFOCUS: {
        HWND target = IsWindow(d->savedFocus) ? d->savedFocus : GetNextDlgTabItem(hwnd, 0, FALSE);
        if (target) SetFocus(target);
        return 0;
    }
    case DM_GETDEFID: return d->defaultId ? MAKELONG(d->defaultId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
        d->defaultId = static_cast<int16_t>(wParam);
        DialogFocusChanged(GetFocus());
        return TRUE;
    case WM_NEXTDLGCTL: {
        HWND target = lParam ? HWND(wParam) : GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
        if (target) FocusControl(target);
        return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

LRESULT DialogClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogExtra* d = DialogOf(hwnd);
    if (d && d->proc && message != WM_INITDIALOG) {
        BOOL handled = d->proc(hwnd, message, wParam, lParam);
        if (handled) return handled;
    }
    return DefDlgProc(hwnd, message, wParam, lParam);
}

BOOL IsDialogMessage(HWND dialog, MSG* msg) {
    if (!msg || !IsWindow(dialog) || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)))
        return FALSE;
    HWND focus = GetFocus();
    UINT code = (focus && (focus == msg->hwnd)) ? DialogCode(focus) : DialogCode(msg->hwnd);
    switch (msg->message) {
    case WM_KEYDOWN:
        switch (msg->wParam) {
        case VK_TAB:
            if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) break;
            if (HWND next = GetNextDlgTabItem(dialog, focus, GetKeyState(VK_SHIFT) < 0))
                FocusControl(next);
            return TRUE;
        case VK_RETURN: {
            if (code & DLGC_WANTALLKEYS) break;
            HWND control = ControlOf(dialog, focus);
            if (IsPushButton(control)) {
                Press(control);
                return TRUE;
            }
            int16_t id = DefaultCommand(dialog);
            HWND button = GetDlgItem(dialog, id);
            if (button && !Usable(button))
                MessageBeep(0);
            else
                SendMessage(dialog, WM_COMMAND, WPARAM(id), MAKELPARAM(button, BN_CLICKED));
            return TRUE;
        }
        case VK_ESCAPE:
            SendMessage(dialog, WM_COMMAND, IDCANCEL,
                        MAKELPARAM(GetDlgItem(dialog, IDCANCEL), BN_CLICKED));
            return TRUE;
        default: break;
        }
        break;
    case WM_CHAR:
        if ((msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 0x1B) &&
            !(code & DLGC_WANTALLKEYS))
            return TRUE;
        if (!(code & DLGC_WANTCHARS) && msg->wParam > ' ' &&
            HandleMnemonic(dialog, char(msg->wParam)))
            return TRUE;
        break;
    case WM_SYSCHAR:
        if (HandleMnemonic(dialog, char(msg->wParam))) return TRUE;
        break;
    default: break;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}

int16_t RunModalDialog(HWND dialog, HWND owner, bool taskModal) {
    std::vector<HWND> disabled;
    Window* ownerTop = TopLevelOf(FindWindow(owner));
    if (taskModal) {
        for (HWND h : User().zOrder)
            if (h != dialog && IsWindowVisible(h) && IsWindowEnabled(h)) disabled.push_back(h);
    } else if (ownerTop && IsWindowEnabled(ownerTop->handle)) {
        disabled.push_back(ownerTop->handle);
    }
    for (HWND h : disabled) EnableWindow(h, FALSE);
    ShowWindow(dialog, SW_SHOW);
    int16_t result = -1;
    for (;;) {
        DialogExtra* d = DialogOf(dialog);
        if (!d) break;
        if (d->ended) {
            result = d->result;
            break;
        }
        MSG msg;
        if (!ModalGetMessage(&msg)) {
            // Told to quit: the dialog is cancelled like with Escape, and ends either way.
            SendMessage(dialog, WM_COMMAND, IDCANCEL,
                        MAKELPARAM(GetDlgItem(dialog, IDCANCEL), BN_CLICKED));
            d = DialogOf(dialog);
            result = d && d->ended ? d->result : -1;
            break;
        }
        if (!IsDialogMessage(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    // The owner is enabled again before the dialog goes, so it becomes the active window.
    for (HWND h : disabled) EnableWindow(h, TRUE);
    DestroyWindow(dialog);
    return result;
}

void EndDialog(HWND dialog, int16_t result) {
    if (DialogExtra* d = DialogOf(dialog)) {
        d->ended = true;
        d->result = result;
    }
}

namespace {

// Where no window can be seen: the dialog, made and initialised but never shown, tells its
// caption and texts on standard error, and counts as one that could not be created.
int16_t TellWithoutWindow(HWND dialog) {
    char text[1024];
    GetWindowText(dialog, text, sizeof text);
    std::string line = text;
    line += ":";
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char className[16];
        GetClassName(c, className, sizeof className);
        if (strcasecmp(className, "STATIC") != 0 || GetWindowText(c, text, sizeof text) == 0)
            continue;
        line += " ";
        line += text;
    }
    line.resize(HideControlBytes(line.data()));  // one line, whatever names the texts hold
    line += " (no window to ask in)\n";
    HostPrint(2, line.c_str());
    DestroyWindow(dialog);
    return -1;
}

}  // namespace

int16_t DialogBox(HINSTANCE instance, int16_t resource, HWND owner, DLGPROC proc) {
    const DialogResource* t = FindDialogResource(resource);
    if (!t || !proc) return -1;
    if (owner && !IsWindow(owner)) owner = 0;
    // The dialog's font decides its base units: DS_SETFONT names one, else the system font's.
    HFONT font = 0;
    int unitX = LOWORD(GetDialogBaseUnits()), unitY = HIWORD(GetDialogBaseUnits());
    if ((t->style & DS_SETFONT) && t->faceName) {
        int ppi = CurrentPresenter().PixelsPerInch();
        int16_t height = int16_t(-((t->pointSize * ppi + 36) / 72));
        font = CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, t->faceName);
        if (GdiObject* o = FindObject(font); o && o->font) {
            unitX = MetricsOf(*o->font).averageWidth;
            unitY = MetricsOf(*o->font).height;
        }
    }
    auto px = [&](int v) { return int16_t(v * unitX / 4); };
    auto py = [&](int v) { return int16_t(v * unitY / 8); };
    DWORD style = (t->style & 0xFFFF0000u) & ~WS_VISIBLE;
    int x = px(t->x), y = py(t->y);
    if (Window* o = FindWindow(owner)) {
        POINT origin{0, 0};
        ClientToScreen(o->handle, &origin);
        x += origin.x;
        y += origin.y;
    }
    HWND dialog = CreateWindow("#32770", t->caption ? t->caption : "", style, int16_t(x),
                               int16_t(y), 0, 0, owner, 0, instance, nullptr);
    if (!dialog) {
        if (font) DeleteObject(font);
        return -1;
    }
    Window* w = FindWindow(dialog);
    w->dialogFrame = (t->style & DS_MODALFRAME) != 0;
    auto extra = std::make_unique<DialogExtra>();
    extra->font = font;
    DialogExtra* d = extra.get();
    w->extra = std::move(extra);
    // Size the window so that its client area is the template's.
    // Fitted to the screen before WM_INITDIALOG places it, owned or not.
    int frameX = 2 * FrameEdge(w), frameY = ClientArea(w).top + FrameEdge(w);
    int width = px(t->cx) + frameX, height = py(t->cy) + frameY;
    CurrentPresenter().Fit(width, height);
    MoveWindow(dialog, int16_t(x), int16_t(y), int16_t(width), int16_t(height), FALSE);
    for (int i = 0; i < t->itemCount; i++) {
        const DialogItemResource& item = t->items[i];
        HWND c =
            CreateWindow(item.className, item.text, item.style, px(item.x), py(item.y), px(item.cx),
                         py(item.cy), dialog, HMENU(uint16_t(item.id)), instance, nullptr);
        if (!c) {
            DestroyWindow(dialog);
            return -1;
        }
        if (font) SendMessage(c, WM_SETFONT, font, FALSE);
        if (IsPushButton(c) && (item.style & 0x0F) == BS_DEFPUSHBUTTON && !d->defaultId)
            d->defaultId = item.id;
    }
    d->proc = proc;
    HWND first = GetNextDlgTabItem(dialog, 0, FALSE);
    if (proc(dialog, WM_INITDIALOG, first, 0) && IsWindow(dialog) && first && IsWindow(first))
        FocusControl(first);
    if (!IsWindow(dialog)) return -1;
    if (!CurrentPresenter().CanShow()) return TellWithoutWindow(dialog);
    return RunModalDialog(dialog, owner, false);
}
