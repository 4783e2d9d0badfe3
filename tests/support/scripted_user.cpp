/*
 * Queues the steps of a simulated user and runs one each time the headless platform calls its idle
 * hook. ScriptedUser installs OnIdle as that hook, and OnIdle hands the next step a fresh Screen.
 * Screen looks things up with ordinary window calls, while its actions end in InjectKey or
 * InjectMouse and only queue input. A step that cannot act sets failed on its Screen, which OnIdle
 * reads after the step returns and turns into false. HeadlessTest clears the hook and resets the
 * screen around each test.
 */
#include "support/scripted_user.h"
#include "support/screenshots.h"

#include <cctype>
#include <filesystem>

#include "archive/state.h"
#include "ui/resources.h"

namespace {

// Drops each '&' and keeps the character after it: "Ca&ncel" becomes "Cancel" and "A && B" becomes
// "A & B". An '&' at the very end has nothing to mark and stays.
std::string Plain(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '&' && i + 1 < s.size()) {
            out += s[++i];
            continue;
        }
        out += s[i];
    }
    return out;
}

bool SameText(const std::string& shown, const std::string& wanted) {
    // Both sides are reduced, so a label stored as "A && B" must be asked for in that form: "A &
    // B" would itself be reduced, to "A  B" with two spaces.
    return shown == wanted || Plain(shown) == Plain(wanted);
}

// The character travels with the key-down event; the release carries 0, so one press gives one
// character.
void Key(uint16_t vk, uint8_t ch) {
    headless::InjectKey(vk, ch, true);
    headless::InjectKey(vk, 0, false);
}

// Searches depth first: a control is tested before its own children, and those before its next
// sibling. The first match wins when several controls share a text or an id.
HWND FindControl(HWND parent, const std::function<bool(HWND)>& match) {
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (IsWindowVisible(c) && match(c)) return c;
        if (HWND inner = FindControl(c, match)) return inner;
    }
    return 0;
}

}  // namespace

std::string ArtifactPath(const std::string& name) {
    std::filesystem::create_directories(std::string(SFX_BUILD_DIR) + "/artifacts");
    return std::string(SFX_BUILD_DIR) + "/artifacts/" + name + ".png";
}

HWND Screen::window(const std::string& title) const {
    // Walks from the top of the window order downwards, so the frontmost of several windows with
    // the same title is found.
    for (HWND w = GetTopWindow(0); w; w = GetWindow(w, GW_HWNDNEXT))
        if (IsWindowVisible(w) && SameText(text(w), title)) return w;
    return 0;
}

HWND Screen::active() const { return GetActiveWindow(); }
HWND Screen::focus() const { return GetFocus(); }
std::string Screen::title() const { return text(active()); }
std::string Screen::focusText() const { return text(focus()); }

std::string Screen::text(HWND w) const {
    if (!w) return "";
    // Texts longer than 2047 characters come back cut, since the buffer also holds the terminating
    // zero.
    char buffer[2048];
    GetWindowText(w, buffer, sizeof buffer);
    return buffer;
}

bool Screen::fits(HWND label) const {
    const std::string shown = text(label);
    const LONG style = GetWindowLong(label, GWL_STYLE);
    // The measurement has to break lines and treat '&' as the label's own style does, or the size
    // would belong to a different drawing.
    const UINT breaks =
        (style & SS_EDITCONTROL ? DT_EDITCONTROL : 0) | (style & SS_NOPREFIX ? DT_NOPREFIX : 0);
    HDC dc = GetDC(label);
    // A fresh device context has a default font; the label's own must be selected for the measured
    // size to mean anything.
    HGDIOBJ previous = SelectObject(dc, static_cast<HGDIOBJ>(SendMessage(label, WM_GETFONT, 0, 0)));
    RECT room, needed;
    GetClientRect(label, &room);
    // The width starts at the label's and the height at zero. DT_CALCRECT extends the bottom as
    // lines wrap and widens the right side only for a word too long for the line, so both edges
    // are checked at the end.
    needed = {0, 0, room.right, 0};
    DrawText(dc, shown.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | breaks);
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    return needed.right <= room.right && needed.bottom <= room.bottom;
}

// Draws the label twice, as it is and with SS_NOPREFIX, and compares the pixels. The style is
// changed only for the second drawing; it is put back and the label repainted before returning.
bool Screen::showsLiterally(HWND label) const {
    HWND top = label;
    while (GetWindowLong(top, GWL_STYLE) & WS_CHILD) top = GetParent(top);
    // The surface starts at the window's outer corner, so screen positions are made relative to
    // it: with the window at (100, 50), a label at (110, 80) starts at pixel (10, 30).
    RECT outer = rect(top), inner = rect(label);
    // The label's pixels on its window's own surface, which a window above does not cover.
    auto pixels = [&] {
        // Forces the pending paint now. Without it the second capture would still hold the pixels
        // drawn under the old style.
        UpdateWindow(label);
        std::vector<uint32_t> out;
        const Framebuffer* fb = headless::WindowPixels(top);
        for (int y = inner.top - outer.top; y < inner.bottom - outer.top; y++)
            for (int x = inner.left - outer.left; x < inner.right - outer.left; x++)
                out.push_back(fb->pixels[static_cast<size_t>(y) * fb->width + x]);
        return out;
    };
    const LONG style = GetWindowLong(label, GWL_STYLE);
    std::vector<uint32_t> shown = pixels();
    SetWindowLong(label, GWL_STYLE, style | SS_NOPREFIX);
    InvalidateRect(label, nullptr, TRUE);
    std::vector<uint32_t> literal = pixels();
    SetWindowLong(label, GWL_STYLE, style);
    InvalidateRect(label, nullptr, TRUE);
    UpdateWindow(label);
    return shown == literal;
}

HWND Screen::control(const std::string& wanted, HWND in) const {
    // No window given means the active one; if there is none either, the result is 0.
    if (!in) in = active();
    return in ? FindControl(in, [&](HWND c) { return SameText(text(c), wanted); }) : 0;
}

HWND Screen::controlById(int id, HWND in) const {
    if (!in) in = active();
    return in ? FindControl(in, [&](HWND c) { return GetDlgCtrlID(c) == id; }) : 0;
}

RECT Screen::rect(HWND w) const {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}

std::string Screen::describe() const { return headless::DescribeScreen(); }

// Records the failure but does not stop the step: the code after it still runs, and OnIdle sees
// the flag once the step returns.
void Screen::fail(const std::string& why) {
    failed = true;
    ADD_FAILURE() << why << "\n" << describe();
}

void Screen::click(int x, int y) {
    headless::InjectMouse(InputEvent::MouseMove, x, y);
    headless::InjectMouse(InputEvent::MouseDown, x, y);
    headless::InjectMouse(InputEvent::MouseUp, x, y);
}

void Screen::clickIn(HWND w, int x, int y) {
    POINT p{int16_t(x), int16_t(y)};
    ClientToScreen(w, &p);
    click(p.x, p.y);
}

void Screen::clickCenter(HWND w) {
    RECT r = rect(w);
    click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

bool Screen::clickButton(const std::string& label) {
    HWND b = control(label);
    if (!b) {
        fail("The user looks for the button \"" + label +
             "\" in the active window and finds none.");
        return false;
    }
    clickCenter(b);
    return true;
}

void Screen::drag(int fromX, int fromY, int toX, int toY) {
    headless::InjectMouse(InputEvent::MouseMove, fromX, fromY);
    headless::InjectMouse(InputEvent::MouseDown, fromX, fromY);
    // The halfway point makes the pointer move twice with the button down: a drag from x 10 to 30
    // passes 20.
    headless::InjectMouse(InputEvent::MouseMove, (fromX + toX) / 2, (fromY + toY) / 2);
    headless::InjectMouse(InputEvent::MouseMove, toX, toY);
    headless::InjectMouse(InputEvent::MouseUp, toX, toY);
}

void Screen::type(const std::string& s) {
    // The unsigned type matters, because isalpha and toupper are undefined for negative char
    // values.
    for (unsigned char c : s) {
        // Letters and digits use their uppercase code as key: 'a' and 'A' both send 0x41 and
        // differ only in the character, with no Shift injected. Other characters except the space
        // share one key code and are told apart by the character alone.
        uint16_t vk = std::isalpha(c)   ? uint16_t(std::toupper(c))
                      : std::isdigit(c) ? uint16_t(c)
                      : c == ' '        ? uint16_t(VK_SPACE)
                                        : uint16_t(0xBA);
        Key(vk, c);
    }
}

void Screen::press(uint16_t vk, char ch) { Key(vk, static_cast<uint8_t>(ch)); }
void Screen::pressEnter() { Key(VK_RETURN, '\r'); }
void Screen::pressEscape() { Key(VK_ESCAPE, 0x1B); }
void Screen::pressTab() { Key(VK_TAB, '\t'); }
void Screen::pressSpace() { Key(VK_SPACE, ' '); }
void Screen::pressBackspace() { Key(VK_BACK, 8); }

void Screen::pressShiftTab() {
    headless::InjectKey(VK_SHIFT, 0, true);
    Key(VK_TAB, '\t');
    headless::InjectKey(VK_SHIFT, 0, false);
}

void Screen::pressAlt(char letter) {
    headless::InjectKey(VK_MENU, 0, true);
    // The key code is the uppercase letter and the character the lowercase one: 'N' sends 0x4E
    // with 'n', as does 'n'.
    Key(static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(letter))),
        static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(letter))));
    headless::InjectKey(VK_MENU, 0, false);
}

void Screen::pressAltF4() {
    headless::InjectKey(VK_MENU, 0, true);
    Key(VK_F4, 0);
    headless::InjectKey(VK_MENU, 0, false);
}

void Screen::retype(HWND edit, const std::string& text) {
    clickCenter(edit);
    press(VK_HOME);
    headless::InjectKey(VK_SHIFT, 0, true);
    press(VK_END);
    headless::InjectKey(VK_SHIFT, 0, false);
    // Typing an empty text would inject nothing and leave the old text selected, so Delete removes
    // it.
    if (text.empty())
        press(VK_DELETE);
    else
        type(text);
}

bool Screen::answer(const std::string& title, const std::string& button) {
    // Checking the title first keeps the click from landing on a button of the same name in
    // another window.
    if (!SameText(this->title(), title)) {
        fail("The user expects the window \"" + title + "\" in front, to press \"" + button +
             "\".");
        return false;
    }
    return clickButton(button);
}

void Screen::screenshot(const std::string& name, HWND w) const {
    std::string path = ArtifactPath(name);
    bool ok = w ? headless::SaveWindowPng(w, path) : headless::SaveScreenPng(path);
    // A failed write fails the test but leaves the failed flag alone, so the script goes on.
    EXPECT_TRUE(ok) << "cannot write " << path;
}

ScriptedUser::ScriptedUser() {
    // The hook holds a pointer to this object, so it must be removed before the object goes; the
    // destructor does that first.
    headless::SetIdleHook([this] { return OnIdle(); });
}

ScriptedUser::~ScriptedUser() {
    headless::SetIdleHook(nullptr);
    // A filled lastScreen_ means the script already gave up, so its remaining steps are not
    // reported a second time.
    if (!finished() && lastScreen_.empty())
        ADD_FAILURE() << "The script has " << steps_.size() - taken_
                      << " step(s) that never ran (the program "
                      << "stopped waiting for the user after step " << taken_ << ").";
}

ScriptedUser& ScriptedUser::then(std::function<void(Screen&)> step) {
    steps_.push_back(std::move(step));
    return *this;
}

ScriptedUser& ScriptedUser::answer(const std::string& title, const std::string& button) {
    // Title and button are captured by value because the step runs long after this call has
    // returned.
    return then([title, button](Screen& s) { s.answer(title, button); });
}
ScriptedUser& ScriptedUser::press(uint16_t vk, char ch) {
    return then([vk, ch](Screen& s) { s.press(vk, ch); });
}
ScriptedUser& ScriptedUser::pressEnter() {
    return then([](Screen& s) { s.pressEnter(); });
}
ScriptedUser& ScriptedUser::pressEscape() {
    return then([](Screen& s) { s.pressEscape(); });
}
ScriptedUser& ScriptedUser::pressAlt(char letter) {
    return then([letter](Screen& s) { s.pressAlt(letter); });
}

// Returns true when a step ran and the program should go on, false to end its wait. With two
// steps, the third call finds taken_ equal to 2, stores the screen and gives up.
bool ScriptedUser::OnIdle() {
    Screen screen;
    if (taken_ >= static_cast<int>(steps_.size())) {
        lastScreen_ = screen.describe();
        if (!quietEnd_)
            ADD_FAILURE()
                << "The program waits for the user, but the script has no step left (after "
                << taken_ << " step(s)).\n"
                << lastScreen_;
        return false;
    }
    // The count goes up before the step runs, so a failing step counts as taken.
    steps_[taken_++](screen);
    if (screen.failed) {
        lastScreen_ = screen.describe();
        return false;
    }
    return true;
}

void HeadlessTest::SetUp() {
    // The hook goes first, so that nothing below can call into a script from an earlier test.
    headless::SetIdleHook(nullptr);
    headless::Reset();
    ResetState();
    // The dialogs and the icon, as StartUp registers them for a run.
    RegisterModuleResources(&programResources);
}

void HeadlessTest::TearDown() {
    headless::SetIdleHook(nullptr);
    headless::Reset();
}
