// The message queue: sending, posting, peeking, quitting, translating keys, and painting.
#include <vector>

#include "support/scripted_user.h"

namespace {

// Exercises the message functions against one window whose procedure logs what it gets in
// received, so a test can compare what arrived, and in which order, with what it sent, posted or
// typed. The fixture creates the window, drains the queue and clears the log, so a test sees just
// its own messages. SendMessage and UpdateWindow reach the procedure directly; posted messages and
// input need a loop that ends in DispatchMessage. The scripted keyboard and mouse tests rely on
// the user giving up to end their GetMessage loop.
std::vector<MSG> received;
int paints = 0;
RECT lastPaint{};

LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back(MSG{hwnd, message, wParam, lParam, 0, {}});
    // The doubled wParam gives the sender a result that DefWindowProc would not produce: 21 comes
    // back as 42.
    if (message == WM_USER + 1) return LRESULT(wParam) * 2;
    if (message == WM_PAINT) {
        paints++;
        PAINTSTRUCT ps;
        // BeginPaint may send WM_ERASEBKGND to this same procedure, so received can grow during
        // the call. It also validates the update region, which is why GetUpdateRect finds nothing
        // after a paint.
        BeginPaint(hwnd, &ps);
        lastPaint = ps.rcPaint;
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class MessageTest : public HeadlessTest {
  protected:
    HWND window = 0;
    void SetUp() override {
        HeadlessTest::SetUp();
        received.clear();
        paints = 0;
        WNDCLASS wc{};
        wc.lpfnWndProc = Proc;
        // A system colour passed as a class brush is its index plus one, so that index 0 is not
        // taken for a null brush.
        wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
        wc.lpszClassName = "MessageTest";
        ASSERT_TRUE(RegisterClass(&wc));
        window = CreateWindow("MessageTest", "M", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 200,
                              150, 0, 0, 1, nullptr);
        // Creating a visible window causes activation and paint messages. They must be dispatched
        // before the log and the counter are cleared, or they would count towards the test.
        Drain();
        received.clear();
        paints = 0;
    }
    static void Drain() {
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
};

TEST_F(MessageTest, SendMessageRunsTheReceiverBeforeItReturns) {
    // No loop runs in this test, so the log entry can only come from a direct call of the
    // procedure.
    EXPECT_EQ(SendMessage(window, WM_USER + 1, 21, 0), 42);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, WM_USER + 1u);
}

TEST_F(MessageTest, PeekMessageNeverWaitsAndPostedMessagesArriveInOrder) {
    headless::SetIdleHook([] {
        ADD_FAILURE() << "PeekMessage waited for input";
        return false;
    });
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    PostMessage(window, WM_USER + 2, 1, 0);
    PostMessage(window, WM_USER + 3, 2, 0);
    // PM_NOREMOVE leaves the message queued, so the next peek must find WM_USER + 2 again and not
    // WM_USER + 3.
    EXPECT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2u);
    EXPECT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2u);
    EXPECT_TRUE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3u);
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE));
    EXPECT_TRUE(received.empty()) << "peeking dispatches nothing";
}

TEST_F(MessageTest, GetMessageReturnsZeroForWmQuitAfterThePostedMessages) {
    PostMessage(window, WM_USER + 2, 0, 0);
    PostQuitMessage(3);
    MSG msg;
    EXPECT_TRUE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 2u);
    // GetMessage returns zero for WM_QUIT but still fills msg, with the exit code 3 in wParam.
    EXPECT_FALSE(GetMessage(&msg, 0, 0, 0));
    EXPECT_EQ(msg.message, UINT(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3);
}

TEST_F(MessageTest, TranslateMessageTurnsKeyDownsIntoCharacters) {
    ScriptedUser user;
    user.then([](Screen& s) {
        s.type("a");
        s.pressEnter();
        s.pressAlt('X');
    });
    user.expectToGiveUp();
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    std::vector<std::pair<UINT, WPARAM>> keys;
    // The range WM_KEYDOWN to WM_SYSCHAR holds the key and character messages, and leaves out the
    // paint and activation traffic that is also logged.
    for (const MSG& m : received)
        if (m.message >= WM_KEYDOWN && m.message <= WM_SYSCHAR)
            keys.push_back({m.message, m.wParam});
    // Each character stands between its key's down and up, because TranslateMessage posts it
    // before the release is fetched. X goes up while Alt is still held and so gives WM_SYSKEYUP;
    // Alt's own release is a plain WM_KEYUP.
    std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'},        {WM_KEYUP, 'A'},          {WM_KEYDOWN, VK_RETURN},
        {WM_CHAR, '\r'},   {WM_KEYUP, VK_RETURN}, {WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'X'},
        {WM_SYSCHAR, 'x'}, {WM_SYSKEYUP, 'X'},    {WM_KEYUP, VK_MENU},
    };
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(headless::Abandoned());
}

TEST_F(MessageTest, InvalidateRectLeadsToOneWmPaintWithTheUpdateRectangle) {
    RECT a{10, 10, 20, 20}, b{30, 5, 40, 15};
    InvalidateRect(window, &a, TRUE);
    InvalidateRect(window, &b, FALSE);
    RECT update;
    EXPECT_TRUE(GetUpdateRect(window, &update, FALSE));
    // The update rectangle is the box around both: left min(10, 30), top min(10, 5), right max(20,
    // 40), bottom max(20, 15).
    EXPECT_EQ(update.left, 10);
    EXPECT_EQ(update.top, 5);
    EXPECT_EQ(update.right, 40);
    EXPECT_EQ(update.bottom, 20);
    Drain();
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(lastPaint.left, 10);
    EXPECT_EQ(lastPaint.bottom, 20);
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
    int erases = 0;
    for (const MSG& m : received) erases += m.message == WM_ERASEBKGND;
    // The erase asked for with a must survive the later FALSE for b, and both requests share a
    // single erase.
    EXPECT_EQ(erases, 1);
    // A procedure that never validates does not get WM_PAINT forever.
    InvalidateRect(window, nullptr, FALSE);
    // UpdateWindow sends WM_PAINT straight to the procedure, so the count rises without a message
    // loop.
    UpdateWindow(window);
    EXPECT_EQ(paints, 2);
}

TEST_F(MessageTest, MouseClicksReachTheClientAreaInClientCoordinates) {
    ScriptedUser user;
    // The caption pushes the client area down from the window's top, so a y left in window
    // coordinates would not arrive as 25.
    user.then([this](Screen& s) { s.clickIn(window, 15, 25); });
    user.expectToGiveUp();
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    bool down = false, up = false;
    for (const MSG& m : received) {
        if (m.message == WM_LBUTTONDOWN) down = LOWORD(m.lParam) == 15 && HIWORD(m.lParam) == 25;
        if (m.message == WM_LBUTTONUP) up = LOWORD(m.lParam) == 15 && HIWORD(m.lParam) == 25;
    }
    EXPECT_TRUE(down);
    EXPECT_TRUE(up);
}

}  // namespace
