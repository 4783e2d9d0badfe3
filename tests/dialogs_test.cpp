// The abort and overwrite dialogs and CenterWindow, answered by the scripted user.
#include <cstring>

#include "archive/questions.h"
#include "archive/state.h"
#include "support/scripted_user.h"
#include "ui/dialogs.h"
#include "ui/ids.h"

namespace {

// SetUp zeroes this, so paints counted in one test do not carry over into the next.
int mainPaints = 0;

// Counting must not swallow the message: DefWindowProc validates the painted area, and without
// that WM_PAINT would keep coming.
LRESULT MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) mainPaints++;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// AskAbort and AskOverwrite return only once their dialog has closed, so each test queues the
// user's steps first and the steps run inside the call. What a step captures by reference
// therefore has to live until the call returns.
class DialogsTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        sfx.instance = 1;
        mainPaints = 0;
    }
    // A main window like the wizard's, so the dialogs have an owner to disable.
    HWND MakeMainWindow() {
        WNDCLASS wc{};
        wc.lpfnWndProc = MainProc;
        // A system colour is passed as its index plus one, so that index 0 is not taken for a null
        // brush.
        wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
        wc.lpszClassName = "Vellorin Self-Extracting Archive";
        RegisterClass(&wc);
        HWND w = CreateWindow(wc.lpszClassName, wc.lpszClassName, 0x80CC0000 | WS_VISIBLE, 76, 76,
                              488, 327, 0, 0, 1, nullptr);
        // The questions take no window argument; the owner reaches them through this field. A test
        // that skips MakeMainWindow gets a dialog without an owner.
        sfx.mainWindow = w;
        return w;
    }
};

TEST_F(DialogsTest, AbortDialogLayoutFocusAndEnterContinues) {
    HWND main = MakeMainWindow();
    ScriptedUser user;
    user.then([main](Screen& s) {
        EXPECT_EQ(s.title(), "Abort Extraction");
        EXPECT_EQ(s.focusText(), "&Continue");
        EXPECT_FALSE(IsWindowEnabled(main)) << "the owner is disabled while the dialog runs";
        // 228 x 103 dialog units of MS Sans Serif 8 (6 x 13 pixels per 4 x 8 units), centred.
        HWND dialog = s.active();
        RECT w = s.rect(dialog), c;
        GetClientRect(dialog, &c);
        // 228 * 6 / 4 = 342 and 103 * 13 / 8 = 167.4, cut to 167. The client area is compared
        // because the frame and caption come on top of it.
        EXPECT_EQ(c.right, 342);
        EXPECT_EQ(c.bottom, 167);
        // Centring goes by the outer rectangle, frame included, on a screen of 640 x 480.
        EXPECT_EQ(w.left, (640 - (w.right - w.left)) / 2);
        EXPECT_EQ(w.top, (480 - (w.bottom - w.top)) / 2);
        struct Item {
            int id, x, y, width, height;
        } items[] = {{ContinueButton, 75, 130, 75, 22}, {CancelButton, 199, 130, 75, 22}};
        for (const Item& item : items) {
            RECT r = s.rect(GetDlgItem(dialog, int16_t(item.id)));
            // The client area's corner in screen coordinates; subtracting it turns each button's
            // screen position into one relative to the dialog.
            POINT origin{0, 0};
            ClientToScreen(dialog, &origin);
            EXPECT_EQ(r.left - origin.x, item.x);
            EXPECT_EQ(r.top - origin.y, item.y);
            EXPECT_EQ(r.right - r.left, item.width);
            EXPECT_EQ(r.bottom - r.top, item.height);
        }
        EXPECT_NE(s.control("The archive has not yet been fully extracted."), 0);
        EXPECT_EQ(GetTopWindow(0), dialog) << "the dialog stays above all windows";
        s.screenshot("dialog_107_abort");
        // The owner still paints while the dialog is up.
        InvalidateRect(main, nullptr, TRUE);
        s.pressEnter();
    });
    EXPECT_EQ(AskAbort(), 0);
    EXPECT_TRUE(IsWindowEnabled(main));
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_GE(mainPaints, 1);
    EXPECT_TRUE(user.finished());
}

TEST_F(DialogsTest, AbortDialogOnlyCancelOrAltNAborts) {
    // Expected is what AskAbort returns: 1 to abort, 0 to go on. The last step of each script has
    // to close the dialog.
    struct Case {
        const char* name;
        std::function<void(ScriptedUser&)> script;
        int16_t expected;
    } cases[] = {
        {"Cancel clicked", [](ScriptedUser& u) { u.answer("Abort Extraction", "Ca&ncel"); }, 1},
        {"Continue clicked", [](ScriptedUser& u) { u.answer("Abort Extraction", "&Continue"); }, 0},
        {"Alt+N", [](ScriptedUser& u) { u.pressAlt('N'); }, 1},
        {"Alt+C", [](ScriptedUser& u) { u.pressAlt('C'); }, 0},
        {"N alone: no edit box has the focus", [](ScriptedUser& u) { u.press('N', 'n'); }, 1},
        {"Tab, then Enter presses Cancel",
         [](ScriptedUser& u) {
             u.then([](Screen& s) { s.pressTab(); });
             // Reading the focus is a step of its own, taken after the one that pressed Tab.
             u.then([](Screen& s) {
                 EXPECT_EQ(s.focusText(), "Ca&ncel");
                 s.pressEnter();
             });
         },
         1},
        {"Escape and Alt+F4 leave it open",
         [](ScriptedUser& u) {
             // Had either key closed the dialog, the last step would not find it; the 0 comes from
             // the click on Continue.
             u.pressEscape();
             u.then([](Screen& s) { s.pressAltF4(); });
             u.then([](Screen& s) {
                 EXPECT_EQ(s.title(), "Abort Extraction");
                 s.clickButton("&Continue");
             });
         },
         0},
        {"Space on the focused Continue",
         [](ScriptedUser& u) { u.then([](Screen& s) { s.pressSpace(); }); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUser user;
        c.script(user);
        EXPECT_EQ(AskAbort(), c.expected);
        // The answer alone is not enough, since AskAbort also returns 0 for an abandoned dialog.
        // This shows that the script ran to its end.
        EXPECT_TRUE(user.finished());
    }
}

TEST_F(DialogsTest, OverwriteDialogShowsThePathInQuotesAndGivesEachAnswer) {
    MakeMainWindow();
    // AskOverwrite takes no argument and asks about the path held here.
    std::strcpy(sfx.destDir, "C:\\OUT\\DOCS\\README.TXT");
    // Here 0 is Yes, 1 is No and 2 is Yes to All, so 1 is the refusal, unlike AskAbort's 1.
    struct Case {
        const char* name;
        std::function<void(Screen&)> act;
        int16_t expected;
    } cases[] = {
        {"Yes", [](Screen& s) { s.clickButton("&Yes"); }, 0},
        {"Yes to All", [](Screen& s) { s.clickButton("&Yes to All"); }, 2},
        {"No", [](Screen& s) { s.clickButton("&No"); }, 1},
        {"Enter: the default Yes", [](Screen& s) { s.pressEnter(); }, 0},
        {"Alt+N", [](Screen& s) { s.pressAlt('N'); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUser user;
        user.then([&c](Screen& s) {
            EXPECT_EQ(s.title(), "Confirm Overwrite");
            EXPECT_EQ(s.text(s.controlById(MessageLabel)),
                      "The file \"C:\\OUT\\DOCS\\README.TXT\" already exists.  Overwrite it?");
            EXPECT_EQ(s.focusText(), "&Yes");
            if (std::strcmp(c.name, "Yes") == 0) s.screenshot("dialog_108_overwrite");
            c.act(s);
        });
        EXPECT_EQ(AskOverwrite(), c.expected);
    }
}

// A path has no space to wrap at: a long one is broken where lines end, and one too long for
// the label loses its middle, so that the file's name and the question stay in sight.
TEST_F(DialogsTest, OverwriteDialogKeepsALongPathsNameInSight) {
    MakeMainWindow();
    const std::string folder = "C:\\WORK\\SCRATCH\\WIZARD\\MYAPP-1.2.3\\SHARE\\DOC\\MYAPP";
    std::string deep = "C:";
    // With the file name the two paths are 61 and 279 characters long: the first only needs
    // breaking, the second has to lose its middle.
    for (int i = 0; i < 12; i++) deep += "\\INSTALLATION-FOLDER-" + std::to_string(i);
    for (const std::string& path : {folder + "\\README.TXT", deep + "\\README.TXT"}) {
        SCOPED_TRACE(path);
        std::strcpy(sfx.destDir, path.c_str());
        ScriptedUser user;
        user.then([&](Screen& s) {
            HWND label = s.controlById(MessageLabel);
            std::string text = s.text(label);
            EXPECT_EQ(text.find("The file \"C:\\"), 0u);
            EXPECT_NE(text.find("\\README.TXT\" already exists.  Overwrite it?"),
                      std::string::npos);
            // This merely tells the two test paths apart, 61 from 279; it is not the length at
            // which the dialog starts to abridge.
            const bool abridged = path.size() > 100;
            EXPECT_EQ(text.find("...") != std::string::npos, abridged);
            if (!abridged) {
                // The path is found in one piece, so breaking it puts no characters into the
                // label's text.
                EXPECT_NE(text.find(path), std::string::npos);
            }
            EXPECT_TRUE(s.fits(label));
            s.screenshot(abridged ? "dialog_108_overwrite_abridged"
                                  : "dialog_108_overwrite_broken");
            s.clickButton("&No");
        });
        EXPECT_EQ(AskOverwrite(), 1);
    }
}

// The path is data: its '&' is drawn as it is and gives the label no mnemonic, so Alt+N is
// still No's alone.
TEST_F(DialogsTest, OverwriteDialogShowsAnAmpersandAsItIsAndTakesNoMnemonicFromIt) {
    MakeMainWindow();
    // Read as a prefix, the '&' before NOTES would claim Alt+N and the double one would be drawn
    // as a single '&'.
    std::strcpy(sfx.destDir, "C:\\OUT\\&NOTES\\R&D && Q&A.TXT");
    ScriptedUser user;
    user.then([](Screen& s) {
        HWND label = s.controlById(MessageLabel);
        EXPECT_EQ(s.text(label),
                  "The file \"C:\\OUT\\&NOTES\\R&D && Q&A.TXT\" already exists.  Overwrite it?");
        // Comparing the text cannot show this, as a window's text keeps its '&' signs however they
        // are drawn.
        EXPECT_TRUE(s.showsLiterally(label));
        EXPECT_TRUE(s.fits(label));
        // If the label shared the mnemonic, Alt+N might only move the focus, as Alt+Y does between
        // the two Yes buttons.
        s.pressAlt('N');
    });
    EXPECT_EQ(AskOverwrite(), 1);
    EXPECT_TRUE(user.finished());
}

TEST_F(DialogsTest, OverwriteDialogIgnoresEscapeAndAltYMovesBetweenTheTwoYesButtons) {
    ScriptedUser user;  // no owner: quiet mode
    user.pressEscape();
    user.then([](Screen& s) {
        EXPECT_EQ(s.title(), "Confirm Overwrite");
        // The focus starts on Yes, so the next control with the same mnemonic is Yes to All.
        s.pressAlt('Y');
    });
    user.then([](Screen& s) {
        EXPECT_EQ(s.focusText(), "&Yes to All")
            << "a shared mnemonic moves the focus and presses nothing";
        // Enter presses the focused button rather than the initial default, hence 2 and not 0.
        s.pressEnter();
    });
    EXPECT_EQ(AskOverwrite(), 2);
    EXPECT_TRUE(user.finished());
}

TEST_F(DialogsTest, ADialogThatCannotBeCreatedReturnsMinusOne) {
    // Two failures, an id without a dialog and a real dialog without a procedure, both give -1,
    // which no answer uses.
    EXPECT_EQ(DialogBox(1, 999, 0, CANCELDLGPROC), -1);
    EXPECT_EQ(DialogBox(1, AbortDialog, 0, nullptr), -1);
}

TEST_F(DialogsTest, CenterWindowUsesSixteenBitHalves) {
    WNDCLASS wc{};
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = "Plain";
    RegisterClass(&wc);
    struct Case {
        int width, height, x, y;
    } cases[] = {{200, 100, 220, 190}, {800, 600, -80, -60}, {641, 481, 0, 0}, {643, 10, -1, 235}};
    for (const Case& c : cases) {
        // The start at 5, 5 matches no expected position, so a window left unmoved fails each
        // case.
        HWND w = CreateWindow("Plain", "", WS_POPUP, 5, 5, int16_t(c.width), int16_t(c.height), 0,
                              0, 1, nullptr);
        CenterWindow(w);
        RECT r;
        GetWindowRect(w, &r);
        EXPECT_EQ(r.left, c.x) << c.width;
        EXPECT_EQ(r.top, c.y) << c.height;
        EXPECT_EQ(r.right - r.left, c.width);
        DestroyWindow(w);
    }
}

TEST_F(DialogsTest, AUserWithNothingLeftToDoEndsTheDialogInsteadOfHanging) {
    {
        ScriptedUser user;
        // The script is empty on purpose; this declares beforehand that running out of steps is
        // the expected end.
        user.expectToGiveUp();
        EXPECT_EQ(AskAbort(), 0) << "an abandoned dialog counts as not created";
        EXPECT_NE(user.lastScreen().find("Abort Extraction"), std::string::npos);
    }
    // No main window was made, so once the abandoned dialog is gone nothing is left to be active.
    EXPECT_FALSE(GetActiveWindow());
}

}  // namespace
