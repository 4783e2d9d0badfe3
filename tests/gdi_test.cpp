// Drawing: contexts, objects, lines, text in the embedded fonts, and a screenshot of a window.
#include <vector>

#include "support/screenshots.h"
#include "support/scripted_user.h"

namespace {

uint32_t Pixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class GdiTest : public HeadlessTest {
  protected:
    HWND window = 0;
    void SetUp() override {
        HeadlessTest::SetUp();
        WNDCLASS wc{};
        wc.lpfnWndProc = PlainProc;
        wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
        wc.lpszClassName = "GdiTest";
        ASSERT_TRUE(RegisterClass(&wc));
        window =
            CreateWindow("GdiTest", "G", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, 0, 0, 1, nullptr);
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    }
};

TEST_F(GdiTest, SystemMeasures) {
    EXPECT_EQ(GetDialogBaseUnits(), 0x00100008);
    HDC dc = CreateCompatibleDC(0);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    DeleteDC(dc);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(192, 192, 192));
    EXPECT_EQ(GetSysColor(COLOR_BTNTEXT), RGB(0, 0, 0));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 480);
    headless::Reset(800, 600, 120);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    dc = CreateCompatibleDC(0);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 120);
    EXPECT_EQ(HIWORD(GetTextExtent(dc, "Xj", 2)), 20) << "a larger system font";
    EXPECT_EQ(GetDialogBaseUnits(), 0x0014000A) << "10 x 20, the large system font";
    DeleteDC(dc);
}

TEST_F(GdiTest, SelectObjectReturnsWhatItReplaces) {
    HDC dc = GetDC(window);
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(1, 2, 3));
    HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
    HFONT font = CreateFont(-21, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldFont = SelectObject(dc, font);
    EXPECT_EQ(oldPen, GetStockObject(BLACK_PEN));
    EXPECT_EQ(oldBrush, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(oldFont, GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(SelectObject(dc, oldPen), pen);
    EXPECT_EQ(SelectObject(dc, oldBrush), brush);
    EXPECT_EQ(SelectObject(dc, GetStockObject(SYSTEM_FONT)), font);
    EXPECT_EQ(SelectObject(dc, 0x1234), 0) << "no such object";
    ReleaseDC(window, dc);
    int before = headless::LiveGdiObjects();
    DeleteObject(pen);
    DeleteObject(brush);
    DeleteObject(font);
    EXPECT_EQ(headless::LiveGdiObjects(), before - 3);
    EXPECT_EQ(headless::LiveDeviceContexts(), 0);
}

TEST_F(GdiTest, TextExtentOfXjInTheSystemFontAndIn16PointBoldArial) {
    HDC dc = CreateCompatibleDC(0);
    DWORD system = GetTextExtent(dc, "Xj", 2);
    EXPECT_EQ(HIWORD(system), 16);
    EXPECT_GE(LOWORD(system), 12);
    EXPECT_LE(LOWORD(system), 16);
    int16_t height = int16_t(GetDeviceCaps(dc, LOGPIXELSY) * 16 / -72);
    EXPECT_EQ(height, -21);
    HFONT heading = CreateFont(height, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, heading);
    DWORD arial = GetTextExtent(dc, "Xj", 2);
    EXPECT_EQ(HIWORD(arial), 24);       // Arial's cell at a 21-pixel em
    EXPECT_NEAR(LOWORD(arial), 20, 1);  // X and j of Arial Bold at 21 pixels
    EXPECT_EQ(LOWORD(GetTextExtent(dc, "", 0)), 0);
    // MS Sans Serif 8 point: the dialog font, base units 6 x 13.
    HFONT dialog = CreateFont(-11, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
    SelectObject(dc, dialog);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    EXPECT_EQ(tm.tmHeight, 13);
    EXPECT_EQ(tm.tmAveCharWidth, 6);
    SelectObject(dc, old);
    DeleteObject(heading);
    DeleteObject(dialog);
    DeleteDC(dc);
}

// Handles run out after some 49,000 live objects: a creation then fails instead of searching
// for ever, and deleting gives them back.
TEST_F(GdiTest, CreationFailsOnceEveryHandleIsTaken) {
    std::vector<HPEN> pens;
    for (int i = 0; i < 0x10000; i++) {
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
        if (!pen) break;
        pens.push_back(pen);
    }
    EXPECT_LT(pens.size(), 0x10000u);
    EXPECT_GT(pens.size(), 0xB000u);
    for (HPEN pen : pens) DeleteObject(pen);
    HPEN again = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    EXPECT_NE(again, 0);
    DeleteObject(again);
}

TEST_F(GdiTest, LineToLeavesTheEndPointUndrawn) {
    HDC dc = GetDC(window);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveTo(dc, 10, 20);
    LineTo(dc, 30, 20);
    MoveTo(dc, 50, 10);
    LineTo(dc, 50, 15);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    DeleteObject(pen);
    uint32_t red = 0xFF0000;
    EXPECT_EQ(headless::ScreenPixel(10, 20), red);
    EXPECT_EQ(headless::ScreenPixel(29, 20), red);
    EXPECT_NE(headless::ScreenPixel(30, 20), red);
    EXPECT_NE(headless::ScreenPixel(9, 20), red);
    EXPECT_EQ(headless::ScreenPixel(50, 14), red);
    EXPECT_NE(headless::ScreenPixel(50, 15), red);
}

TEST_F(GdiTest, GetDcOfAChildPaintsAtOnceInsideTheChildOnly) {
    HWND child = CreateWindow("GdiTest", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 20, 40, 30,
                              window, HMENU(5), 1, nullptr);
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    HDC dc = GetDC(child);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT everything{-100, -100, 500, 500};
    FillRect(dc, &everything, blue);  // clipped to the child's client area
    ReleaseDC(child, dc);
    DeleteObject(blue);
    EXPECT_EQ(headless::ScreenPixel(21, 21), 0x0000FFu);
    EXPECT_EQ(headless::ScreenPixel(58, 48), 0x0000FFu);
    EXPECT_EQ(headless::ScreenPixel(20, 20), 0x000000u) << "the border stays";
    EXPECT_EQ(headless::ScreenPixel(19, 19), Pixel(GetSysColor(COLOR_BTNFACE)));
    EXPECT_EQ(headless::ScreenPixel(60, 51), Pixel(GetSysColor(COLOR_BTNFACE)));
    // The parent's painting leaves the child's area alone.
    HDC parent = GetDC(window);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(parent, &everything, white);
    ReleaseDC(window, parent);
    DeleteObject(white);
    EXPECT_EQ(headless::ScreenPixel(30, 30), 0x0000FFu);
    EXPECT_EQ(headless::ScreenPixel(5, 5), 0xFFFFFFu);
}

TEST_F(GdiTest, TextOutWithOpaqueBackgroundAndAScreenshot) {
    DestroyWindow(window);
    HWND w = CreateWindow("GdiTest", "Vellorin Self-Extracting Archive", 0x80CC0000 | WS_VISIBLE,
                          60, 60, 488, 327, 0, 0, 1, nullptr);
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    HDC dc = GetDC(w);
    HPEN separator = CreatePen(PS_SOLID, 2, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ oldPen = SelectObject(dc, separator);
    MoveTo(dc, 6, 254);
    LineTo(dc, 474, 254);
    MoveTo(dc, 6, 200);
    LineTo(dc, 474, 200);
    SelectObject(dc, oldPen);
    DeleteObject(separator);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    HFONT heading = CreateFont(-21, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ oldFont = SelectObject(dc, heading);
    const char* title = "Extraction Complete";
    DWORD e = GetTextExtent(dc, title, 19);
    TextOut(dc, int16_t((480 - LOWORD(e)) / 2), 10, title, 19);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    const char* line = "This archive contains 3 file(s) totaling 1,000,500 bytes";
    TextOut(dc, 16, 120, line, -1);
    SetBkColor(dc, RGB(255, 255, 0));
    TextOut(dc, 16, 150, "Opaque: yellow background, Xj", -1);
    HFONT dialog = CreateFont(-11, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
    SelectObject(dc, dialog);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    TextOut(dc, 16, 180, "MS Sans Serif 8: The archive has not yet been fully extracted.", -1);
    SelectObject(dc, oldFont);
    DeleteObject(heading);
    DeleteObject(dialog);
    // The opaque background fills the text cell.
    EXPECT_EQ(headless::ScreenPixel(60 + 4 + 16, 60 + 23 + 150), 0xFFFF00u);
    ReleaseDC(w, dc);
    EXPECT_TRUE(headless::SaveScreenPng(ArtifactPath("window_screen")));
    EXPECT_TRUE(headless::SaveWindowPng(w, ArtifactPath("window_alone")));
    // The text is really there: dark pixels inside the line's cell.
    int dark = 0;
    for (int x = 80; x < 400; x++)
        for (int y = 60 + 23 + 120; y < 60 + 23 + 136; y++)
            dark += headless::ScreenPixel(x, y) == 0;
    EXPECT_GT(dark, 300);
    EXPECT_EQ(headless::LiveGdiObjects(), 0);
}

// Text is UTF-8, drawn by code point: Latin, Greek and Cyrillic from the embedded face; a
// character the face lacks (Chinese, an emoji) and a byte that starts no character are each
// one box, which takes room of its own and leaves the rest of the string as it was.
TEST_F(GdiTest, Utf8TextByCodePointWithBoxesForTheRest) {
    HDC dc = GetDC(window);
    auto width = [dc](const std::string& s) {
        return int(LOWORD(GetTextExtent(dc, s.data(), int16_t(s.size()))));
    };
    EXPECT_EQ(width("\xE9"), width("\xEF\xBF\xBD")) << "a stray byte is U+FFFD";
    EXPECT_GT(width("\xD0\x96"), width("i")) << "Cyrillic Zhe is a glyph of its own";
    EXPECT_GT(width("\xCE\xA9"), 0);
    const std::string box = "\xE6\x97\xA5";
    EXPECT_GT(width(box), 0);
    EXPECT_EQ(width("a" + box + "b"), width("a") + width(box) + width("b"));
    EXPECT_EQ(width("\xF0\x9F\x98\x80"), width(box)) << "one box for the whole emoji";
    // The box is drawn: dark pixels in its cell, and "b" behind it where it would stand.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    std::string text = box + "b";
    TextOut(dc, 0, 0, text.data(), int16_t(text.size()));
    int dark = 0;
    for (int x = 0; x < width(box); x++)
        for (int y = 0; y < 16; y++) dark += headless::ScreenPixel(x, y) == 0;
    EXPECT_GT(dark, 10);
    ReleaseDC(window, dc);
}

}  // namespace
