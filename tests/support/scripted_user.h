// The scripted user: plays the person in front of the headless screen.
//
// A test lists what the user does, one step per moment the program waits for input:
//
//     ScriptedUser user;
//     user.answer("Abort Extraction", "Ca&ncel");          // click a button of a dialog
//     user.then([](Screen& s) { s.type("C:\\OUT"); s.pressEnter(); });
//     user.then([](Screen& s) { s.pressAlt('N'); });
//     EXPECT_EQ(AskAbort(), 1);
//
// Whenever the program waits (GetMessage, a dialog's or a message box's modal loop) and no
// input is pending, the next step runs: it looks at the screen (windows by title, control
// texts, the focus) and injects input (keys, typed text, clicks). The program then processes
// that input until it waits again, and the step after runs. Steps see a settled screen: every
// message has been handled and every window painted.
//
// A step only looks and injects input; it must not call anything that waits for input itself
// (a MessageBox, a DialogBox, GetMessage): such a wait finds no user and ends the run. Input
// injected before the program runs (headless::Inject...) is taken first, also by PeekMessage,
// so a step can also be acted out in advance, e.g. a click that PumpMessages will deliver.
//
// When the program waits and no step is left, or a step cannot do what it says (no such
// window or button), the test fails with a description of the screen, and every further wait
// ends as if the program had been told to quit, so the run unwinds instead of hanging. The
// destructor reports steps that never ran.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/user/headless_screen.h"
#include "platform/windows.h"

class Screen {
  public:
    // Looking. Texts are compared as shown, with or without the '&' of a mnemonic.
    HWND window(const std::string& title) const;  // a visible top-level window; 0 if none
    HWND active() const;
    HWND focus() const;
    std::string title() const;      // of the active window
    std::string focusText() const;  // text of the window with the focus
    HWND control(const std::string& text,
                 HWND in = 0) const;  // in `in` (default: the active window)
    HWND controlById(int id, HWND in = 0) const;
    std::string text(HWND window) const;
    RECT rect(HWND window) const;  // screen coordinates
    // Whether a label's whole text is drawn within it, measured as the label draws it.
    bool fits(HWND label) const;
    // Whether a label shows its text as it is, every '&' drawn and none taken for a mnemonic:
    // it looks the same drawn with SS_NOPREFIX.
    bool showsLiterally(HWND label) const;
    std::string describe() const;

    // Acting. Each call adds input; it is processed after the step returns.
    void click(int x, int y);                 // screen point
    void clickIn(HWND window, int x, int y);  // client point of a window
    void clickCenter(HWND window);
    bool clickButton(const std::string& text);  // a button of the active window
    void drag(int fromX, int fromY, int toX, int toY);
    void type(const std::string& text);
    void press(uint16_t virtualKey, char character = 0);
    void pressEnter();
    void pressEscape();
    void pressTab();
    void pressShiftTab();
    void pressSpace();
    void pressBackspace();
    void pressAlt(char letter);
    void pressAltF4();
    // Replaces an edit box's text as a person does: click into it, Home, Shift+End, then type
    // (or Delete, for an empty text).
    void retype(HWND edit, const std::string& text);
    // The active window must carry `title`; then its button `button` is clicked.
    bool answer(const std::string& title, const std::string& button);

    // build/artifacts/<name>.png: the whole screen, or one top-level window.
    void screenshot(const std::string& name, HWND window = 0) const;

    bool failed = false;  // set by a step that could not act
    void fail(const std::string& why);
};

class ScriptedUser {
  public:
    ScriptedUser();
    ~ScriptedUser();
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    ScriptedUser& then(std::function<void(Screen&)> step);
    ScriptedUser& answer(const std::string& title, const std::string& button);
    ScriptedUser& press(uint16_t virtualKey, char character = 0);
    ScriptedUser& pressEnter();
    ScriptedUser& pressEscape();
    ScriptedUser& pressAlt(char letter);

    int stepsTaken() const { return taken_; }
    bool finished() const { return taken_ == static_cast<int>(steps_.size()); }
    // What was on the screen when the script gave up; empty while it has not.
    const std::string& lastScreen() const { return lastScreen_; }
    // The user gives up at the next wait without calling it a failure (for tests that end a
    // run on purpose by leaving it nothing to do).
    void expectToGiveUp() { quietEnd_ = true; }

  private:
    bool OnIdle();
    std::vector<std::function<void(Screen&)>> steps_;
    int taken_ = 0;
    bool quietEnd_ = false;
    std::string lastScreen_;
};

// Every test of the window layer starts from an empty 640 x 480 screen and a fresh state.
class HeadlessTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

// Artifact path in the build folder: build/artifacts/<name>.png
std::string ArtifactPath(const std::string& name);
