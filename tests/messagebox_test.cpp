// Message boxes: each button set with its answers, icons, wrapped text, with and without owner.
#include <string>

#include "support/scripted_user.h"

namespace {

// Opens message boxes on the headless screen and lets a scripted user answer them. MessageBox
// returns only when its box has ended, so a test queues the user's steps first and then makes the
// call, whose result tells which button counted. The steps run while the box is up and can
// therefore check its size, its label and its owner before closing it. The last test queues no
// steps, to see what boxes return when nobody answers.
class MessageBoxTest : public HeadlessTest {};

TEST_F(MessageBoxTest, EachButtonSetGivesItsAnswers) {
    // A row's act has to close the box by itself. With OK as the only button, Escape answers IDOK
    // too, and MB_ICONSTOP alone has no button bits set, which means MB_OK. A Yes/No box takes the
    // letter N with or without Alt.
    struct Case {
        UINT type;
        std::function<void(Screen&)> act;
        int16_t expected;
    } cases[] = {
        {MB_OK, [](Screen& s) { s.clickButton("OK"); }, IDOK},
        {MB_OK, [](Screen& s) { s.pressEscape(); }, IDOK},
        {MB_OKCANCEL, [](Screen& s) { s.clickButton("OK"); }, IDOK},
        {MB_OKCANCEL, [](Screen& s) { s.clickButton("Cancel"); }, IDCANCEL},
        {MB_OKCANCEL, [](Screen& s) { s.pressEscape(); }, IDCANCEL},
        {MB_OKCANCEL, [](Screen& s) { s.pressEnter(); }, IDOK},
        {MB_YESNO, [](Screen& s) { s.clickButton("&Yes"); }, IDYES},
        {MB_YESNO, [](Screen& s) { s.pressAlt('N'); }, IDNO},
        {MB_YESNO, [](Screen& s) { s.press('N', 'n'); }, IDNO},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_TASKMODAL,
         [](Screen& s) { s.clickButton("&No"); }, IDNO},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_TASKMODAL,
         [](Screen& s) { s.clickButton("Cancel"); }, IDCANCEL},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_TASKMODAL, [](Screen& s) { s.pressEnter(); },
         IDYES},
        {MB_ICONSTOP, [](Screen& s) { s.pressEnter(); }, IDOK},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The rows have no names, so a failure is identified by its index, counted from 0.
        SCOPED_TRACE(n++);
        ScriptedUser user;
        // Capturing c by reference is fine because the step runs inside the MessageBox call below,
        // within the same loop pass.
        user.then([&c](Screen& s) {
            EXPECT_EQ(s.title(), "Question");
            c.act(s);
        });
        EXPECT_EQ(MessageBox(0, "Really?", "Question", c.type), c.expected);
        // Catches a box that returned the expected answer without the user's step having run.
        EXPECT_TRUE(user.finished());
    }
}

TEST_F(MessageBoxTest, EscapeDoesNothingInAYesNoBox) {
    ScriptedUser user;
    // Without a Cancel button, neither Escape nor Alt+F4 has an answer to give. Had one of them
    // closed the box, the last step would find no box to answer and the result would not be IDYES.
    user.pressEscape();
    user.then([](Screen& s) { s.pressAltF4(); });
    user.answer("Destination Folder", "&Yes");
    EXPECT_EQ(MessageBox(0, "Create it?", "Destination Folder", MB_YESNO), IDYES);
}

TEST_F(MessageBoxTest, OwnedBoxDisablesTheOwnerWrapsLongTextAndIsScreenshotted) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
    wc.lpszClassName = "Owner";
    RegisterClass(&wc);
    HWND owner = CreateWindow("Owner", "Vellorin Self-Extracting Archive", 0x80CC0000 | WS_VISIBLE,
                              76, 76, 488, 327, 0, 0, 1, nullptr);
    std::string text = "An error occurred extracting C:\\TEMP\\SETUP\\PROGRAM\\DATA\\LIBRARY.DLL "
                       "(this file might currently be in use).  "
                       "Would you like to try copying the file again?";
    ScriptedUser user;
    user.then([&](Screen& s) {
        // The owner is disabled only while the box is up, so this has to be checked from inside
        // the step.
        EXPECT_FALSE(IsWindowEnabled(owner));
        HWND box = s.active();
        RECT r = s.rect(box);
        EXPECT_LE(r.right - r.left, 640) << "the text wraps instead of running off the screen";
        // The label is looked up by the whole text, so wrapping must not change the text itself.
        HWND label = s.control(text);
        ASSERT_NE(label, 0);
        RECT l = s.rect(label);
        EXPECT_GT(l.bottom - l.top, 16) << "more than one line";
        s.screenshot("messagebox_retry");
        s.clickButton("&No");
    });
    EXPECT_EQ(MessageBox(owner, text.c_str(), "Error",
                         MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_TASKMODAL),
              IDNO);
    // The owner must be enabled again by the time the box goes away, since a disabled window would
    // not be given the activation checked next.
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
}

// A path too long for a line is broken between characters, as the classic box does, so the
// box stays on the screen; the text keeps every character.
TEST_F(MessageBoxTest, LongPathIsBrokenWithinTheScreen) {
    // Sets the screen size that the limits in the step below are measured against.
    headless::Reset(1024, 768);
    // The loop appends FOLDER3, FOLDER11, FOLDER20 and so on, each numbered with the length so
    // far, and stops at 301 characters. The path has no spaces, so there is no word break to wrap
    // at.
    std::string path = "C:\\";
    while (path.size() < 300) path += "FOLDER" + std::to_string(path.size()) + "\\";
    std::string text = "The self-extractor was unable to create the folder " + path +
                       ".  Please enter another folder name.";
    ScriptedUser user;
    user.then([&](Screen& s) {
        RECT r = s.rect(s.active());
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.right, 1024);
        // 1024 * 5 / 8 is 640, so the box may be at most 740 pixels wide and must wrap well before
        // the screen's edge.
        EXPECT_LE(r.right - r.left, 1024 * 5 / 8 + 100);
        HWND label = s.control(text);
        ASSERT_NE(label, 0);
        RECT l = s.rect(label);
        // A path left unbroken would make the label stick out of the box.
        EXPECT_LE(l.right, r.right);
        EXPECT_GT(l.bottom - l.top, 3 * 16) << "the path takes several lines";
        s.screenshot("messagebox_long_path");
        s.clickButton("OK");
    });
    EXPECT_EQ(MessageBox(0, text.c_str(), "Folder Creation Error", MB_OK | MB_ICONSTOP), IDOK);
}

TEST_F(MessageBoxTest, AbandonedBoxesGiveTheAnswerThatChangesNothing) {
    ScriptedUser user;
    // The one user stays in place for all three calls. The boxes fall back to No, to Cancel, and
    // to OK where that is the only button.
    user.expectToGiveUp();
    EXPECT_EQ(MessageBox(0, "Create it?", "Q", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox(0, "Insert disk", "Q", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBox(0, "Failed", "Q", MB_ICONSTOP), IDOK);
}

}  // namespace
