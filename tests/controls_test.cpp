// Buttons, edit boxes and static texts answering mouse and keyboard as classic controls do.
#include <string>
#include <vector>

#include "platform/present/presenter.h"
#include "support/screenshots.h"
#include "support/scripted_user.h"

namespace {

std::vector<std::pair<WPARAM, WORD>> commands;  // id, notification code

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) commands.push_back({wParam, HIWORD(lParam)});
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class ControlsTest : public HeadlessTest {
  protected:
    HWND parent = 0;
    void SetUp() override {
        HeadlessTest::SetUp();
        commands.clear();
        WNDCLASS wc{};
        wc.lpfnWndProc = ParentProc;
        wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
        wc.lpszClassName = "Parent";
        ASSERT_TRUE(RegisterClass(&wc));
        parent = CreateWindow("Parent", "Controls", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                              20, 20, 500, 400, 0, 0, 1, nullptr);
    }
    HWND Make(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id) {
        return CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, int16_t(x), int16_t(y),
                            int16_t(w), int16_t(h), parent, HMENU(uint16_t(id)), 1, nullptr);
    }
    static void Run(ScriptedUser& user) {
        user.expectToGiveUp();
        MSG msg;
        while (GetMessage(&msg, 0, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    static std::string Text(HWND h) {
        std::string b(size_t(GetWindowTextLength(h)) + 1, '\0');
        GetWindowText(h, b.data(), int16_t(b.size()));
        b.pop_back();
        return b;
    }
    int Clicks(int id) {
        int n = 0;
        for (auto& [cid, code] : commands) n += cid == WPARAM(id) && code == BN_CLICKED;
        return n;
    }
};

TEST_F(ControlsTest, ButtonClicksOnReleaseInsideAndOnSpace) {
    HWND ok = Make("BUTTON", "&OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 10, 100, 28, 1);
    ScriptedUser user;
    user.then([ok](Screen& s) { s.clickCenter(ok); });
    user.then([ok](Screen& s) {
        EXPECT_EQ(s.focus(), ok) << "a click gives the button the focus";
        RECT r = s.rect(ok);
        // Pressed inside, released outside: no click.
        headless::InjectMouse(InputEvent::MouseDown, r.left + 5, r.top + 5);
        headless::InjectMouse(InputEvent::MouseMove, r.right + 30, r.top + 5);
        headless::InjectMouse(InputEvent::MouseUp, r.right + 30, r.top + 5);
    });
    user.then([](Screen& s) { s.pressSpace(); });
    user.then([](Screen& s) { s.screenshot("controls_button"); });
    Run(user);
    EXPECT_EQ(Clicks(1), 2);
}

TEST_F(ControlsTest, EditTypingAndEditingKeys) {
    HWND edit = Make("EDIT", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 200, 24, 111);
    SetFocus(edit);
    ScriptedUser user;
    user.then([](Screen& s) {
        s.type("Hello World");
        s.pressBackspace();  // Hello Worl
        s.press(VK_HOME);
        s.press(VK_DELETE);  // ello Worl
        s.press(VK_RIGHT);
        s.type("X");  // eXllo Worl
        s.press(VK_END);
        s.type("d!");  // eXllo World!
        s.press(VK_LEFT);
        s.pressBackspace();  // eXllo Worl!
    });
    Run(user);
    EXPECT_EQ(Text(edit), "eXllo Worl!");
    char small[5];
    EXPECT_EQ(SendMessage(edit, WM_GETTEXT, 5, reinterpret_cast<LPARAM>(small)), 4)
        << "the count includes the NUL";
    EXPECT_STREQ(small, "eXll");
    EXPECT_EQ(SendMessage(edit, WM_GETTEXTLENGTH, 0, 0), 11);
    EXPECT_TRUE(SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("new")));
    EXPECT_EQ(Text(edit), "new");
}

// Text is UTF-8: a character typed beyond ASCII arrives byte by byte and goes in whole;
// the caret keys, Backspace and Delete move over and remove whole characters.
TEST_F(ControlsTest, EditTakesAndEditsWholeCharacters) {
    HWND edit = Make("EDIT", "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 300, 24, 1);
    HWND secret = Make("EDIT", "", WS_BORDER | ES_AUTOHSCROLL | ES_PASSWORD, 10, 50, 300, 24, 2);
    ScriptedUser user;
    user.then([&](Screen& s) {
        SetFocus(edit);
        s.type("C:\\\xD0\x97\xD0\xB0\xD0\xB3\xE2\x82\xAC\xF0\x9F\x98\x80");  // C:\Заг€😀
        s.pressBackspace();                                                  // C:\Заг€
        s.press(VK_LEFT);
        s.press(VK_LEFT);
        s.pressBackspace();  // C:\Зг€
        s.press(VK_DELETE);  // C:\З€
        s.press(VK_RIGHT);
        s.type("\xE6\x97\xA5");  // C:\З€日
        s.type("\x80\xC3");      // a stray continuation byte, a lead byte cut short by...
        s.type("x");             // ...an ASCII one: only "x" goes in
    });
    user.then([&](Screen& s) {
        SetFocus(secret);
        s.type("p\xC3\xA4ss");
    });
    user.then([&](Screen& s) {
        EXPECT_NE(s.describe().find("\"****\""), std::string::npos) << "one '*' a character";
        SetFocus(parent);
        s.pressEscape();
    });
    Run(user);
    EXPECT_EQ(Text(edit), "C:\\\xD0\x97\xE2\x82\xAC\xE6\x97\xA5x");
    EXPECT_EQ(Text(secret), "p\xC3\xA4ss");
    // The password box looks exactly like a plain box holding "****".
    HWND plain = Make("EDIT", "****", WS_BORDER | ES_AUTOHSCROLL, 10, 90, 300, 24, 3);
    UpdateWindow(plain);
    UpdateWindow(secret);
    RECT a, b;
    GetWindowRect(secret, &a);
    GetWindowRect(plain, &b);
    int differ = 0;
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 300; x++)
            differ += headless::ScreenPixel(a.left + x, a.top + y) !=
                      headless::ScreenPixel(b.left + x, b.top + y);
    EXPECT_EQ(differ, 0);
}

TEST_F(ControlsTest, EditWithoutAutoHScrollStopsAtTheRightEdge) {
    HWND fixed = Make("EDIT", "", WS_BORDER, 10, 10, 60, 24, 1);
    HWND scrolling = Make("EDIT", "", WS_BORDER | ES_AUTOHSCROLL, 10, 50, 60, 24, 2);
    std::string many(40, 'W');
    ScriptedUser user;
    user.then([&](Screen& s) {
        SetFocus(fixed);
        s.type(many);
    });
    user.then([&](Screen& s) {
        SetFocus(scrolling);
        s.type(many);
    });
    Run(user);
    EXPECT_GT(Text(fixed).size(), 2u);
    EXPECT_LT(Text(fixed).size(), 10u) << "only what fits in 60 pixels";
    EXPECT_EQ(Text(scrolling), many);
    // A longer text can still be set; it is shown cut.
    SetWindowText(fixed, many.c_str());
    EXPECT_EQ(Text(fixed), many);
}

TEST_F(ControlsTest, PasswordEditShowsPlaceholdersOnly) {
    HWND edit = Make("EDIT", "", WS_BORDER | ES_AUTOHSCROLL | ES_PASSWORD, 10, 10, 200, 24, 1);
    HWND plain = Make("EDIT", "", WS_BORDER | ES_AUTOHSCROLL, 10, 50, 200, 24, 2);
    ScriptedUser user;
    std::vector<uint32_t> secretPixels, starPixels;
    user.then([&](Screen& s) {
        SetFocus(edit);
        s.type("abc");
    });
    user.then([&](Screen& s) {
        EXPECT_EQ(s.describe().find("abc"), std::string::npos) << "not even in a failure report";
        EXPECT_NE(s.describe().find("\"***\""), std::string::npos);
        SetFocus(plain);
        s.type("***");
    });
    user.then([&](Screen& s) {
        SetFocus(parent);  // no caret in either
        s.pressEscape();
    });
    Run(user);
    EXPECT_EQ(Text(edit), "abc");
    // The password box looks exactly like a plain box holding "***".
    RECT a, b;
    GetWindowRect(edit, &a);
    GetWindowRect(plain, &b);
    int differ = 0;
    for (int y = 0; y < 24; y++)
        for (int x = 0; x < 200; x++)
            differ += headless::ScreenPixel(a.left + x, a.top + y) !=
                      headless::ScreenPixel(b.left + x, b.top + y);
    EXPECT_EQ(differ, 0);
}

TEST_F(ControlsTest, MultiLineReadOnlyBoxWrapsScrollsAndIgnoresTyping) {
    std::string text;
    for (int i = 1; i <= 30; i++)
        text += "Line " + std::to_string(i) + " of a long welcome text that wraps.\r\n";
    HWND box = Make("EDIT", text.c_str(),
                    WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, 10, 10,
                    200, 120, 103);
    EXPECT_GT(SendMessage(box, EM_GETLINECOUNT, 0, 0), 30) << "long lines wrap";
    ScriptedUser user;
    user.then([box](Screen& s) {
        SetFocus(box);
        s.type("typed");
        RECT r = s.rect(box);
        s.click(r.right - 5, r.bottom - 5);  // the scroll bar's down arrow
        s.click(r.right - 5, r.bottom - 5);
    });
    user.then([](Screen& s) { s.screenshot("controls_multiline"); });
    Run(user);
    EXPECT_EQ(Text(box), text);
    EXPECT_EQ(GetScrollPos(box, SB_VERT), 2);
}

// A word longer than the box is wide (a web address) is broken where it stops fitting, so
// every character is in sight: the box holds the ink of the whole text on one line, and its
// lines, its scroll range and its clicks follow the broken lines.
TEST_F(ControlsTest, MultiLineBoxBreaksAWordLongerThanALine) {
    const char* text = "Terms: https://example.com/downloads/licences/eula-2024.html apply.";
    HWND wide = Make("STATIC", text, SS_LEFTNOWORDWRAP, 10, 10, 470, 20, 1);
    HWND box =
        Make("EDIT", text, WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 10, 40, 160, 40, 2);
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    auto ink = [](HWND h, int scrolledTo) {
        SendMessage(h, WM_VSCROLL, SB_THUMBPOSITION, MAKELPARAM(scrolledTo, 0));
        UpdateWindow(h);
        RECT c;
        GetClientRect(h, &c);
        POINT o{0, 0};
        ClientToScreen(h, &o);
        int n = 0;
        for (int y = o.y; y < o.y + c.bottom; y++)
            for (int x = o.x; x < o.x + c.right; x++) n += headless::ScreenPixel(x, y) == 0;
        return n;
    };
    const int lines = int(SendMessage(box, EM_GETLINECOUNT, 0, 0));
    EXPECT_EQ(lines, 4) << "\"Terms:\", the address in three parts, the last with \"apply.\"";
    SendMessage(box, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(GetScrollPos(box, SB_VERT), lines - 2) << "two lines in sight";
    // Two lines at a time: the first two, then the last two. Letters that touched on one line
    // may each keep a pixel more where they are parted; a letter lost would lose some 20.
    const int shown = ink(box, 0) + ink(box, 2), whole = ink(wide, 0);
    EXPECT_GE(shown, whole);
    EXPECT_LE(shown, whole + 20);
    // A click at the start of the last line, "ula-2024.html apply.", puts the caret there.
    ScriptedUser user;
    user.then([box](Screen& s) { s.clickIn(box, 3, 16 + 8); });
    Run(user);
    const std::string all = text;
    const int at = LOWORD(SendMessage(box, EM_GETSEL, 0, 0));
    EXPECT_EQ(at, int(all.find("ula-2024")));
    EXPECT_TRUE(headless::SaveWindowPng(parent, ArtifactPath("controls_long_word")));
}

TEST_F(ControlsTest, StaticTextWrapsOrIsCutIconAndBlackFrame) {
    const char* words = "one two three four five six seven eight nine ten";
    HWND wrapped = Make("STATIC", words, SS_LEFT, 10, 10, 100, 60, 1);
    HWND cut = Make("STATIC", words, SS_LEFTNOWORDWRAP | WS_BORDER, 10, 80, 100, 60, 2);
    HWND icon = Make("STATIC", "#100", SS_ICON, 150, 10, 10, 10, 3);
    HWND frame = Make("STATIC", "", WS_DLGFRAME | SS_BLACKFRAME, 150, 80, 200, 24, 4);
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    RECT r;
    GetClientRect(icon, &r);
    EXPECT_EQ(r.right, 32);
    EXPECT_EQ(r.bottom, 32);
    auto inkIn = [](HWND h, int top, int bottom) {
        RECT w;
        GetWindowRect(h, &w);
        int n = 0;
        for (int y = w.top + top; y < w.top + bottom; y++)
            for (int x = w.left + 1; x < w.right - 1; x++) n += headless::ScreenPixel(x, y) == 0;
        return n;
    };
    EXPECT_GT(inkIn(wrapped, 16, 32), 0) << "the second line of wrapped text";
    EXPECT_GT(inkIn(wrapped, 32, 48), 0) << "the third";
    EXPECT_GT(inkIn(cut, 1, 17), 0) << "the one line";
    EXPECT_EQ(inkIn(cut, 17, 59), 0) << "nothing wraps below it";
    // The frame's inside is left alone by its own painting: drawn once, it stays.
    HDC dc = GetDC(frame);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    GetClientRect(frame, &r);
    RECT inner{1, 1, int16_t(r.right - 1), int16_t(r.bottom - 1)};
    FillRect(dc, &inner, blue);
    ReleaseDC(frame, dc);
    DeleteObject(blue);
    InvalidateRect(frame, nullptr, TRUE);
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    POINT p{5, 5};
    ClientToScreen(frame, &p);
    EXPECT_EQ(headless::ScreenPixel(p.x, p.y), 0x0000FFu);
    POINT corner{0, 0};
    ClientToScreen(frame, &corner);
    EXPECT_EQ(headless::ScreenPixel(corner.x, corner.y), 0x000000u) << "its black frame";
    EXPECT_TRUE(headless::SaveWindowPng(parent, ArtifactPath("controls_static")));
}

// A presenter as a desktop is one: it keeps what it showed and copies in only the part said to
// have changed. After each presentation that copy must equal the windows' own pixels.
class MirrorPresenter : public Presenter {
  public:
    Framebuffer shown, truth;
    int stalePixels = 0;  // pixels that changed outside the part said to have changed
    MirrorPresenter() {
        shown.Resize(640, 480, 0);
        truth.Resize(640, 480, 0);
    }
    int ScreenWidth() override { return 640; }
    int ScreenHeight() override { return 480; }
    int PixelsPerInch() override { return 96; }
    bool PollInput(InputEvent*) override { return false; }
    bool WaitInput() override { return false; }
    void Present(const std::vector<SurfaceView>& stack, const ScreenRect& dirty) override {
        for (const SurfaceView& v : stack)
            for (int y = 0; y < v.pixels->height; y++)
                for (int x = 0; x < v.pixels->width; x++)
                    if (v.x + x >= 0 && v.x + x < 640 && v.y + y >= 0 && v.y + y < 480)
                        truth.pixels[(v.y + y) * 640 + v.x + x] =
                            v.pixels->pixels[y * v.pixels->width + x];
        for (int y = dirty.top; y < dirty.bottom; y++)
            for (int x = dirty.left; x < dirty.right; x++)
                shown.pixels[y * 640 + x] = truth.pixels[y * 640 + x];
        for (size_t i = 0; i < truth.pixels.size(); i++)
            stalePixels += shown.pixels[i] != truth.pixels[i];
    }
};

TEST_F(ControlsTest, PaintsReachTheScreenWhole) {
    MirrorPresenter mirror;
    InstallPresenter(&mirror);
    MSG msg;
    auto settle = [&] {
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    };
    HWND window = CreateWindow("Parent", "Mirror", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, 400,
                               300, 0, 0, 1, nullptr);
    settle();
    // Edit boxes appear on a painted window, as a wizard page's do, and change their text.
    HWND single = CreateWindow("EDIT", "C:\\FOLDER", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 200,
                               24, window, HMENU(1), 1, nullptr);
    HWND multi = CreateWindow("EDIT", "A longer text\r\nover two lines",
                              WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_READONLY, 10,
                              50, 200, 80, window, HMENU(2), 1, nullptr);
    settle();
    SetWindowText(single, "D:\\OTHER");
    SetFocus(single);
    settle();
    DestroyWindow(multi);
    settle();
    InstallPresenter(nullptr);
    EXPECT_EQ(mirror.stalePixels, 0);
    DestroyWindow(window);
}

}  // namespace
