// The window layer on a real X server (a private Xvfb): each top-level window is a desktop
// window of its own, found by its title, placed and stacked as the layer says, showing the
// layer's pixels; mouse and keys given by xdotool come back as the layer's messages.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "platform/present/native.h"
#include "platform/user/headless_screen.h"
#include "platform/user/resource.h"
#include "platform/windows.h"
#include "support/fixtures.h"
#include "support/scripted_user.h"
#include "support/xserver.h"

namespace {

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Seen> seen;
std::map<HWND, COLORREF> fill;  // client colour of each probe window
bool captureOnPress = false;

LRESULT ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN:
        if (captureOnPress) SetCapture(hwnd);
        seen.push_back(Seen{hwnd, message, wParam, lParam});
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == hwnd) ReleaseCapture();
        seen.push_back(Seen{hwnd, message, wParam, lParam});
        return 0;
    case WM_MOUSEMOVE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSCHAR: seen.push_back(Seen{hwnd, message, wParam, lParam}); return 0;
    case WM_SYSKEYDOWN: seen.push_back(Seen{hwnd, message, wParam, lParam}); break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        auto it = fill.find(hwnd);
        HBRUSH brush = CreateSolidBrush(it == fill.end() ? GetSysColor(COLOR_BTNFACE) : it->second);
        RECT c;
        GetClientRect(hwnd, &c);
        FillRect(dc, &c, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

constexpr DWORD kFramed = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr uint32_t kFace = 0xC0C0C0, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kCaption = 0x000080;

class NativePresenterTest : public ::testing::Test {
  protected:
    static XServer* server;
    static Presenter* native;
    static std::string why;

    static void SetUpTestSuite() {
        if (!StartServer(1024, 768)) return;
        native = OpenNativePresenter(&why);
        if (native) InstallPresenter(native);
    }
    // A private X server of that size, the display the presenter is to open; false when none
    // runs here.
    static bool StartServer(int width, int height) {
        server = new XServer(width, height);
        if (!server->running()) return false;
        setenv("DISPLAY", server->display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        return true;
    }
    static void TearDownTestSuite() {
        headless::Reset();
        InstallPresenter(nullptr);
        CloseNativePresenter();
        native = nullptr;
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server->running()) << server->failure();
        ASSERT_NE(native, nullptr) << why;
        headless::Reset();
        seen.clear();
        fill.clear();
        captureOnPress = false;
        WNDCLASS wc{};
        wc.lpfnWndProc = ProbeProc;
        wc.hbrBackground = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        wc.lpszClassName = "Probe";
        ASSERT_TRUE(RegisterClass(&wc));
        Settle();
    }
    void TearDown() override {
        headless::Reset();
        Settle();
    }

    static HWND Open(const char* title, int x, int y, int width, int height, HWND owner = 0,
                     DWORD style = kFramed) {
        HWND w = CreateWindow("Probe", title, style, int16_t(x), int16_t(y), int16_t(width),
                              int16_t(height), owner, 0, 1, nullptr);
        ShowWindow(w, SW_SHOW);
        return w;
    }

    // Handles what is queued, then gives the desktop a moment and handles what came of it.
    static void Pump() {
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    static void Settle() {
        for (int i = 0; i < 10; i++) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        Pump();
    }
    // Pumps until the condition holds (at most a few seconds).
    static bool PumpUntil(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            Pump();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    static void Xdo(const std::string& args) {
        int status = 1;
        server->run("xdotool " + args, &status);
        EXPECT_EQ(status, 0) << "xdotool " << args;
    }
    static int Count(UINT message, HWND hwnd = 0) {
        int n = 0;
        for (const Seen& s : seen) n += s.message == message && (!hwnd || s.hwnd == hwnd);
        return n;
    }
    static const Seen* Last(UINT message) {
        for (auto it = seen.rbegin(); it != seen.rend(); ++it)
            if (it->message == message) return &*it;
        return nullptr;
    }
    static std::string Typed(UINT message = WM_CHAR) {
        std::string s;
        for (const Seen& e : seen)
            if (e.message == message) s += static_cast<char>(e.wParam);
        return s;
    }
    static std::string Dump() {
        std::string out;
        char line[80];
        for (const Seen& e : seen) {
            std::snprintf(line, sizeof line, "%04X %X %08X\n", unsigned(e.message),
                          unsigned(e.wParam), unsigned(e.lParam));
            out += line;
        }
        return out;
    }
    static Picture Shot(const std::string& name) { return server->screenshot(ArtifactPath(name)); }
    static std::string Rect(HWND w) {
        RECT r;
        GetWindowRect(w, &r);
        return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
               std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
    }
};

XServer* NativePresenterTest::server = nullptr;
Presenter* NativePresenterTest::native = nullptr;
std::string NativePresenterTest::why;

TEST_F(NativePresenterTest, EachWindowIsADesktopWindowWithItsTitlePlaceAndPixels) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    HWND main = Open("Native Probe", 0, 0, 300, 200);
    // Centred the way the program centres its windows.
    SetWindowPos(main, 0, int16_t((1024 - 300) / 2), int16_t((768 - 200) / 2), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Settle();
    std::string id = server->windowNamed("Native Probe");
    ASSERT_FALSE(id.empty()) << server->run("xdotool search --name .");
    EXPECT_EQ(server->geometry(id), "362,284 300x200");
    EXPECT_EQ(Rect(main), "362,284 300x200");

    Picture shot = Shot("native_probe");
    ASSERT_GT(shot.width, 0);
    EXPECT_EQ(shot.at(362 + 150, 284 + 120), kFace) << "the client area";
    EXPECT_EQ(shot.at(362 + 280, 284 + 10), kCaption) << "the active caption, drawn by the layer";
    EXPECT_EQ(shot.at(362, 284), 0x000000u) << "the frame's outer line";

    // A new title is the desktop's title too; a moved window moves on the desktop.
    SetWindowText(main, "Native Probe \xC3\xA9t\xC3\xA9");
    MoveWindow(main, 100, 50, 320, 220, TRUE);
    Settle();
    EXPECT_EQ(server->run("xdotool getwindowname " + id), "Native Probe \xC3\xA9t\xC3\xA9\n")
        << "in UTF-8";
    EXPECT_EQ(server->geometry(id), "100,50 320x220");
    shot = Shot("native_probe_moved");
    EXPECT_EQ(shot.at(100 + 300, 50 + 200), kFace);
}

TEST_F(NativePresenterTest, ClicksArriveAtTheirClientPointAndCaptureFollowsTheButton) {
    HWND main = Open("Click Probe", 200, 150, 300, 200);
    Settle();
    POINT origin{0, 0};
    ClientToScreen(main, &origin);
    Xdo("mousemove " + std::to_string(origin.x + 40) + " " + std::to_string(origin.y + 30) +
        " click 1");
    ASSERT_TRUE(PumpUntil([] { return Count(WM_LBUTTONUP) == 1; }));
    ASSERT_EQ(Count(WM_LBUTTONDOWN, main), 1);
    EXPECT_EQ(Last(WM_LBUTTONDOWN)->lParam, MAKELPARAM(40, 30));
    EXPECT_EQ(Last(WM_LBUTTONDOWN)->wParam, 1u) << "MK_LBUTTON";
    EXPECT_EQ(Last(WM_LBUTTONUP)->lParam, MAKELPARAM(40, 30));

    // A press that captures gets the moves and the release outside the window too.
    captureOnPress = true;
    seen.clear();
    Xdo("mousemove " + std::to_string(origin.x + 10) + " " + std::to_string(origin.y + 10) +
        " mousedown 1 mousemove 20 20 mouseup 1");
    ASSERT_TRUE(PumpUntil([] { return Count(WM_LBUTTONUP) == 1; }));
    EXPECT_EQ(Last(WM_LBUTTONUP)->hwnd, main);
    EXPECT_EQ(Last(WM_LBUTTONUP)->lParam, MAKELPARAM(20 - origin.x, 20 - origin.y))
        << "client point left of the window";
    EXPECT_EQ(GetCapture(), 0);
}

TEST_F(NativePresenterTest, KeysBecomeVirtualKeysAndTypedCharactersInCodePage1252) {
    HWND main = Open("Key Probe", 100, 100, 300, 200);
    Settle();
    Xdo("type --delay 20 'C:\\Out 1'");
    ASSERT_TRUE(PumpUntil([] { return Typed().size() == 8; })) << Typed();
    EXPECT_EQ(Typed(), "C:\\Out 1");
    EXPECT_EQ(Count(WM_KEYDOWN, main), Count(WM_KEYUP, main)) << "every key goes down and up";
    std::string keys;
    for (const Seen& s : seen)
        if (s.message == WM_KEYDOWN && s.wParam != 0x10) keys += static_cast<char>(s.wParam);
    EXPECT_EQ(keys, "C\xBA\xDCOUT 1") << "letters, ';' key, '\\' key, space and digit";

    seen.clear();
    Xdo("key Return Escape Tab BackSpace Left Delete F1");
    ASSERT_TRUE(PumpUntil([] { return Count(WM_KEYUP) == 7; }));
    std::vector<WPARAM> down;
    for (const Seen& s : seen)
        if (s.message == WM_KEYDOWN) down.push_back(s.wParam);
    EXPECT_EQ(down,
              (std::vector<WPARAM>{VK_RETURN, VK_ESCAPE, VK_TAB, 0x08, VK_LEFT, VK_DELETE, 0x70}));
    EXPECT_EQ(Typed(), "\r\x1B\t\x08")
        << "as TranslateMessage types them; arrows, Delete and F1 type nothing";

    // Alt with a letter is a system key with a system character, for the mnemonics.
    seen.clear();
    Xdo("key alt+n");
    ASSERT_TRUE(PumpUntil([] { return Count(WM_SYSCHAR) == 1; }));
    ASSERT_GE(Count(WM_SYSKEYDOWN), 2);
    EXPECT_EQ(seen.front().message, WM_SYSKEYDOWN);
    EXPECT_EQ(seen.front().wParam, static_cast<WPARAM>(VK_MENU));
    EXPECT_EQ(Last(WM_SYSKEYDOWN)->wParam, static_cast<WPARAM>('N'));
    EXPECT_EQ(Last(WM_SYSCHAR)->wParam, static_cast<WPARAM>('n'));
    EXPECT_EQ(Count(WM_CHAR), 0);

    // Characters beyond ASCII arrive in UTF-8, a character event for each byte. They go on a spare
    // key first: xdotool would otherwise put each on a key for a moment only, and a program that
    // looks at the key after that moment (on a busy machine) finds no character there.
    int status = 1;
    server->run(
        "xmodmap -e \"keycode $(xmodmap -pke | awk 'NF == 3 && $2 > 8 { print $2; exit }') = "
        "eacute EuroSign\"",
        &status);
    ASSERT_EQ(status, 0) << "xmodmap";
    seen.clear();
    server->run("LC_ALL=C.UTF-8 xdotool type --delay 50 '\xC3\xA9\xE2\x82\xAC'", &status);
    ASSERT_TRUE(PumpUntil([] { return Typed().size() == 5; })) << Dump();
    EXPECT_EQ(Typed(), "\xC3\xA9\xE2\x82\xAC");
}

TEST_F(NativePresenterTest, DraggingTheCaptionMovesTheDesktopWindow) {
    HWND main = Open("Drag Probe", 200, 200, 300, 200);
    Settle();
    std::string id = server->windowNamed("Drag Probe");
    ASSERT_EQ(server->geometry(id), "200,200 300x200");
    // Press on the caption, move in steps, release.
    Xdo("mousemove 300 210 mousedown 1 mousemove 340 230 mousemove 380 250 mousemove 400 260 "
        "mouseup 1");
    ASSERT_TRUE(PumpUntil([&] { return Rect(main) == "300,250 300x200"; })) << Rect(main);
    Settle();
    EXPECT_EQ(server->geometry(id), "300,250 300x200");
    Picture shot = Shot("native_dragged");
    EXPECT_EQ(shot.at(300 + 280, 250 + 10), kCaption);
    EXPECT_EQ(shot.at(300 + 150, 250 + 100), kFace);
    EXPECT_EQ(Count(WM_LBUTTONDOWN), 0) << "the caption is not the client area";
}

TEST_F(NativePresenterTest, GetMessageSleepsInTheDisplayUntilInputComesAndPeekMessageNeverWaits) {
    HWND main = Open("Wait Probe", 100, 100, 200, 150);
    Settle();
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
        << "nothing is pending, and Peek does not wait for it";
    // A key comes a second from now; GetMessage sleeps until then.
    server->run("sh -c 'sleep 1; xdotool key a' >/dev/null 2>&1 &");
    std::clock_t cpu = std::clock();
    auto wall = std::chrono::steady_clock::now();
    bool got = false;
    while (!got && GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
        got = Count(WM_KEYDOWN, main) > 0;
    }
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    double busy = double(std::clock() - cpu) / CLOCKS_PER_SEC;
    ASSERT_TRUE(got);
    EXPECT_EQ(Last(WM_KEYDOWN)->wParam, static_cast<WPARAM>('A'));
    EXPECT_GT(waited, 0.5);
    EXPECT_LT(busy, waited / 4) << "GetMessage spins instead of sleeping: " << busy
                                << " s of CPU in " << waited << " s";
}

TEST_F(NativePresenterTest, PaintingThroughGetDcReachesTheScreenWithoutAPump) {
    HWND main = Open("Paint Probe", 100, 100, 300, 200);
    Settle();
    // A busy program draws a bar and goes on working without looking at its queue.
    HDC dc = GetDC(main);
    RECT bar{20, 50, 220, 74};
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(dc, &bar, blue);
    DeleteObject(blue);
    ReleaseDC(main, dc);
    POINT p{100, 60};
    ClientToScreen(main, &p);
    Picture shot = Shot("native_getdc");
    EXPECT_EQ(shot.at(p.x, p.y), kBlue);
    POINT face{100, 120};
    ClientToScreen(main, &face);
    EXPECT_EQ(shot.at(face.x, face.y), kFace);

    // A question over it is answered and goes, and the program is back at work before it
    // reads the desktop's events again: what the question covered shows at once all the same.
    HWND question = Open("Question Probe", 150, 130, 200, 120, main);
    fill[question] = RGB(255, 0, 0);
    InvalidateRect(question, nullptr, TRUE);
    Settle();
    ASSERT_EQ(Shot("native_question").at(p.x, p.y), 0xFF0000u);
    DestroyWindow(question);
    dc = GetDC(main);
    ReleaseDC(main, dc);
    shot = Shot("native_question_gone");
    EXPECT_EQ(shot.at(p.x, p.y), kBlue);
    EXPECT_EQ(shot.at(face.x, face.y), kFace);
}

TEST_F(NativePresenterTest, OwnedAndTopmostWindowsStayAboveAndADisabledOwnerStillRepaints) {
    HWND owner = Open("Owner Probe", 100, 100, 400, 300);
    fill[owner] = RGB(255, 255, 255);
    InvalidateRect(owner, nullptr, TRUE);
    Settle();
    HWND dialog = Open("Dialog Probe", 250, 200, 300, 200, owner);
    fill[dialog] = RGB(0, 0, 255);
    InvalidateRect(dialog, nullptr, TRUE);
    EnableWindow(owner, FALSE);  // modal, as a dialog box makes its owner
    Settle();
    EXPECT_FALSE(server->windowNamed("Dialog Probe").empty());
    EXPECT_EQ(GetActiveWindow(), dialog);

    // A click on the owner gives it nothing and leaves the dialog on top.
    Xdo("mousemove 150 200 click 1");
    Settle();
    EXPECT_EQ(Count(WM_LBUTTONDOWN, owner), 0);
    EXPECT_EQ(GetActiveWindow(), dialog);
    // The owner keeps painting while disabled.
    fill[owner] = RGB(0, 255, 0);
    InvalidateRect(owner, nullptr, TRUE);
    Settle();
    Picture shot = Shot("native_modal");
    EXPECT_EQ(shot.at(150, 200), 0x00FF00u) << "the owner repainted";
    EXPECT_EQ(shot.at(400, 300), kBlue) << "the dialog above its owner";

    // A topmost window stays above a window shown after it.
    HWND top = Open("Topmost Probe", 600, 400, 200, 150);
    SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    fill[top] = RGB(255, 0, 0);
    InvalidateRect(top, nullptr, TRUE);
    EnableWindow(owner, TRUE);
    Settle();
    HWND later = Open("Later Probe", 650, 450, 200, 150);
    fill[later] = RGB(255, 255, 0);
    InvalidateRect(later, nullptr, TRUE);
    Settle();
    shot = Shot("native_topmost");
    EXPECT_EQ(shot.at(700, 500), 0xFF0000u) << "the topmost window covers the later one";
    EXPECT_EQ(shot.at(820, 580), 0xFFFF00u);

    // A window that goes leaves what was under it shown again.
    DestroyWindow(dialog);
    Settle();
    shot = Shot("native_uncovered");
    EXPECT_EQ(shot.at(400, 300), 0x00FF00u);
    EXPECT_TRUE(server->windowNamed("Dialog Probe").empty());
}

// The same on a dense desktop too small for the program's windows at its scale: 800 x 600 at
// GDK_SCALE=2.
class DensePresenterTest : public NativePresenterTest {
  protected:
    static void SetUpTestSuite() {
        if (!StartServer(800, 600)) return;
        setenv("GDK_SCALE", "2", 1);
        native = OpenNativePresenter(&why);
        unsetenv("GDK_SCALE");
        if (native) InstallPresenter(native);
    }
};

// Fit lowers the scale until the window it is told of fits the desktop; a window already shown
// is made again at the new scale, in its place, with its pixels, and takes clicks where it is.
TEST_F(DensePresenterTest, FitLowersTheScaleAndRemakesTheWindowsShown) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 400);
    HWND main = Open("Dense Probe", 10, 10, 300, 200);
    fill[main] = RGB(0, 0, 255);
    InvalidateRect(main, nullptr, TRUE);
    Settle();
    std::string id = server->windowNamed("Dense Probe");
    ASSERT_EQ(server->geometry(id), "20,20 600x400");
    native->Fit(488, 327);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    native->Fit(488, 327);  // once fitting, it stays
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    Settle();
    id = server->windowNamed("Dense Probe");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(server->geometry(id), "10,10 300x200");
    Picture shot = Shot("native_dense_fitted");
    EXPECT_EQ(shot.at(10 + 150, 10 + 120), kBlue) << "the client area";
    EXPECT_EQ(shot.at(10 + 280, 10 + 10), kCaption);
    EXPECT_NE(shot.at(10 + 150, 10 + 205), kBlue) << "nothing of the window at twice its size";
    POINT p{50, 60};
    ClientToScreen(main, &p);
    Xdo("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1");
    ASSERT_TRUE(PumpUntil([] { return Count(WM_LBUTTONDOWN) > 0; }));
    EXPECT_EQ(Last(WM_LBUTTONDOWN)->lParam, MAKELPARAM(50, 60));
}

// A message box or dialog shown with no window of the program's yet fits the desktop as the
// main window does: on 800 x 600 at GDK_SCALE=3 (a screen of 266 x 200), each is lowered to a
// scale that shows it whole, and the scale stays lowered for what comes after. The presenter is
// opened afresh for each case, at scale 3.
class FirstWindowDenseTest : public NativePresenterTest {
  protected:
    static void SetUpTestSuite() { StartServer(800, 600); }
    void SetUp() override {
        ASSERT_TRUE(server->running()) << server->failure();
        InstallPresenter(nullptr);
        CloseNativePresenter();
        setenv("GDK_SCALE", "3", 1);
        native = OpenNativePresenter(&why);
        unsetenv("GDK_SCALE");
        if (native) InstallPresenter(native);
        NativePresenterTest::SetUp();
    }

    // Shows a modal window through `show` while another thread waits for the desktop window
    // titled `title`, notes its geometry and closes it as the desktop's close would.
    static std::string GeometryWhileShown(const std::string& title,
                                          const std::function<void()>& show) {
        std::string geometry;
        std::thread watcher([&] {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            std::string id;
            while (id.empty() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                id = server->windowNamed(title);
            }
            if (id.empty()) return;  // the modal loop would wait on: nothing else ends it
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            geometry = server->geometry(id);
            server->run("xdotool windowclose " + id);
        });
        show();
        watcher.join();
        return geometry;
    }
    static bool WholeOnScreen(const std::string& geometry) {
        int x, y, w, h;
        return std::sscanf(geometry.c_str(), "%d,%d %dx%d", &x, &y, &w, &h) == 4 && x >= 0 &&
               y >= 0 && x + w <= 800 && y + h <= 600;
    }
};

BOOL FirstDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND) EndDialog(dialog, static_cast<int16_t>(wParam));
    return FALSE;
}

TEST_F(FirstWindowDenseTest, AMessageBoxBeforeAnyWindowFitsTheScreen) {
    ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 266);
    std::string text = "The self-extractor was unable to create the folder "
                       "C:\\HOME\\SOMEONE\\A FOLDER\\UNDER A FILE\\FOLDER.  Please enter "
                       "another folder name.";
    std::string geometry = GeometryWhileShown("Folder Creation Error", [&] {
        EXPECT_EQ(MessageBox(0, text.c_str(), "Folder Creation Error", MB_OK | MB_ICONSTOP), IDOK);
    });
    EXPECT_TRUE(WholeOnScreen(geometry)) << geometry;
    int width = GetSystemMetrics(SM_CXSCREEN);
    EXPECT_GT(width, 266);
    // A smaller box after it keeps that scale.
    GeometryWhileShown("Later", [] { MessageBox(0, "Done.", "Later", MB_OK); });
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), width);
}

TEST_F(FirstWindowDenseTest, ADialogWithoutOwnerFitsTheScreen) {
    static const DialogItemResource items[] = {
        {IDOK, "BUTTON", "OK", 28, 76, 50, 14, 0x50010001},
        {IDCANCEL, "BUTTON", "Cancel", 113, 76, 50, 14, 0x50010000},
    };
    static const DialogResource dialogs[] = {
        {900, 0x90C800C0, 0, 0, 187, 100, "First Dialog", 8, "MS Sans Serif", 2, items}};
    static const ModuleResources resources = {1, dialogs, 0, nullptr};
    RegisterModuleResources(&resources);
    std::string geometry = GeometryWhileShown(
        "First Dialog", [] { EXPECT_NE(DialogBox(1, 900, 0, FirstDialogProc), -1); });
    RegisterModuleResources(nullptr);
    EXPECT_TRUE(WholeOnScreen(geometry)) << geometry;
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 266);
}

}  // namespace
