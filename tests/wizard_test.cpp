// The whole program in-process: WinMain on a self-extractor built by mksfx, the headless
// screen, and the scripted user walking the wizard as a person would. Each run ends the way
// the program ends, by the main window's destruction (or by a quiet extraction's return).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "archive/state.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/settings.h"
#include "platform/user/headless_screen.h"
#include "platform/windows.h"
#include "support/extraction.h"
#include "support/fixtures.h"
#include "support/scripted_user.h"
#include "support/tempdir.h"
#include "support/zip_entries.h"
#include "ui/ids.h"
#include "ui/winmain.h"

namespace fs = std::filesystem;

namespace {

const char Title[] = "Vellorin Self-Extracting Archive";

// 0x00RRGGBB as the screen holds it.
uint32_t PixelOf(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
uint32_t Face() { return PixelOf(GetSysColor(COLOR_BTNFACE)); }
uint32_t Ink() { return PixelOf(GetSysColor(COLOR_BTNTEXT)); }
constexpr uint32_t Blue = 0x0000FF, White = 0xFFFFFF;

uint32_t ClientPixel(HWND window, int x, int y) {
    POINT p{int16_t(x), int16_t(y)};
    ClientToScreen(window, &p);
    return headless::ScreenPixel(p.x, p.y);
}

// A control's rectangle in its parent's client coordinates.
RECT InParent(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(GetParent(control), &a);
    ScreenToClient(GetParent(control), &b);
    return RECT{a.x, a.y, b.x, b.y};
}

void ExpectControl(HWND main, int16_t id, const char* text, int x, int y, int width, int height) {
    HWND c = GetDlgItem(main, id);
    ASSERT_TRUE(c) << "no control " << id;
    EXPECT_TRUE(IsWindowVisible(c)) << id;
    if (text) {
        char shown[300];
        GetWindowText(c, shown, sizeof shown);
        EXPECT_STREQ(shown, text);
    }
    RECT r = InParent(c);
    EXPECT_EQ(r.left, x) << id;
    EXPECT_EQ(r.top, y) << id;
    EXPECT_EQ(r.right - r.left, width) << id;
    EXPECT_EQ(r.bottom - r.top, height) << id;
}

int ChildCount(HWND main) {
    int n = 0;
    for (HWND c = GetWindow(main, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) n++;
    return n;
}

// The bottom separator: a 2-pixel line on rows 253 and 254, from x = 6 to 473.
void ExpectBottomSeparator(HWND main) {
    for (int x : {6, 240, 473}) {
        EXPECT_EQ(ClientPixel(main, x, 254), Ink()) << x;
        EXPECT_EQ(ClientPixel(main, x, 253), Ink()) << x;
    }
    EXPECT_EQ(ClientPixel(main, 474, 254), Face());
    EXPECT_EQ(ClientPixel(main, 240, 255), Face());
    EXPECT_EQ(ClientPixel(main, 240, 252), Face());
}

// The inked columns of a band of client rows: [first, last], or {-1, -1}.
std::pair<int, int> InkedColumns(HWND main, int top, int bottom) {
    int first = -1, last = -1;
    for (int x = 0; x < 480; x++)
        for (int y = top; y < bottom; y++)
            if (ClientPixel(main, x, y) == Ink()) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

int16_t SystemTextWidth(const std::string& text) {
    HDC dc = CreateCompatibleDC(0);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    int16_t width =
        static_cast<int16_t>(LOWORD(GetTextExtent(dc, text.c_str(), int16_t(text.size()))));
    DeleteDC(dc);
    return width;
}

// The welcome page's count line: centred, its top at T = 252 - its height - 4, with the
// second separator at T - 5. Its inked width tells "1,000,500" from "1000500".
void ExpectCountLine(HWND main, const std::string& line) {
    int height = sfx.systemHeight, top = 252 - height - 4;
    int width = SystemTextWidth(line), left = (480 - width) / 2;
    auto [first, last] = InkedColumns(main, top, top + height);
    EXPECT_GE(first, left) << line;
    EXPECT_LE(first, left + 2) << line;
    EXPECT_LT(last, left + width) << line;
    EXPECT_GE(last, left + width - 3) << line;
    EXPECT_EQ(ClientPixel(main, 240, top - 5), Ink());
    EXPECT_EQ(ClientPixel(main, 240, top - 3), Face());
}

std::string EditText(HWND main) {
    char text[PathSize];
    GetWindowText(GetDlgItem(main, IdText), text, sizeof text);
    return text;
}

class Wizard : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        hostDirectory = fs::current_path();  // DOS directory changes follow on the host
        out = dest.path() + "/out";
        fs::create_directories(out);
        W16ReloadSettings();
    }
    void TearDown() override {
        unsetenv("W16_ENV_TEMP");
        unsetenv("W16_DRIVE_D");
        if (!savedPath.empty()) setenv("PATH", savedPath.c_str(), 1);
        fs::current_path(hostDirectory);
        W16ReloadSettings();
        HeadlessTest::TearDown();
    }

    // Three files of 1,000,500 bytes in all, zipped without folder entries.
    void FillContent() {
        std::string text;
        for (int i = 0; i < 40; i++) text += "line " + std::to_string(i) + "\n";
        content.Write("readme.txt", text.substr(0, 100));
        content.Write("docs/manual.txt", (text + text + text + text + text).substr(0, 400));
        std::string binary;
        for (int i = 0; i < 1000000; i++) binary += static_cast<char>((i * 7 + i / 1000) & 0xFF);
        content.Write("bin/data.bin", binary);
    }

    // The self-extractor of the content folder; options go to mksfx as they are.
    void Build(const std::string& options) {
        if (fs::is_empty(content.path())) FillContent();
        zip = work.path() + "/content.zip";
        ASSERT_TRUE(
            RunShell("cd " + Quote(content.path()) + " && zip -q -r -D " + Quote(zip) + " ."));
        exe = work.path() + "/setup.exe";
        std::string messages;
        ASSERT_EQ(RunMksfx("--stub " + Quote(BuildPath("sfxstub")) + " -o " + Quote(exe) + " " +
                               options + " " + Quote(zip),
                           &messages),
                  0)
            << messages;
    }
    // The default destination is the (empty) output folder unless the options name another.
    void BuildInto(const std::string& options = "") {
        Build("--dest " + Quote(HostAsDos(out)) + " " + options);
    }

    int Run() {
        setenv("W16_MODULE", exe.c_str(), 1);
        int code = WinMain(1, 0, "", 1);
        unsetenv("W16_MODULE");
        return code;
    }

    void ExpectLikeUnzip(const std::string& folder) {
        std::string oracle = dest.path() + "/unzip";
        fs::remove_all(oracle);
        ASSERT_TRUE(RunShell("unzip -q -o " + Quote(zip) + " -d " + Quote(oracle)));
        ExpectSameTree(folder, oracle, true);
    }

    // An xdg-open first on PATH that writes its argument and working directory to `record`.
    void RecordOpener() {
        std::string bin = work.path() + "/bin";
        record = work.path() + "/opened.txt";
        std::string script =
            work.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n%s\\n' \"$1\" \"$(pwd)\" > " +
                                           Quote(record + ".part") + " && mv " +
                                           Quote(record + ".part") + " " + Quote(record) + "\n");
        fs::permissions(script, fs::perms::owner_all);
        savedPath = getenv("PATH") ? getenv("PATH") : "";
        setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    }
    // What the opener recorded: argument and working directory; empty when it did not run
    // within a few seconds.
    std::string Opened() {
        for (int i = 0; i < 100 && !fs::exists(record); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return fs::exists(record) ? ReadHostFile(record) : "";
    }

    TempDir work, content, dest;
    std::string zip, exe, out, record, savedPath;
    fs::path hostDirectory;
};

// ---------------------------------------------------------------------------------------------
// The four pages, one whole run: welcome, Next, the destination typed, Next, the progress page
// (Enter does nothing there, Escape opens the abort dialog, Continue goes on), the completion
// page, Finish. Geometry is checked at the base units 8 x 16 of the default system font.

TEST_F(Wizard, FourPagesExtractTheSameTreeAsUnzip) {
    Build("--title 'Sample Archive' --text 'This archive holds a small sample.' --dest ''");
    TempDir temp;
    setenv("W16_ENV_TEMP", HostAsDos(temp.path()).c_str(), 1);
    std::string typed = HostAsDos(out);
    ASSERT_EQ(GetDialogBaseUnits(), MAKELONG(8, 16));

    ScriptedUser user;
    user.then([&](Screen& s) {
        HWND main = s.window(Title);
        ASSERT_TRUE(main);
        EXPECT_EQ(s.active(), main);
        EXPECT_EQ(s.focus(), main) << "the main window takes the keys, no control";
        EXPECT_EQ(sfx.currentPage, 0);
        // A 480 x 300 client area, the window centred on the 640 x 480 screen.
        RECT c, w = s.rect(main);
        GetClientRect(main, &c);
        EXPECT_EQ(c.right, 480);
        EXPECT_EQ(c.bottom, 300);
        EXPECT_EQ(w.left, (640 - (w.right - w.left)) / 2);
        EXPECT_EQ(w.top, (480 - (w.bottom - w.top)) / 2);
        EXPECT_EQ(ChildCount(main), 3);
        ExpectControl(main, IdNext, "Next >", 262, 266, 100, 28);
        ExpectControl(main, IdCancel, "Cancel", 372, 266, 100, 28);
        EXPECT_EQ(EditText(main), "This archive holds a small sample.");
        RECT text = InParent(GetDlgItem(main, IdText));
        EXPECT_EQ(text.left, 20);
        EXPECT_EQ(text.top, sfx.headingHeight + 30);
        EXPECT_EQ(text.right - text.left, 440);
        EXPECT_EQ(text.bottom - text.top, 252 - 2 * sfx.systemHeight - sfx.headingHeight - 73);
        ExpectBottomSeparator(main);
        ExpectCountLine(main, "This archive contains 3 file(s) totaling 1,000,500 bytes");
        s.screenshot("wizard_welcome", main);
        s.pressEnter();
    });
    user.then([&](Screen& s) {
        HWND main = s.window(Title);
        EXPECT_EQ(sfx.currentPage, 1);
        EXPECT_EQ(ChildCount(main), 4);
        ExpectControl(main, IdBack, "< Back", 152, 266, 100, 28);
        ExpectControl(main, IdNext, "Next >", 262, 266, 100, 28);
        ExpectControl(main, IdCancel, "Cancel", 372, 266, 100, 28);
        ExpectControl(main, IdText, nullptr, 20, 92, 440, 26);
        EXPECT_EQ(EditText(main), HostAsDos(temp.path()))
            << "TEMP when the archive names no folder";
        ExpectBottomSeparator(main);
        s.screenshot("wizard_destination", main);
        s.retype(GetDlgItem(main, IdText), typed);
        s.clickCenter(GetDlgItem(main, IdNext));
        // Acted out on the progress page, once the run pumps its messages.
        s.pressEnter();
        s.pressEscape();
    });
    user.then([&](Screen& s) {
        ASSERT_EQ(s.title(), "Abort Extraction");
        HWND main = s.window(Title);
        EXPECT_EQ(sfx.currentPage, 2);
        EXPECT_EQ(ChildCount(main), 3);
        ExpectControl(main, IdCancel, "Cancel", 372, 266, 100, 28);
        ExpectControl(main, IdStatus, "", 40, 120, 400, 20);
        ExpectControl(main, IdBar, "", 40, 166, 400, 24);
        // Out of the bar's way, by its caption.
        RECT d = s.rect(s.active());
        int x = (d.left + d.right) / 2, y = d.top + GetSystemMetrics(SM_CYCAPTION) / 2 + 2;
        s.drag(x, y, x, y - (d.bottom - s.rect(GetDlgItem(main, IdBar)).top + 4));
    });
    user.then([&](Screen& s) {
        HWND main = s.window(Title), bar = GetDlgItem(main, IdBar),
             status = GetDlgItem(main, IdStatus);
        RECT dialog = s.rect(s.active()), barOnScreen = s.rect(bar);
        ASSERT_LT(dialog.bottom, barOnScreen.top) << "the abort dialog still covers the bar";
        // The inside of the bar, within its 1-pixel black frame.
        RECT inside;
        GetClientRect(bar, &inside);
        int l = inside.left + 1, r = inside.right - 1, mid = l + (r - l) / 2, y = inside.bottom / 2;
        auto barPixel = [&](int x) {
            POINT p{int16_t(x), int16_t(y)};
            ClientToScreen(bar, &p);
            return headless::ScreenPixel(p.x, p.y);
        };
        EXPECT_EQ(barPixel(l), White) << "0: all white";
        EXPECT_EQ(barPixel(r - 1), White);
        SendMessage(main, WM_EXTRACT_STATUS, 500, reinterpret_cast<LPARAM>(" Copying: A"));
        EXPECT_EQ(barPixel(l), Blue) << "500: the left half blue";
        EXPECT_EQ(barPixel(mid - 1), Blue);
        EXPECT_EQ(barPixel(mid), White);
        EXPECT_EQ(s.text(status), " Copying: A");
        // The same value again changes the text alone: paint over the bar, and it stays.
        HDC dc = GetDC(bar);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT all{int16_t(l), int16_t(inside.top + 1), int16_t(r), int16_t(inside.bottom - 1)};
        FillRect(dc, &all, red);
        ReleaseDC(bar, dc);
        SendMessage(main, WM_EXTRACT_STATUS, 500, reinterpret_cast<LPARAM>(" Copying: B"));
        EXPECT_EQ(s.text(status), " Copying: B");
        EXPECT_EQ(barPixel(l), 0xFF0000u) << "an unchanged value repaints no bar";
        // lParam 0 changes the bar alone.
        SendMessage(main, WM_EXTRACT_STATUS, 1000, 0);
        EXPECT_EQ(barPixel(l), Blue) << "1000: all blue";
        EXPECT_EQ(barPixel(r - 1), Blue);
        EXPECT_EQ(s.text(status), " Copying: B");
        // Repainting the page draws the bar at the value last stored.
        dc = GetDC(bar);
        FillRect(dc, &all, red);
        ReleaseDC(bar, dc);
        DeleteObject(red);
        InvalidateRect(main, nullptr, TRUE);
        UpdateWindow(main);
        EXPECT_EQ(barPixel(r - 1), Blue);
        // A finish that reports a cancel changes nothing.
        SendMessage(main, WM_EXTRACT_FINISHED, 0, 0);
        EXPECT_EQ(sfx.currentPage, 2);
        EXPECT_TRUE(IsWindow(bar));
        ExpectBottomSeparator(main);
        std::string copying = " Copying: " + typed + "\\bin\\data.bin";
        SendMessage(main, WM_EXTRACT_STATUS, 400, reinterpret_cast<LPARAM>(copying.c_str()));
        UpdateWindow(status);
        s.screenshot("wizard_progress", main);
        s.answer("Abort Extraction", "&Continue");
    });
    user.then([&](Screen& s) {
        HWND main = s.window(Title);
        EXPECT_EQ(s.active(), main);
        EXPECT_EQ(sfx.currentPage, 3);
        EXPECT_EQ(sfx.cancelRequested, 0) << "Continue changes nothing";
        EXPECT_EQ(ChildCount(main), 1);
        ExpectControl(main, IdCancel, "Finish", 372, 266, 100, 28);
        ExpectBottomSeparator(main);
        s.screenshot("wizard_completion", main);
        s.clickButton("Finish");
    });
    int objects = headless::LiveGdiObjects();
    EXPECT_EQ(Run(), ExitExtracted);
    EXPECT_TRUE(user.finished());
    ExpectLikeUnzip(out);
    EXPECT_TRUE(fs::is_empty(temp.path()));
    EXPECT_EQ(headless::LiveDeviceContexts(), 0);
    EXPECT_EQ(headless::LiveGdiObjects(), objects) << "brush, pen and heading font deleted";
}

struct CountCase {
    const char* label;
    const char* options;
    bool empty;  // an archive without entries
    const char* line;
};
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.label; }
class CountLine : public Wizard, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountLine, WelcomePageTellsWhatTheArchiveHolds) {
    const CountCase& c = GetParam();
    if (c.empty) {
        zip = work.path() + "/empty.zip";
        ASSERT_TRUE(
            RunPython("import zipfile,sys; zipfile.ZipFile(sys.argv[1],'w').close()", Quote(zip)));
        exe = work.path() + "/SETUP.EXE";
        ASSERT_EQ(RunMksfx("--stub " + Quote(BuildPath("sfxstub")) + " -o " + Quote(exe) + " " +
                           Quote(zip)),
                  0);
    } else {
        Build(std::string("--dest '' ") + c.options);
    }
    ScriptedUser user;
    user.then([&](Screen& s) {
        ExpectCountLine(s.window(Title), c.line);
        s.pressEscape();
    });
    EXPECT_EQ(Run(), ExitCancelled);
}
const CountCase countCases[] = {
    {"three_files", "", false, "This archive contains 3 file(s) totaling 1,000,500 bytes"},
    {"multi_volume", "--volume-size 100M", false,
     "This is a multi-volume self-extracting archive."},
    {"no_entries", "", true, "This archive contains 0 file(s) totaling 0 bytes"},
};
INSTANTIATE_TEST_SUITE_P(Welcome, CountLine, ::testing::ValuesIn(countCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The heading font: 16 points of bold Arial, height (pixels per inch x 16) / -72.
TEST_F(Wizard, HeadingFontFollowsThePixelsPerInch) {
    BuildInto();
    for (int ppi : {96, 120}) {
        headless::Reset(640, 480, ppi);
        ResetState();
        int16_t expected = ppi == 96 ? -21 : -26;
        ScriptedUser user;
        user.then([&](Screen& s) {
            HDC dc = CreateCompatibleDC(0);
            auto heightOf = [dc](HFONT font) {
                SelectObject(dc, font);
                TEXTMETRIC tm;
                GetTextMetrics(dc, &tm);
                return std::make_pair(tm.tmHeight, HIWORD(GetTextExtent(dc, "Xj", 2)));
            };
            HFONT wanted = CreateFont(expected, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
            HFONT larger =
                CreateFont(int16_t(expected - 1), 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
            auto ours = heightOf(sfx.headingFont);
            EXPECT_EQ(ours, heightOf(wanted)) << ppi;
            EXPECT_NE(ours, heightOf(larger)) << "the check tells the heights apart";
            EXPECT_EQ(sfx.headingHeight, ours.second);
            SelectObject(dc, GetStockObject(SYSTEM_FONT));
            EXPECT_EQ(sfx.systemHeight, int16_t(HIWORD(GetTextExtent(dc, "Xj", 2))));
            DeleteDC(dc);
            DeleteObject(wanted);
            DeleteObject(larger);
            s.pressEscape();
        });
        EXPECT_EQ(Run(), ExitCancelled);
    }
}

// A title wider than the page breaks onto further lines, between words or, in a word wider
// than the page, between letters; the welcome text starts below it. All of the title is in
// sight: the page above the text box holds as much ink as the title drawn on one line.
TEST_F(Wizard, ATitleWiderThanThePageBreaksOntoMoreLines) {
    const struct {
        std::string title;
        int lines;
    } cases[] = {
        {"Vellorin Office Suite 2024 Professional Edition: Setup for Workstations", 2},
        {std::string(79, 'W'), 4},  // the longest title, in the widest letter, and no space
        {"R&D Tools", 1},
    };
    for (const auto& [title, lines] : cases) {
        SCOPED_TRACE(title);
        headless::Reset();
        ResetState();
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "Reference";
        ASSERT_TRUE(RegisterClass(&wc));
        Build("--dest '' --title " + Quote(title) + " --text x");
        ScriptedUser user;
        user.then([&](Screen& s) {
            HWND main = s.window(Title);
            RECT box = InParent(GetDlgItem(main, IdText));
            auto inkIn = [](const Framebuffer& fb, int left, int top, int right, int bottom) {
                int n = 0;
                for (int y = top; y < bottom; y++)
                    for (int x = left; x < right; x++)
                        n += fb.pixels[static_cast<size_t>(y) * fb.width + x] == Ink();
                return n;
            };
            HWND wide = CreateWindow("Reference", "", WS_POPUP | WS_VISIBLE, 0, 0, 1800, 40, 0, 0,
                                     1, nullptr);
            HDC dc = GetDC(wide);
            SelectObject(dc, sfx.headingFont);
            TextOut(dc, 0, 0, title.c_str(), int16_t(title.size()));
            ReleaseDC(wide, dc);
            const Framebuffer* reference = headless::WindowPixels(wide);
            int whole = inkIn(*reference, 0, 0, 1800, 40);
            DestroyWindow(wide);
            POINT origin{0, 0};
            ClientToScreen(main, &origin);
            RECT w = s.rect(main);
            int dx = origin.x - w.left, dy = origin.y - w.top;
            const Framebuffer* page = headless::WindowPixels(main);
            EXPECT_EQ(inkIn(*page, dx, dy, dx + 480, dy + box.top), whole);
            auto [first, last] = InkedColumns(main, 0, box.top);
            EXPECT_GE(first, 6);
            EXPECT_LE(last, 473);
            EXPECT_EQ(box.top, 30 + lines * sfx.headingHeight);
            EXPECT_EQ(box.bottom, 252 - 2 * sfx.systemHeight - 43) << "its bottom stays";
            if (title[0] != 'R') s.screenshot("wizard_long_title" + std::to_string(lines), main);
            s.pressEscape();
        });
        EXPECT_EQ(Run(), ExitCancelled);
    }
}

// ---------------------------------------------------------------------------------------------
// Enter, Escape, Cancel and closing on the welcome and destination pages.

struct LeaveCase {
    const char* label;
    std::function<void(ScriptedUser&)> script;
};
void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.label; }

class LeaveEarly : public Wizard, public ::testing::WithParamInterface<LeaveCase> {};

// The program ends at once: no question, nothing extracted, the usual exit code.
TEST_P(LeaveEarly, EndsWithoutAQuestion) {
    BuildInto();
    ScriptedUser user;
    GetParam().script(user);
    EXPECT_EQ(Run(), ExitCancelled);
    EXPECT_TRUE(user.finished());
    EXPECT_TRUE(fs::is_empty(out));
}

void OnDestination(ScriptedUser& user, std::function<void(Screen&)> act) {
    user.pressEnter();
    user.then([act](Screen& s) {
        EXPECT_EQ(sfx.currentPage, 1);
        act(s);
    });
}

const LeaveCase leaveCases[] = {
    {"escape_on_welcome", [](ScriptedUser& u) { u.pressEscape(); }},
    {"cancel_on_welcome",
     [](ScriptedUser& u) { u.then([](Screen& s) { s.clickButton("Cancel"); }); }},
    {"alt_f4_on_welcome", [](ScriptedUser& u) { u.then([](Screen& s) { s.pressAltF4(); }); }},
    {"escape_on_destination",
     [](ScriptedUser& u) { OnDestination(u, [](Screen& s) { s.pressEscape(); }); }},
    {"cancel_on_destination",
     [](ScriptedUser& u) { OnDestination(u, [](Screen& s) { s.clickButton("Cancel"); }); }},
};
INSTANTIATE_TEST_SUITE_P(Pages, LeaveEarly, ::testing::ValuesIn(leaveCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Enter on the welcome page, Enter on the destination page: the archive's own folder.
TEST_F(Wizard, EnterTakesTheDefaultFolder) {
    BuildInto();
    ScriptedUser user;
    user.pressEnter();
    user.then([&](Screen& s) {
        EXPECT_EQ(EditText(s.window(Title)), HostAsDos(out));
        s.pressTab();
    });
    user.then([&](Screen& s) {
        EXPECT_EQ(s.focus(), s.window(Title)) << "Tab moves to no control";
        s.pressEnter();
    });
    user.then([&](Screen& s) {
        EXPECT_EQ(sfx.currentPage, 3);
        s.pressEscape();
    });
    EXPECT_EQ(Run(), ExitExtracted);
    ExpectLikeUnzip(out);
}

TEST_F(Wizard, BackKeepsATypedPath) {
    BuildInto();
    std::string typed = HostAsDos(dest.path()) + "\\typed\\here";
    ScriptedUser user;
    user.pressEnter();
    user.then([&](Screen& s) {
        s.retype(GetDlgItem(s.window(Title), IdText), typed);
        s.clickButton("< Back");
    });
    user.then([&](Screen& s) {
        HWND main = s.window(Title);
        EXPECT_EQ(sfx.currentPage, 0);
        EXPECT_EQ(ChildCount(main), 3);
        EXPECT_TRUE(GetDlgItem(main, IdNext));
        s.clickButton("Next >");
    });
    user.then([&](Screen& s) {
        EXPECT_EQ(EditText(s.window(Title)), typed);
        s.clickButton("Cancel");
    });
    EXPECT_EQ(Run(), ExitCancelled);
    EXPECT_FALSE(fs::exists(dest.path() + "/typed"));
}

// ---------------------------------------------------------------------------------------------
// The destination check.

// The path typed is longer than the box is wide, as Linux paths often are: it is taken whole.
TEST_F(Wizard, MissingFolderIsCreatedOnlyAfterYes) {
    BuildInto();
    std::string folder = dest.path() + "/new/deeper";
    for (int i = 0; i < 4; i++) folder += "/installation-folder-of-my-application";
    std::string typed = HostAsDos(folder);
    std::string question = "The folder " + typed + " does not exist.  Would you like to create it?";
    ScriptedUser user;
    user.pressEnter();
    user.then([&](Screen& s) {
        s.retype(GetDlgItem(s.window(Title), IdText), typed);
        s.clickButton("Next >");
    });
    user.then([&](Screen& s) {
        EXPECT_EQ(s.title(), "Destination Folder");
        EXPECT_TRUE(s.control(question)) << s.describe();
        EXPECT_EQ(GetWindow(s.active(), GW_OWNER), s.window(Title));
        s.answer("Destination Folder", "&No");
    });
    user.then([&](Screen& s) {
        HWND main = s.window(Title);
        EXPECT_EQ(s.active(), main);
        EXPECT_EQ(sfx.currentPage, 1);
        EXPECT_EQ(EditText(main), typed) << "No leaves the text as it was";
        EXPECT_FALSE(fs::exists(dest.path() + "/new"));
        s.clickButton("Next >");
    });
    user.answer("Destination Folder", "&Yes");
    user.then([&](Screen& s) {
        EXPECT_EQ(sfx.currentPage, 3);
        s.pressEnter();
    });
    EXPECT_EQ(Run(), ExitExtracted);
    EXPECT_TRUE(user.finished());
    ExpectLikeUnzip(folder);
}

// A host path typed into the box, two of its folders missing, is made as -d's would be.
TEST_F(Wizard, ATypedHostPathIsMadeFolderByFolder) {
    BuildInto();
    std::string folder = dest.path() + "/new/deeper";
    ScriptedUser user;
    user.pressEnter();
    user.then([&](Screen& s) {
        s.retype(GetDlgItem(s.window(Title), IdText), folder);
        s.clickButton("Next >");
    });
    user.answer("Destination Folder", "&Yes");
    user.then([&](Screen& s) {
        EXPECT_EQ(sfx.currentPage, 3) << s.describe();
        s.pressEnter();
    });
    EXPECT_EQ(Run(), ExitExtracted);
    EXPECT_TRUE(user.finished());
    ExpectLikeUnzip(folder);
}

struct RefusedCase {
    const char* label;
    bool file;  // the path names a file; else it is empty
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.label; }
class RefusedFolder : public Wizard, public ::testing::WithParamInterface<RefusedCase> {};

// A file is not asked about (it exists) and cannot become a folder; an empty name is asked
// about and cannot be made. Either way the error box, then the same page again.
TEST_P(RefusedFolder, ErrorBoxThenTheSamePage) {
    BuildInto();
    // Should an empty name ever pass for a folder, the root of the current drive is where
    // the files would go: let that be a temporary folder.
    TempDir drive;
    setenv("W16_DRIVE_D", drive.path().c_str(), 1);
    W16ReloadSettings();
    dos_setdrive(4);
    std::string file = work.Write("plain.txt", "a file, not a folder");
    std::string typed = GetParam().file ? HostAsDos(file) : "";
    ScriptedUser user;
    user.pressEnter();
    user.then([&](Screen& s) {
        s.retype(GetDlgItem(s.window(Title), IdText), typed);
        s.clickButton("Next >");
    });
    if (!GetParam().file) {
        user.then([&](Screen& s) {
            EXPECT_TRUE(s.control("The folder  does not exist.  Would you like to create it?"))
                << s.describe();
            s.answer("Destination Folder", "&Yes");
        });
    }
    user.then([&](Screen& s) {
        EXPECT_EQ(s.title(), "Folder Creation Error");
        EXPECT_EQ(GetWindow(s.active(), GW_OWNER), s.window(Title));
        EXPECT_TRUE(s.control("The self-extractor was unable to create the folder " + typed +
                              ".  Please enter another folder name."))
            << s.describe();
        EXPECT_FALSE(s.control("Cancel")) << "one OK button";
        s.answer("Folder Creation Error", "OK");
    });
    user.then([&](Screen& s) {
        EXPECT_EQ(sfx.currentPage, 1);
        EXPECT_EQ(EditText(s.window(Title)), typed);
        s.clickButton("Cancel");
    });
    EXPECT_EQ(Run(), ExitCancelled);
    EXPECT_TRUE(user.finished());
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_TRUE(fs::is_empty(drive.path()));
}
const RefusedCase refusedCases[] = {{"file", true}, {"empty", false}};
INSTANTIATE_TEST_SUITE_P(Destination, RefusedFolder, ::testing::ValuesIn(refusedCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Under 8.3 names (Windows 3.10) the folder of TEMP, or one typed as a host path, is the one
// the files go into, not its 8.3 form, which stands beside it and keeps its own file.
struct ClassicCase {
    const char* label;
    bool typed;  // typed into the box; else the default, TEMP
};
void PrintTo(const ClassicCase& c, std::ostream* os) { *os << c.label; }
class ClassicNames : public Wizard, public ::testing::WithParamInterface<ClassicCase> {};

TEST_P(ClassicNames, TheFolderNamedIsTheOneTaken) {
    Build("--dest ''");
    const std::string folder = dest.path() + "/projects-2024",
                      shortForm = dest.path() + "/projects";
    fs::create_directories(folder);
    std::string unrelated = dest.Write("projects/readme.txt", "unrelated");
    const char* temp = getenv("TEMP");
    const std::string savedTemp = temp ? temp : "";
    setenv("TEMP", GetParam().typed ? work.path().c_str() : folder.c_str(), 1);
    setenv("W16_WINVER", "3.10", 1);
    ScriptedUser user;
    user.pressEnter();
    user.then([&](Screen& s) {
        HWND main = s.window(Title);
        EXPECT_EQ(EditText(main), HostAsDos(GetParam().typed ? work.path() : folder));
        if (GetParam().typed) s.retype(GetDlgItem(main, IdText), folder);
        s.pressEnter();
    });
    user.then([&](Screen& s) {
        EXPECT_EQ(sfx.currentPage, 3) << s.describe();
        s.pressEnter();
    });
    const int code = Run();
    unsetenv("W16_WINVER");
    if (temp)
        setenv("TEMP", savedTemp.c_str(), 1);
    else
        unsetenv("TEMP");
    EXPECT_EQ(code, ExitExtracted);
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(sfx.longNames, 0);
    ExpectLikeUnzip(folder);
    EXPECT_EQ(ReadHostFile(unrelated), "unrelated");
    EXPECT_EQ(std::distance(fs::directory_iterator(shortForm), fs::directory_iterator()), 1);
}
const ClassicCase classicCases[] = {{"temp", false}, {"typed", true}};
INSTANTIATE_TEST_SUITE_P(Destination, ClassicNames, ::testing::ValuesIn(classicCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A drive's root exists: no question, nothing to create, the files go straight in.
TEST_F(Wizard, DriveRootIsTakenAsItIs) {
    TempDir drive;
    setenv("W16_DRIVE_D", drive.path().c_str(), 1);
    W16ReloadSettings();
    Build("--dest 'D:\\'");
    ScriptedUser user;
    user.pressEnter();
    user.pressEnter();
    user.then([&](Screen& s) {
        EXPECT_EQ(sfx.currentPage, 3);
        s.pressEnter();
    });
    EXPECT_EQ(Run(), ExitExtracted);
    EXPECT_TRUE(user.finished());
    ExpectLikeUnzip(drive.path());
}

// ---------------------------------------------------------------------------------------------
// Stopping a run: a confirmed abort, and closing the window while the driver works.

TEST_F(Wizard, ConfirmedAbortStopsTheRunAndClosesTheWindow) {
    BuildInto();
    ScriptedUser user;
    user.pressEnter();
    user.then([](Screen& s) {
        s.pressEnter();
        s.pressEscape();  // on the progress page
    });
    user.answer("Abort Extraction", "Ca&ncel");
    EXPECT_EQ(Run(), ExitCancelled);
    EXPECT_TRUE(user.finished());
    EXPECT_TRUE(fs::is_empty(out)) << "the driver stops at its first poll";
}

// Closed as the progress page comes up: the close counts as a confirmed abort, and the
// program ends once the driver has returned instead of waiting for a quit it swallowed.
TEST_F(Wizard, ClosingWhenTheRunStartsEndsTheProgram) {
    BuildInto();
    ScriptedUser user;
    user.pressEnter();
    user.then([](Screen& s) {
        s.pressEnter();
        s.pressAltF4();
    });
    EXPECT_EQ(Run(), ExitCancelled);
    EXPECT_TRUE(user.finished());
    EXPECT_TRUE(fs::is_empty(out));
}

// Told to quit while the driver pumps (the desktop ending the program, say): the quit is kept
// for the message loop, which ends once the driver has returned instead of waiting on the
// completion page.
TEST_F(Wizard, QuitWhileTheDriverRunsEndsTheProgramOnceItReturns) {
    BuildInto();
    ScriptedUser user;
    user.pressEnter();
    user.then([](Screen& s) {
        s.pressEnter();
        PostQuitMessage(0);  // taken by the driver's first pump, after the Enter
    });
    EXPECT_EQ(Run(), ExitExtracted);
    EXPECT_TRUE(user.finished());
    ExpectLikeUnzip(out);
}

// Closed in the middle of the run (after a question the driver asked): the driver stops at its
// next poll; the files after that point are not written.
TEST_F(Wizard, ClosingMidRunStopsTheDriver) {
    BuildInto("--confirm-overwrite");
    std::vector<ZipEntryBytes> entries = ReadZipEntries(zip);
    ASSERT_EQ(entries.size(), 3u);
    // The first entry is there already, so the driver asks about it.
    std::string existing = out + "/" + entries[0].name;
    fs::create_directories(fs::path(existing).parent_path());
    std::ofstream(existing) << "older";
    ScriptedUser user;
    user.pressEnter();
    user.pressEnter();
    user.then([](Screen& s) {
        EXPECT_EQ(s.title(), "Confirm Overwrite");
        s.answer("Confirm Overwrite", "&No");
        s.pressAltF4();  // reaches the main window at the driver's next pump
    });
    EXPECT_EQ(Run(), ExitCancelled);
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(ReadHostFile(existing), "older");
    for (size_t i = 1; i < entries.size(); i++) {
        std::string path = out + "/" + entries[i].name;
        EXPECT_FALSE(fs::exists(path) && fs::file_size(path) == entries[i].uncompressedSize)
            << entries[i].name;
    }
}

// A name is data: its '&' is drawn as it is, on the progress page's status line and in the
// overwrite question, never taken for a mnemonic ("R&D" underlining D, "&&" shown as one).
TEST_F(Wizard, AnAmpersandInANameIsShownAsItIs) {
    content.Write("R&D/Q&A.txt", "questions");
    content.Write("AT&T && co.txt", "a company");
    BuildInto("--confirm-overwrite");
    for (const char* name : {"R&D/Q&A.txt", "AT&T && co.txt"}) {
        fs::create_directories(fs::path(out + "/" + name).parent_path());
        std::ofstream(out + "/" + name) << "older";
    }
    std::vector<std::string> asked;
    auto check = [&](Screen& s) {
        ASSERT_EQ(s.title(), "Confirm Overwrite");
        HWND label = s.controlById(MessageLabel);
        HWND status = GetDlgItem(s.window(Title), IdStatus);
        asked.push_back(s.text(label));
        EXPECT_NE(s.text(status).find("&"), std::string::npos) << s.text(status);
        EXPECT_TRUE(s.showsLiterally(label)) << s.text(label);
        EXPECT_TRUE(s.showsLiterally(status)) << s.text(status);
        if (asked.size() == 1) s.screenshot("wizard_ampersand_names");
        s.answer("Confirm Overwrite", "&Yes");
    };
    ScriptedUser user;
    user.pressEnter();
    user.pressEnter();
    user.then(check);
    user.then(check);
    user.then([](Screen& s) { s.clickButton("Finish"); });
    EXPECT_EQ(Run(), ExitExtracted);
    EXPECT_TRUE(user.finished());
    ASSERT_EQ(asked.size(), 2u);
    std::sort(asked.begin(), asked.end());
    EXPECT_NE(asked[0].find("\\AT&T && co.txt\""), std::string::npos) << asked[0];
    EXPECT_NE(asked[1].find("\\R&D\\Q&A.txt\""), std::string::npos) << asked[1];
    ExpectLikeUnzip(out);
}

// ---------------------------------------------------------------------------------------------
// The completion page: Finish, Enter and Escape open `openAfter` with the shell's "open"; the
// system menu's close does not.

struct FinishCase {
    const char* label;
    const char* open;  // --open; null: none
    std::function<void(Screen&)> act;
    bool opens;
};
void PrintTo(const FinishCase& c, std::ostream* os) { *os << c.label; }
class Finish : public Wizard, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(Finish, OpensTheChosenFileInTheDestination) {
    const FinishCase& c = GetParam();
    FillContent();
    content.Write("odd;$(touch PWNED) `touch PWNED`.txt", "a name a shell would run");
    BuildInto(c.open ? "--open " + Quote(c.open) : "");
    RecordOpener();
    char before[PathSize];
    ASSERT_TRUE(dos_getdcwd(0, before, sizeof before));
    int drive = dos_getdrive();
    int calls = headless::LastShellExecute().count;
    ScriptedUser user;
    user.pressEnter();
    user.pressEnter();
    user.then([&](Screen& s) {
        EXPECT_EQ(sfx.currentPage, 3);
        c.act(s);
    });
    EXPECT_EQ(Run(), ExitExtracted);
    EXPECT_TRUE(user.finished());
    char after[PathSize];
    ASSERT_TRUE(dos_getdcwd(0, after, sizeof after));
    EXPECT_STREQ(after, before) << "the current directory comes back";
    EXPECT_EQ(dos_getdrive(), drive);
    if (!c.opens) {
        EXPECT_EQ(headless::LastShellExecute().count, calls);
        EXPECT_FALSE(fs::exists(record));
        return;
    }
    const headless::ShellCall& call = headless::LastShellExecute();
    EXPECT_EQ(call.count, calls + 1);
    EXPECT_EQ(call.operation, "open");
    EXPECT_EQ(call.file, c.open);
    EXPECT_EQ(call.parameters, "");
    EXPECT_EQ(call.directory, HostAsDos(out));
    EXPECT_EQ(call.show, SW_SHOWNORMAL);
    std::string host = c.open;
    std::replace(host.begin(), host.end(), '\\', '/');
    EXPECT_EQ(Opened(), out + "/" + host + "\n" + out + "\n");
    EXPECT_FALSE(fs::exists(out + "/PWNED"));
    EXPECT_FALSE(fs::exists(work.path() + "/PWNED"));
    EXPECT_FALSE(fs::exists("PWNED"));
}

const FinishCase finishCases[] = {
    {"finish_button", "readme.txt", [](Screen& s) { s.clickButton("Finish"); }, true},
    {"enter", "readme.txt", [](Screen& s) { s.pressEnter(); }, true},
    {"escape", "docs\\manual.txt", [](Screen& s) { s.pressEscape(); }, true},
    {"alt_f4", "readme.txt", [](Screen& s) { s.pressAltF4(); }, false},
    {"nothing_to_open", nullptr, [](Screen& s) { s.pressEnter(); }, false},
    {"name_with_shell_text", "odd;$(touch PWNED) `touch PWNED`.txt",
     [](Screen& s) { s.pressEnter(); }, true},
};
INSTANTIATE_TEST_SUITE_P(Completion, Finish, ::testing::ValuesIn(finishCases),
                         [](const auto& info) { return std::string(info.param.label); });

// An xdg-open that the archive placed in the destination never runs, whatever PATH holds: the
// opener comes from PATH's absolute folders, found before the move into the destination.
TEST_F(Wizard, OpenerIsNotTakenFromTheDestination) {
    FillContent();
    content.Write("xdg-open", "#!/bin/sh\ntouch " + Quote(work.path() + "/PLANTED") + "\n");
    BuildInto("--open readme.txt");
    RecordOpener();
    // The current directory and an empty entry, both relative, ahead of the real opener.
    setenv("PATH", (".::" + std::string(getenv("PATH"))).c_str(), 1);
    ScriptedUser user;
    user.pressEnter();
    user.pressEnter();
    user.then([&](Screen& s) {
        EXPECT_EQ(sfx.currentPage, 3);
        // Its run bits, as an archive that carries them would restore.
        fs::permissions(out + "/xdg-open", fs::perms::owner_all);
        s.pressEnter();
    });
    EXPECT_EQ(Run(), ExitExtracted);
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(Opened(), out + "/readme.txt\n" + out + "\n");
    EXPECT_FALSE(fs::exists(work.path() + "/PLANTED"));
}

// ---------------------------------------------------------------------------------------------
// The frame: no sizing hit-test codes, so it cannot be dragged to a new size.

TEST_F(Wizard, FrameHasNoSizingEdges) {
    BuildInto();
    RECT before{};
    ScriptedUser user;
    user.then([&](Screen& s) {
        HWND main = s.window(Title);
        RECT w = s.rect(main);
        before = w;
        int midX = (w.left + w.right) / 2, midY = (w.top + w.bottom) / 2;
        int right = w.right - 1, bottom = w.bottom - 1;
        const int edges[][2] = {{w.left, midY},  {right, midY},  {midX, w.top},    {midX, bottom},
                                {w.left, w.top}, {right, w.top}, {w.left, bottom}, {right, bottom}};
        for (const auto& p : edges) {
            LPARAM at = MAKELPARAM(p[0], p[1]);
            LRESULT plain = DefWindowProc(main, WM_NCHITTEST, 0, at);
            EXPECT_TRUE(plain >= HTLEFT && plain <= HTBOTTOMRIGHT) << "a sizing edge: " << plain;
            EXPECT_EQ(SendMessage(main, WM_NCHITTEST, 0, at), HTNOWHERE) << p[0] << "," << p[1];
        }
        POINT client{240, 150};
        ClientToScreen(main, &client);
        EXPECT_EQ(SendMessage(main, WM_NCHITTEST, 0, MAKELPARAM(client.x, client.y)), HTCLIENT);
        int captionY = w.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
        EXPECT_EQ(SendMessage(main, WM_NCHITTEST, 0, MAKELPARAM(midX, captionY)), HTCAPTION);
        s.drag(w.right - 1, w.bottom - 1, w.right + 60, w.bottom + 40);
    });
    user.then([&](Screen& s) {
        RECT w = s.rect(s.window(Title));
        EXPECT_EQ(w.right - w.left, before.right - before.left);
        EXPECT_EQ(w.bottom - w.top, before.bottom - before.top);
        s.pressEscape();
    });
    EXPECT_EQ(Run(), ExitCancelled);
}

// ---------------------------------------------------------------------------------------------
// Quiet mode.

// No window at all: the files go into the DOS current directory, whatever TEMP holds.
TEST_F(Wizard, QuietExtractsIntoTheCurrentDirectory) {
    Build("--quiet --dest ''");
    TempDir here, temp;
    setenv("W16_ENV_TEMP", HostAsDos(temp.path()).c_str(), 1);
    ASSERT_EQ(dos_chdir(HostAsDos(here.path()).c_str()), 0);
    ScriptedUser user;  // nothing to do: any wait for input fails the test
    EXPECT_EQ(Run(), ExitExtracted);
    ExpectLikeUnzip(here.path());
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

// A folder that cannot be made: the error box without owner, then the destination page
// without "< Back". Next with a good folder extracts once, without a progress page.
TEST_F(Wizard, QuietFallsBackToTheDestinationPage) {
    std::string file = work.Write("plain.txt", "a file, not a folder");
    std::string bad = HostAsDos(file) + "\\SUB";
    Build("--quiet --confirm-overwrite --dest " + Quote(bad));
    { std::ofstream(out + "/readme.txt") << "older"; }
    ScriptedUser user;
    user.then([&](Screen& s) {
        EXPECT_EQ(s.title(), "Folder Creation Error");
        EXPECT_EQ(GetWindow(s.active(), GW_OWNER), 0);
        EXPECT_FALSE(s.window(Title)) << "no main window yet";
        EXPECT_TRUE(s.control("The self-extractor was unable to create the folder " + bad +
                              ".  Please enter another folder name."))
            << s.describe();
        s.answer("Folder Creation Error", "OK");
    });
    user.then([&](Screen& s) {
        HWND main = s.window(Title);
        ASSERT_TRUE(main);
        EXPECT_EQ(sfx.currentPage, 1);
        HWND back = GetDlgItem(main, IdBack);
        ASSERT_TRUE(back);
        EXPECT_FALSE(IsWindowVisible(back));
        EXPECT_EQ(GetWindowLong(back, GWL_STYLE), LONG(WS_CHILD));
        EXPECT_FALSE(s.control("< Back"));
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(main, IdNext)));
        EXPECT_EQ(EditText(main), bad);
        s.screenshot("wizard_quiet_fallback", main);
        s.retype(GetDlgItem(main, IdText), HostAsDos(out));
        s.clickButton("Next >");
    });
    user.then([&](Screen& s) {
        // The extraction runs with the window on its destination page, its controls gone.
        EXPECT_EQ(s.title(), "Confirm Overwrite");
        HWND main = s.window(Title);
        EXPECT_EQ(sfx.currentPage, 1);
        EXPECT_EQ(ChildCount(main), 0) << "no progress page";
        s.answer("Confirm Overwrite", "&Yes");
    });
    EXPECT_EQ(Run(), ExitExtracted);
    EXPECT_TRUE(user.finished()) << "one extraction, one question";
    EXPECT_TRUE(fs::is_regular_file(file));
    ExpectLikeUnzip(out);
}

// Keys reach the window while the fallback's extraction runs (the window keeps its destination
// page, its controls gone): Enter and Escape do nothing, and the run ends with the driver.
TEST_F(Wizard, QuietFallbackIgnoresKeysWhileItExtracts) {
    std::string file = work.Write("plain.txt", "a file, not a folder");
    Build("--quiet --dest " + Quote(HostAsDos(file) + "\\SUB"));
    std::string folder = out + "/new";
    ScriptedUser user;
    user.answer("Folder Creation Error", "OK");
    user.then([&](Screen& s) {
        s.retype(GetDlgItem(s.window(Title), IdText), HostAsDos(folder));
        s.clickButton("Next >");
    });
    user.then([&](Screen& s) {
        s.answer("Destination Folder", "&Yes");
        // Taken by the extraction's message pump once the question is gone.
        s.pressEnter();
        s.pressEscape();
    });
    EXPECT_EQ(Run(), ExitExtracted);
    EXPECT_TRUE(user.finished());
    EXPECT_TRUE(user.lastScreen().empty()) << user.lastScreen();
    EXPECT_FALSE(sfx.cancelRequested);
    ExpectLikeUnzip(folder);
}

TEST_F(Wizard, QuietFallbackCancelledExtractsNothing) {
    std::string file = work.Write("plain.txt", "a file, not a folder");
    Build("--quiet --dest " + Quote(HostAsDos(file) + "\\SUB"));
    ScriptedUser user;
    user.answer("Folder Creation Error", "OK");
    user.pressEscape();
    EXPECT_EQ(Run(), ExitCancelled);
    EXPECT_TRUE(user.finished());
    EXPECT_TRUE(fs::is_regular_file(file));
}

// ---------------------------------------------------------------------------------------------
// Start-up that cannot go on.

TEST_F(Wizard, ClassAlreadyTakenEndsWithZeroAndShowsNothing) {
    BuildInto();
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = Title;
    ASSERT_TRUE(RegisterClass(&wc));
    ScriptedUser user;  // a box or a window waiting for the user would fail here
    EXPECT_EQ(Run(), ExitNothingToRun);
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(Wizard, FileWithoutArchiveSaysSo) {
    exe = BuildPath("sfxstub");
    ScriptedUser user;
    user.then([](Screen& s) {
        EXPECT_EQ(s.title(), Title);
        EXPECT_TRUE(s.control("This program holds no archive to extract.  The file may be "
                              "incomplete or damaged."))
            << s.describe();
        s.answer(Title, "OK");
    });
    EXPECT_EQ(Run(), ExitNothingToRun);
    EXPECT_TRUE(user.finished());
}

}  // namespace
