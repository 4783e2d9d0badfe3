// Windows: creation, destruction, geometry of each frame style, hit-testing, and the default
// handling of caption drags, sizing borders and closing.
#include <vector>

#include "support/scripted_user.h"

namespace {

// One delivered message as RecordingProc saw it. The visibility is taken at that moment, since the
// window may be hidden or destroyed by the time a test looks at the record.
struct Seen {
    HWND hwnd;
    UINT message;
    bool visible;
};
// Shared by the window procedure, which appends, and by Count, which reads. Being a global it
// outlives a test, so SetUp has to empty it.
std::vector<Seen> seen;

// Records the message first and handles it afterwards, so a message whose default handling
// destroys the window is still in the list.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back(Seen{hwnd, message, IsWindowVisible(hwnd) != 0});
    // The destruction of a top-level window ends RunLoop. A child must not do so: its WM_DESTROY
    // arrives while its parent may live on, hence the test of both the parent and the style.
    if (message == WM_DESTROY && GetParent(hwnd) == 0 &&
        !(GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD))
        PostQuitMessage(0);
    // Nothing is answered here, so the moving, sizing, closing and hit-testing that the tests
    // observe are the default ones.
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class WindowTest : public HeadlessTest {
  protected:
    // The base set-up comes first because registering the class needs the headless environment.
    // Registration fails for a name already taken, so the name has to be free again when the next
    // test starts.
    void SetUp() override {
        HeadlessTest::SetUp();
        seen.clear();
        WNDCLASS wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.hbrBackground = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        wc.lpszClassName = "TestWindow";
        ASSERT_TRUE(RegisterClass(&wc));
    }
    // Compares handle values without using the window, so it also works after the window is
    // destroyed. Each match adds 1 to the sum.
    int Count(HWND hwnd, UINT message) {
        int n = 0;
        for (const Seen& s : seen) n += s.hwnd == hwnd && s.message == message;
        return n;
    }
    // Pumps until GetMessage returns 0 for the quit message. A test that calls it must therefore
    // bring about the destruction of a top-level window, or the loop has no end.
    static void RunLoop() {
        MSG msg;
        while (GetMessage(&msg, 0, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
};

TEST_F(WindowTest, CreateDeliversWmCreateBeforeReturningAndHiddenStaysHidden) {
    HWND w = CreateWindow("TestWindow", "Main", WS_POPUP | WS_CAPTION, 10, 10, 100, 80, 0, 0, 1,
                          nullptr);
    ASSERT_NE(w, 0);
    // No message has been pumped yet, so the WM_CREATE counted here was delivered from inside
    // CreateWindow.
    EXPECT_EQ(Count(w, WM_CREATE), 1);
    EXPECT_FALSE(IsWindowVisible(w));
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    EXPECT_FALSE(IsWindowVisible(w));
    // The queue has been drained by now, so a paint request for the hidden window would have been
    // recorded.
    EXPECT_EQ(Count(w, WM_PAINT), 0);
    EXPECT_EQ(RegisterClass(nullptr), FALSE);
    WNDCLASS again{};
    again.lpfnWndProc = RecordingProc;
    again.lpszClassName = "testwindow";
    EXPECT_FALSE(RegisterClass(&again)) << "class names are not case-sensitive";
    // An unknown class name yields handle 0.
    EXPECT_EQ(CreateWindow("NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 1, nullptr), 0);
}

TEST_F(WindowTest, DestroyTakesTheChildrenAlongWithWmDestroy) {
    HWND top = CreateWindow("TestWindow", "Main", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200,
                            100, 0, 0, 1, nullptr);
    HWND child = CreateWindow("TestWindow", "", WS_CHILD | WS_VISIBLE, 5, 5, 50, 20, top, HMENU(7),
                              1, nullptr);
    HWND grandchild = CreateWindow("TestWindow", "", WS_CHILD | WS_VISIBLE, 1, 1, 10, 10, child,
                                   HMENU(8), 1, nullptr);
    ASSERT_TRUE(child && grandchild);
    // For a child window the menu argument carries the control's identifier, here 7.
    EXPECT_EQ(GetDlgItem(top, 7), child);
    EXPECT_TRUE(DestroyWindow(top));
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(grandchild));
    // Exactly one per window: the grandchild, reached through its parent, must not be told twice.
    EXPECT_EQ(Count(top, WM_DESTROY), 1);
    EXPECT_EQ(Count(child, WM_DESTROY), 1);
    EXPECT_EQ(Count(grandchild, WM_DESTROY), 1);
    EXPECT_FALSE(DestroyWindow(top));
    // Messages to a window that is gone, or to no window, go nowhere.
    EXPECT_EQ(SendMessage(top, WM_USER, 1, 2), 0);
    EXPECT_EQ(SendMessage(0, WM_USER, 1, 2), 0);
    EXPECT_FALSE(PostMessage(top, WM_USER, 0, 0));
    // The visible top window had held the focus; its destruction must not leave a stale handle
    // behind.
    EXPECT_EQ(GetFocus(), 0);
}

TEST_F(WindowTest, WindowAndClientRectanglesForEachFrameStyle) {
    struct Case {
        DWORD style;
        // With a caption the top is the border plus 19 rows: 1 + 19 = 20 with the thin border, 4 +
        // 19 = 23 with the thick one.
        int left, top, right, bottom;  // non-client sizes
    } cases[] = {
        {WS_POPUP, 0, 0, 0, 0},
        {WS_POPUP | WS_BORDER, 1, 1, 1, 1},
        {WS_POPUP | WS_CAPTION, 1, 20, 1, 1},
        {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 4, 23, 4, 4},
        {WS_POPUP | WS_DLGFRAME, 4, 4, 4, 4},
        {WS_POPUP | WS_THICKFRAME, 4, 4, 4, 4},
    };
    for (const Case& c : cases) {
        HWND w = CreateWindow("TestWindow", "T", c.style, 30, 40, 200, 150, 0, 0, 1, nullptr);
        RECT wr, cr;
        GetWindowRect(w, &wr);
        GetClientRect(w, &cr);
        EXPECT_EQ(wr.left, 30);
        EXPECT_EQ(wr.top, 40);
        // Right and bottom are exclusive: 30 + 200 = 230 and 40 + 150 = 190, whatever the frame.
        EXPECT_EQ(wr.right, 230);
        EXPECT_EQ(wr.bottom, 190);
        EXPECT_EQ(cr.left, 0);
        EXPECT_EQ(cr.top, 0);
        // For the caption with thick frame this is 200 - 4 - 4 = 192 wide and 150 - 23 - 4 = 123
        // high.
        EXPECT_EQ(cr.right, 200 - c.left - c.right) << std::hex << c.style;
        EXPECT_EQ(cr.bottom, 150 - c.top - c.bottom) << std::hex << c.style;
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        EXPECT_EQ(origin.x, 30 + c.left);
        EXPECT_EQ(origin.y, 40 + c.top);
        DestroyWindow(w);
    }
    // The main window's sizing rule: client 480 x 300 from the frame measured on a small window.
    HWND w = CreateWindow("TestWindow", "T", 0x80CC0000, 0, 0, 10, 10, 0, 0, 1, nullptr);
    RECT wr, cr;
    GetWindowRect(w, &wr);
    GetClientRect(w, &cr);
    // Outer size minus client size is what the frame takes; added to the wanted client size it
    // gives the outer size to ask for. The client rectangle starts at 0, so its right and bottom
    // serve as width and height.
    MoveWindow(w, 0, 0, 480 + (wr.right - wr.left - cr.right),
               300 + (wr.bottom - wr.top - cr.bottom), FALSE);
    GetClientRect(w, &cr);
    EXPECT_EQ(cr.right, 480);
    EXPECT_EQ(cr.bottom, 300);
}

TEST_F(WindowTest, HitTestCodesOfAThickFrameAndADialogFrame) {
    HWND thick = CreateWindow("TestWindow", "T",
                              WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE, 100,
                              100, 300, 200, 0, 0, 1, nullptr);
    struct Case {
        // Screen coordinates. The window covers 100 to 399 across and 100 to 299 down, so 99 and
        // 400 lie one pixel outside, and (102, 102) is still within the 4-pixel frame.
        int x, y;
        int16_t code;
    } cases[] = {
        {100, 100, HTTOPLEFT}, {250, 100, HTTOP},         {399, 100, HTTOPRIGHT},
        {100, 200, HTLEFT},    {399, 200, HTRIGHT},       {100, 299, HTBOTTOMLEFT},
        {250, 299, HTBOTTOM},  {399, 299, HTBOTTOMRIGHT}, {102, 102, HTTOPLEFT},
        {106, 110, HTSYSMENU}, {250, 110, HTCAPTION},     {250, 200, HTCLIENT},
        {99, 200, HTNOWHERE},  {400, 200, HTNOWHERE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SendMessage(thick, WM_NCHITTEST, 0, MAKELPARAM(c.x, c.y)), c.code)
            << c.x << "," << c.y;

    // A dialog frame (no WS_BORDER) does not size: its edges are plain border.
    HWND dialog = CreateWindow("TestWindow", "D", WS_POPUP | WS_DLGFRAME | WS_VISIBLE, 50, 50, 100,
                               100, 0, 0, 1, nullptr);
    EXPECT_EQ(SendMessage(dialog, WM_NCHITTEST, 0, MAKELPARAM(50, 50)), HTBORDER);
    // Row 52 is the third of the 4 frame rows, 50 to 53.
    EXPECT_EQ(SendMessage(dialog, WM_NCHITTEST, 0, MAKELPARAM(100, 52)), HTBORDER);
    EXPECT_EQ(SendMessage(dialog, WM_NCHITTEST, 0, MAKELPARAM(149, 149)), HTBORDER);
    EXPECT_EQ(SendMessage(dialog, WM_NCHITTEST, 0, MAKELPARAM(100, 100)), HTCLIENT);
}

TEST_F(WindowTest, CaptionDragMovesAndBorderDragSizes) {
    HWND w = CreateWindow("TestWindow", "Drag me",
                          WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE, 100, 100,
                          300, 200, 0, 0, 1, nullptr);
    // The steps queued here are acted out while RunLoop pumps, so they must be in place before it
    // starts.
    ScriptedUser user;
    user.then([](Screen& s) { s.drag(250, 112, 200, 62); });   // caption: 50 left, 50 up
    // After the move the window spans 50 to 350 and 50 to 250, so its last pixel is (349, 249).
    // Dragging that by 40 and 30 gives a right edge of 390 and a bottom of 280.
    user.then([](Screen& s) { s.drag(349, 249, 389, 279); });  // bottom-right corner
    user.then([w](Screen& s) {
        RECT r = s.rect(w);
        EXPECT_EQ(r.left, 50);
        EXPECT_EQ(r.top, 50);
        EXPECT_EQ(r.right, 390);
        EXPECT_EQ(r.bottom, 280);
        // Ends the loop: the close destroys the window, and its WM_DESTROY posts the quit.
        s.pressAltF4();
    });
    RunLoop();
    EXPECT_FALSE(IsWindow(w));
    // A lower bound, as the test does not fix how many size messages a creation or a drag
    // produces.
    EXPECT_GE(Count(w, WM_SIZE), 2);
    EXPECT_TRUE(user.finished());
}

TEST_F(WindowTest, WmCloseAltF4AndTheSystemMenuDestroyTheWindow) {
    HWND a = CreateWindow("TestWindow", "A", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0,
                          200, 100, 0, 0, 1, nullptr);
    SendMessage(a, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(a));
    MSG quit;
    // This also takes the quit out of the queue; left there, it would end the next RunLoop before
    // the script had acted.
    EXPECT_FALSE(GetMessage(&quit, 0, 0, 0)) << "its WM_DESTROY posted the quit";

    HWND b = CreateWindow("TestWindow", "B", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0,
                          200, 100, 0, 0, 1, nullptr);
    EXPECT_EQ(GetFocus(), b) << "showing a window activates it and gives it the focus";
    {
        // The block ends this script's life before the next ScriptedUser is made.
        ScriptedUser user;
        user.then([](Screen& s) { s.pressAltF4(); });
        RunLoop();
    }
    EXPECT_FALSE(IsWindow(b));

    HWND c = CreateWindow("TestWindow", "C", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100,
                          100, 200, 100, 0, 0, 1, nullptr);
    {
        ScriptedUser user;
        user.then([](Screen& s) { s.click(108, 108); });  // the system menu box
        // A step of its own, because the key has to arrive once the menu is open; C picks its
        // Close command.
        user.then([](Screen& s) {
            s.screenshot("system_menu");
            s.press('C', 'c');
        });
        RunLoop();
    }
    EXPECT_FALSE(IsWindow(c));
}

TEST_F(WindowTest, ShowHideActivateAndZOrder) {
    HWND a = CreateWindow("TestWindow", "A", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 100, 100, 0,
                          0, 1, nullptr);
    HWND b = CreateWindow("TestWindow", "B", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 100, 100,
                          0, 0, 1, nullptr);
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetTopWindow(0), b);
    // The two flags make the zero position and size count for nothing, so just the stacking order
    // changes.
    SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetTopWindow(0), a);
    SetWindowPos(b, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);  // to the top of the ordinary windows
    EXPECT_EQ(GetTopWindow(0), a) << "a topmost window stays above";
    // ShowWindow returns whether the window was visible before the call: true here, false when it
    // is shown again below.
    EXPECT_TRUE(ShowWindow(a, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(a));
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_FALSE(ShowWindow(a, SW_SHOW));
    EXPECT_EQ(GetActiveWindow(), a);
    // SetWindowLong of the style hides a child whose WS_VISIBLE is dropped.
    HWND child = CreateWindow("TestWindow", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 10, 10, a,
                              HMENU(3), 1, nullptr);
    // The return value is the old style, still with WS_VISIBLE and WS_TABSTOP.
    EXPECT_EQ(SetWindowLong(child, GWL_STYLE, WS_CHILD), LONG(WS_CHILD | WS_VISIBLE | WS_TABSTOP));
    EXPECT_FALSE(IsWindowVisible(child));
    // EnableWindow reports the previous state.
    EXPECT_FALSE(EnableWindow(b, FALSE));
    // True means the window was disabled before, which the previous call had brought about.
    EXPECT_TRUE(EnableWindow(b, TRUE));
    char text[4];
    // The result counts the characters without the NUL.
    EXPECT_EQ(GetWindowText(a, text, 4), 1);
    EXPECT_STREQ(text, "A");
}

TEST_F(WindowTest, GetWindowTextStoresAtMostTheCountWithTheNul) {
    HWND w = CreateWindow("TestWindow", "Vellorin", WS_POPUP, 0, 0, 10, 10, 0, 0, 1, nullptr);
    char buffer[16] = "xxxxxxxxxxxxxxx";
    // A count of 5 leaves room for 4 characters and the NUL, which lands in buffer[4]; buffer[5]
    // must keep its filler.
    EXPECT_EQ(GetWindowText(w, buffer, 5), 4);
    EXPECT_STREQ(buffer, "Vell");
    EXPECT_EQ(buffer[5], 'x');
    // With a count of 0 there is no room even for the NUL, and the result is 0.
    EXPECT_EQ(GetWindowText(w, buffer, 0), 0);
    // The full length of the text, independent of the earlier cut copy.
    EXPECT_EQ(GetWindowTextLength(w), 8);
}

}  // namespace
