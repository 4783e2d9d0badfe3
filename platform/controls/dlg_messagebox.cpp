// Message boxes: a dialog built on the spot in the system font, with an optional icon, the
// text word-wrapped, and a row of buttons, the first of them the default.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/dlg_internal.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/host_args.h"
#include "platform/present/presenter.h"

namespace {

constexpr UINT kTypeMask = 0x000F, kIconMask = 0x00F0;

struct Button {
    int16_t id;
    const char* text;
};

std::vector<Button> ButtonsOf(UINT type) {
    switch (type & kTypeMask) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case 2: return {{3, "&Abort"}, {4, "&Retry"}, {5, "&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case 5: return {{4, "&Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
    }
}

BOOL MessageBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND) return FALSE;
    int16_t id = static_cast<int16_t>(wParam);
    if (GetDlgItem(dialog, id)) {
        EndDialog(dialog, id);
        return TRUE;
    }
    // Escape or Close: Cancel where there is one, OK in a box with OK alone; else nothing.
    if (id == IDCANCEL && GetDlgItem(dialog, IDOK) &&
        !GetWindow(GetDlgItem(dialog, IDOK), GW_HWNDNEXT)) {
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    return TRUE;
}

// The answer that changes nothing: No where the box has it, else Cancel, else its first button.
const Button& SafeAnswer(const std::vector<Button>& buttons) {
    for (int16_t id : {int16_t(IDNO), int16_t(IDCANCEL)})
        for (const Button& b : buttons)
            if (b.id == id) return b;
    return buttons.front();
}

// Where no window can be seen: the box's caption and text on standard error, and the safe
// answer, named there when there was a question.
int16_t TellWithoutWindow(const char* text, const char* caption, UINT type) {
    std::vector<Button> buttons = ButtonsOf(type);
    const Button& answer = SafeAnswer(buttons);
    std::string line = caption ? caption : "Error";
    line += ": ";
    line += text ? text : "";
    line.resize(HideControlBytes(line.data()));  // one line, whatever names the text holds
    if (buttons.size() > 1) {
        line += " (no window to ask in: ";
        for (const char* c = answer.text; *c; c++)
            if (*c != '&') line += *c;
        line += ")";
    }
    line += "\n";
    HostPrint(2, line.c_str());
    return answer.id;
}

}  // namespace

int16_t MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    if (!CurrentPresenter().CanShow()) return TellWithoutWindow(text, caption, type);
    if (owner && !IsWindow(owner)) owner = 0;
    std::string message = text ? text : "";
    std::vector<Button> buttons = ButtonsOf(type);
    int unitX = LOWORD(GetDialogBaseUnits()), unitY = HIWORD(GetDialogBaseUnits());
    int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    HICON icon = 0;
    switch (type & kIconMask) {
    case MB_ICONSTOP: icon = LoadIcon(0, IDI_HAND); break;
    case MB_ICONEXCLAMATION: icon = LoadIcon(0, IDI_EXCLAMATION); break;
    case 0x20:
    case 0x40: icon = LoadIcon(0, IDI_APPLICATION); break;
    default: break;
    }

    // Measure the text wrapped to at most five eighths of the screen, a word too long for that
    // (a long path) broken between characters.
    HDC measure = CreateCompatibleDC(0);
    int margin = unitX * 2, iconSize = GetSystemMetrics(SM_CXICON);
    int maxText = screenW * 5 / 8 - (icon ? iconSize + margin : 0);
    RECT textRect{0, 0, int16_t(maxText), 0};
    DrawText(measure, message.c_str(), int16_t(message.size()), &textRect,
             DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
    int buttonW = unitX * 10, buttonH = unitY * 14 / 8, gap = unitX * 2;
    for (const Button& b : buttons) {
        RECT r{0, 0, 1000, 100};
        DrawText(measure, b.text, -1, &r, DT_CALCRECT | DT_SINGLELINE);
        buttonW = std::max(buttonW, int(r.right) + 2 * unitX);
    }
    DeleteDC(measure);

    int textW = textRect.right, textH = textRect.bottom;
    int textX = margin + (icon ? iconSize + margin : 0);
    int top = margin;
    int bodyH = std::max(textH, icon ? iconSize : 0);
    int textY = top + (bodyH - textH) / 2;
    int rowW = int(buttons.size()) * buttonW + int(buttons.size() - 1) * gap;
    int clientW = std::max(textX + textW + margin, rowW + 2 * margin);
    int buttonsY = top + bodyH + margin;
    int clientH = buttonsY + buttonH + margin;

    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    HWND dialog = CreateWindow("#32770", caption ? caption : "Error", style, 0, 0, 0, 0, owner, 0,
                               0, nullptr);
    if (!dialog) return 0;
    Window* w = FindWindow(dialog);
    w->dialogFrame = true;
    auto extra = std::make_unique<DialogExtra>();
    extra->defaultId = buttons.front().id;
    DialogExtra* d = extra.get();
    w->extra = std::move(extra);
    int frameX = 2 * FrameEdge(w), frameY = ClientArea(w).top + FrameEdge(w);
    int width = clientW + frameX, height = clientH + frameY;
    // Fitted before it is centred: on a dense desktop the screen it is centred on may grow.
    CurrentPresenter().Fit(width, height);
    screenW = GetSystemMetrics(SM_CXSCREEN);
    screenH = GetSystemMetrics(SM_CYSCREEN);
    MoveWindow(dialog, int16_t((screenW - width) / 2), int16_t((screenH - height) / 2),
               int16_t(width), int16_t(height), FALSE);

    if (icon) {
        HWND i = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE | SS_ICON, int16_t(margin),
                              int16_t(top), 0, 0, dialog, HMENU(uint16_t(-1)), 0, nullptr);
        SendMessage(i, STM_SETICON, icon, 0);
    }
    CreateWindow("STATIC", message.c_str(),
                 WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, int16_t(textX),
                 int16_t(textY), int16_t(textW + 1), int16_t(textH), dialog, HMENU(uint16_t(-1)), 0,
                 nullptr);
    int x = (clientW - rowW) / 2;
    for (size_t i = 0; i < buttons.size(); i++) {
        DWORD buttonStyle =
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        CreateWindow("BUTTON", buttons[i].text, buttonStyle, int16_t(x), int16_t(buttonsY),
                     int16_t(buttonW), int16_t(buttonH), dialog, HMENU(uint16_t(buttons[i].id)), 0,
                     nullptr);
        x += buttonW + gap;
    }
    // Only a Cancel or a lone OK can close the box from the system menu.
    d->proc = MessageBoxProc;
    SetFocus(GetDlgItem(dialog, buttons.front().id));
    bool taskModal = (type & MB_TASKMODAL) != 0;
    int16_t result = RunModalDialog(dialog, owner, taskModal);
    if (result == -1) {
        // Told to quit before an answer: the answer that changes nothing.
        UINT kind = type & kTypeMask;
        result = kind == MB_YESNO ? int16_t(IDNO)
                 : kind == MB_OK  ? int16_t(IDOK)
                                  : int16_t(IDCANCEL);
    }
    return result;
}
