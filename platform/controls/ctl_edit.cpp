// EDIT: single-line boxes (scrolling sideways with ES_AUTOHSCROLL, refusing text past the
// right edge without it; ES_PASSWORD shows '*' for each character) and the multi-line
// read-only box with word wrap and a vertical scroll bar. The text never leaves the control
// except through WM_GETTEXT, and its buffer is scrubbed whenever it is replaced or freed.
#include <algorithm>
#include <cstring>

#include "platform/controls/ctl_internal.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/text_layout.h"
#include "platform/kernel/codepage.h"

FontInstance* FontOfDC(HDC dc);

namespace {

constexpr int kMargin = 2;
constexpr int kDefaultLimit = 30000;

struct EditExtra : ControlExtra {
    std::string text;
    // Both are byte offsets into text and should stand on character boundaries. Either may be the
    // larger; equal means nothing is selected.
    int caret = 0, anchor = 0;  // selection from anchor to caret
    int scrollX = 0;            // single line: pixels scrolled off at the left
    int topLine = 0;            // multi-line: first line shown
    // Counted in bytes, like the sizes Insert compares it with.
    int limit = kDefaultLimit;
    bool focused = false, tracking = false;
    std::string typing;  // the bytes of a character typed so far (WM_CHAR comes byte by byte)
    ~EditExtra() override { Scrub(text); }
};

DWORD Style(HWND hwnd) { return FindWindow(hwnd)->style; }
bool Multi(HWND hwnd) { return (Style(hwnd) & ES_MULTILINE) != 0; }
bool ReadOnly(HWND hwnd) { return (Style(hwnd) & ES_READONLY) != 0; }

// Falls back to the system font when the handle is null or no longer names a font, so measuring
// works before any WM_SETFONT.
FontInstance& FontOf(EditExtra* e) {
    GdiObject* o = FindObject(e->font);
    if (o && o->type == GdiObject::Font && o->font) return *o->font;
    return *SystemFontInstance();
}

// One '*' for each character, byte for byte in step with the text: the other bytes of a
// multi-byte character become 0x01, which takes no room.
std::string Masked(const std::string& text) {
    // Filling with 0x01 first means only each character's first byte needs writing. A two-byte
    // character followed by "a" becomes '*', 0x01, '*', so caret and selection offsets into the
    // text fit the masked string too.
    std::string masked(text.size(), '\x01');
    for (int i = 0, size = static_cast<int>(text.size()); i < size;) {
        masked[static_cast<size_t>(i)] = '*';
        NextChar(text.data(), size, &i);
    }
    return masked;
}

// What is drawn: the text, or one '*' per character of a password.
std::string Shown(HWND hwnd, EditExtra* e) {
    if (Style(hwnd) & ES_PASSWORD) return Masked(e->text);
    return e->text;
}

// Replaces the text keeping the old buffer from lingering in freed memory.
void SetText(EditExtra* e, const std::string& replacement) {
    std::string fresh;
    // Reserving at least 64 bytes puts the text in a heap buffer instead of inside the string
    // object, so the swap below exchanges buffers and leaves no copy of the characters on the
    // stack.
    fresh.reserve(std::max<size_t>(replacement.size() + 1, 64));
    fresh.assign(replacement);
    // The copy is complete before the old text is wiped, and what fresh frees at the end of the
    // function holds only zeros.
    Scrub(e->text);
    e->text.swap(fresh);
}

// Must run before an insertion. If the string grew by itself, it would free its old buffer with
// the text still in it. At a capacity of 64, a need of 63 returns at once, while 64 moves the text
// to a buffer of at least 128.
void Grow(EditExtra* e, size_t needed) {
    if (needed < e->text.capacity()) return;
    std::string bigger;
    bigger.reserve(std::max(needed + 1, e->text.capacity() * 2));
    bigger.assign(e->text);
    Scrub(e->text);
    e->text.swap(bigger);
}

int ClientWidth(HWND hwnd) {
    RECT c;
    GetClientRect(hwnd, &c);
    return c.right;
}

int ClientHeight(HWND hwnd) {
    RECT c;
    GetClientRect(hwnd, &c);
    return c.bottom;
}

// The lines of a multi-line box, as drawn, scrolled and clicked: a word longer than a line (a
// web address, a path) is broken where it stops fitting, so none of it lies past the edge.
std::vector<TextLine> Lines(HWND hwnd, EditExtra* e) {
    // Laid out anew on each call, so the result follows the current text, font and width, and
    // nothing has to be invalidated when one of them changes.
    return LayoutText(FontOf(e), Shown(hwnd, e), ClientWidth(hwnd) - 2 * kMargin, true, true);
}

int VisibleLines(HWND hwnd, EditExtra* e) {
    int h = MetricsOf(FontOf(e)).height;
    // At least one, so that paging moves even in a box lower than a line. A client height of 100
    // with lines of 16 gives 98 / 16 = 6.
    return std::max(1, (ClientHeight(hwnd) - 2) / h);
}

void UpdateScrollBar(HWND hwnd, EditExtra* e) {
    if (!(Style(hwnd) & WS_VSCROLL)) return;
    int count = static_cast<int>(Lines(hwnd, e).size());
    int maximum = std::max(0, count - VisibleLines(hwnd, e));
    // Scroll stores its target unchecked and this line brings it into range. With 20 lines and 6
    // visible the maximum is 14, so a topLine of 16384 becomes 14 and -1 becomes 0.
    e->topLine = std::clamp(e->topLine, 0, maximum);
    SetScrollRange(hwnd, SB_VERT, 0, int16_t(maximum), FALSE);
    SetScrollPos(hwnd, SB_VERT, int16_t(e->topLine), TRUE);
}

void Redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

// Keeps the caret in view of a single-line box.
void ScrollToCaret(HWND hwnd, EditExtra* e) {
    if (Multi(hwnd) || !(Style(hwnd) & ES_AUTOHSCROLL)) {
        // Without ES_AUTOHSCROLL the view stays at the left edge, in keeping with Insert, which
        // refuses text that would pass the right one.
        if (!Multi(hwnd)) e->scrollX = 0;
        return;
    }
    FontInstance& font = FontOf(e);
    std::string shown = Shown(hwnd, e);
    int caretX = TextWidth(font, shown.data(), e->caret);
    // The extra pixel is room for the caret itself when it stands behind the last character.
    int room = ClientWidth(hwnd) - 2 * kMargin - 1;
    // Jumps a quarter of the room beyond what is needed, so typing does not scroll at every
    // character. With room 100, offset 0 and the caret at 130, the offset becomes 130 - 100 + 25 =
    // 55 and the caret shows at 75. Going left, a caret at 50 then gives 50 - 25 = 25.
    if (caretX - e->scrollX > room) e->scrollX = caretX - room + room / 4;
    if (caretX < e->scrollX) e->scrollX = std::max(0, caretX - room / 4);
    // Matters in a box narrower than its margins, where a negative room can push the offset past
    // the caret.
    if (e->scrollX > caretX) e->scrollX = caretX;
}

// Called after edits by the user or through EM_REPLACESEL; WM_SETTEXT does not come here and so
// sends no EN_CHANGE. The notice goes last because the parent runs inside it and may destroy the
// control, so callers return without using e again.
void Changed(HWND hwnd, EditExtra* e) {
    ScrollToCaret(hwnd, e);
    UpdateScrollBar(hwnd, e);
    Redraw(hwnd);
    NotifyParent(hwnd, EN_CHANGE);
}

bool HasSelection(EditExtra* e) { return e->caret != e->anchor; }

// Leaves the caret at the lower end of the selection. With nothing selected it erases zero bytes.
// Repainting and notifying are left to the caller.
void DeleteSelection(EditExtra* e) {
    int a = std::min(e->caret, e->anchor), b = std::max(e->caret, e->anchor);
    e->text.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
    e->caret = e->anchor = a;
}

// Inserts typed or pasted text; false when it does not fit (the limit, or the right edge of
// a box that does not scroll).
bool Insert(HWND hwnd, EditExtra* e, const std::string& s) {
    int selected = std::abs(e->caret - e->anchor);
    // The selection is about to be replaced, so its bytes do not count. With a limit of 10, a text
    // of 10 and 3 selected, 3 new bytes fit and 4 are refused. Both checks come before any change,
    // so a refusal leaves text and selection as they were.
    if (static_cast<int>(e->text.size()) - selected + static_cast<int>(s.size()) > e->limit)
        return false;
    if (!Multi(hwnd) && !(Style(hwnd) & ES_AUTOHSCROLL)) {
        // Measures the line as it would look after the edit, in asterisks for a password, since
        // those are what must fit.
        std::string after = Shown(hwnd, e);
        int a = std::min(e->caret, e->anchor);
        after.erase(static_cast<size_t>(a), static_cast<size_t>(selected));
        after.insert(static_cast<size_t>(a), (Style(hwnd) & ES_PASSWORD) ? Masked(s) : s);
        if (TextWidth(FontOf(e), after.data(), int(after.size())) >
            ClientWidth(hwnd) - 2 * kMargin - 1)
            return false;
    }
    // Sized as if the selection stayed, which is never too little, so the insert below does not
    // reallocate.
    Grow(e, e->text.size() + s.size());
    if (HasSelection(e)) DeleteSelection(e);
    e->text.insert(static_cast<size_t>(e->caret), s);
    e->caret += static_cast<int>(s.size());
    e->anchor = e->caret;
    return true;
}

// Turns a client position into a byte offset at a character boundary. Positions beyond either end
// of a line give that end, which lets a drag run outside the box.
int IndexAt(HWND hwnd, EditExtra* e, int x, int y) {
    FontInstance& font = FontOf(e);
    std::string shown = Shown(hwnd, e);
    int start = 0, length = static_cast<int>(shown.size());
    int originX = kMargin - e->scrollX;
    if (Multi(hwnd)) {
        std::vector<TextLine> lines = Lines(hwnd, e);
        int line = e->topLine + std::max(0, y - 1) / MetricsOf(font).height;
        line = std::clamp(line, 0, static_cast<int>(lines.size()) - 1);
        start = lines[line].start;
        length = lines[line].length;
        originX = kMargin;
    }
    int pen = originX;
    for (int i = start; i < start + length;) {
        int at = i;
        int advance = CharAdvance(font, NextChar(shown.data(), start + length, &i));
        // The nearer side of the character wins. With the pen at 2 and an advance of 8, x = 5
        // lands before the character and x = 6 after it.
        if (x < pen + advance / 2) return at;
        pen += advance;
    }
    return start + length;
}

void Paint(HWND hwnd, EditExtra* e) {
    Window* w = FindWindow(hwnd);
    PAINTSTRUCT ps;
    HDC dc = BeginControlPaint(hwnd, &ps, e->font);
    int width = ClientWidth(hwnd), height = ClientHeight(hwnd);
    FillPixelRect(dc, 0, 0, width, height, SysPixel(COLOR_WINDOW));
    FontInstance& font = *FontOfDC(dc);
    int lineHeight = MetricsOf(font).height;
    std::string shown = Shown(hwnd, e);
    bool enabled = !(w->style & WS_DISABLED);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    int selA = std::min(e->caret, e->anchor), selB = std::max(e->caret, e->anchor);
    DeviceContext* d = FindDC(dc);
    // The clip is in device coordinates, so the context's origin is added. It cuts off characters
    // that are partly scrolled out and spares one column at each side.
    RestrictClip(d, RECT{int16_t(d->originX + 1), int16_t(d->originY),
                         int16_t(d->originX + width - 1), int16_t(d->originY + height)});
    // Draws one character at a time, so the highlight can begin and end at any character. The
    // offsets compared with the selection are those of the real text, which the masked string
    // shares.
    auto drawRun = [&](int x, int y, int start, int length) {
        int pen = x;
        for (int i = start, next = start; i < start + length; i = next) {
            int advance = CharAdvance(font, NextChar(shown.data(), start + length, &next));
            // The selection is kept without the focus but not shown.
            bool selected = e->focused && i >= selA && i < selB;
            if (selected) {
                FillPixelRect(dc, pen, y, pen + advance, y + lineHeight, SysPixel(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            }
            TextOut(dc, int16_t(pen), int16_t(y), shown.data() + i, int16_t(next - i));
            if (selected)
                SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
            pen += advance;
        }
    };
    auto drawCaret = [&](int x, int y) {
        if (e->focused && !ReadOnly(hwnd))
            FillPixelRect(dc, x, y, x + 1, y + lineHeight, SysPixel(COLOR_WINDOWTEXT));
    };
    if (Multi(hwnd)) {
        std::vector<TextLine> lines = Lines(hwnd, e);
        int y = 1;
        for (int i = e->topLine; i < static_cast<int>(lines.size()) && y < height;
             i++, y += lineHeight) {
            drawRun(kMargin, y, lines[i].start, lines[i].length);
            // A caret where a word was broken stands at the start of the next line.
            bool next = i + 1 < static_cast<int>(lines.size()) && e->caret >= lines[i + 1].start;
            if (!next && e->caret >= lines[i].start && e->caret <= lines[i].start + lines[i].length)
                drawCaret(kMargin + TextWidth(font, shown.data() + lines[i].start,
                                              e->caret - lines[i].start),
                          y);
        }
    } else {
        // Centred vertically; a font taller than the box starts at the top edge.
        int y = std::max(0, (height - lineHeight) / 2);
        drawRun(kMargin - e->scrollX, y, 0, static_cast<int>(shown.size()));
        drawCaret(kMargin - e->scrollX + TextWidth(font, shown.data(), e->caret), y);
    }
    EndPaint(hwnd, &ps);
}

// The caret's neighbours one whole character away.
int CharBefore(EditExtra* e, int at) {
    return at > 0 ? static_cast<int>(Utf8Previous(e->text.data(), size_t(at))) : 0;
}
// At the end of the text the offset comes back unchanged, which callers can take as nothing
// following.
int CharAfter(EditExtra* e, int at) {
    if (at >= static_cast<int>(e->text.size())) return at;
    NextChar(e->text.data(), static_cast<int>(e->text.size()), &at);
    return at;
}

// Gathers the bytes WM_CHAR brings one by one; true with a whole, well-formed character.
bool TakeTypedByte(EditExtra* e, uint8_t b) {
    // A complete character by itself; it also replaces any unfinished sequence.
    if (b < 0x80) {
        e->typing.assign(1, static_cast<char>(b));
        return true;
    }
    if ((b & 0xC0) != 0x80) e->typing.clear();  // a lead byte starts a character afresh
    e->typing += static_cast<char>(b);
    uint8_t lead = static_cast<uint8_t>(e->typing[0]);
    // The lead byte tells the length. For 0xC3 0xA9 the first call wants 2 bytes, has 1 and
    // returns false; the second has both and returns true. A continuation byte with no lead before
    // it gives 0 and is dropped.
    size_t wanted = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (wanted == 0 || e->typing.size() > wanted) {
        e->typing.clear();
        return false;
    }
    if (e->typing.size() < wanted) return false;
    // On success the character stays in typing, and the caller must take it out before the next
    // byte comes.
    if (Utf8SequenceLength(e->typing.data(), wanted) == int(wanted)) return true;
    e->typing.clear();
    return false;
}

// With extend the anchor stays put and the selection stretches to the new place; without it the
// selection collapses. The range is clamped here, but the offset must already be on a character
// boundary.
void MoveCaret(HWND hwnd, EditExtra* e, int to, bool extend) {
    e->caret = std::clamp(to, 0, static_cast<int>(e->text.size()));
    if (!extend) e->anchor = e->caret;
    ScrollToCaret(hwnd, e);
    Redraw(hwnd);
}

void Scroll(HWND hwnd, EditExtra* e, int toLine) {
    e->topLine = toLine;
    UpdateScrollBar(hwnd, e);
    Redraw(hwnd);
}

}  // namespace

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        Window* w = FindWindow(hwnd);
        auto extra = std::make_unique<EditExtra>();
        // Moves the initial text out of the window record and wipes it there, so that the
        // control's buffer is the one that holds it.
        SetText(extra.get(), w->text);
        Scrub(w->text);
        w->extra = std::move(extra);
        return TRUE;
    }
    EditExtra* e = ExtraOf<EditExtra>(hwnd);
    if (!e) return DefWindowProc(hwnd, message, wParam, lParam);
    // GetKeyState sets the top bit for a key that is down, which makes the value negative.
    bool shift = GetKeyState(VK_SHIFT) < 0;
    switch (message) {
    case WM_CREATE:
    // The wrapping depends on the width, so a new size can change the line count and with it the
    // scroll range.
    case WM_SIZE: UpdateScrollBar(hwnd, e); return 0;
    case WM_GETDLGCODE:
        // Asks the dialog code for arrows and characters, which would otherwise move the focus or
        // pick buttons. Only a multi-line box claims the remaining keys as well.
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
               (Multi(hwnd) ? DLGC_WANTALLKEYS : 0);
    case WM_SETFONT:
        e->font = static_cast<HFONT>(wParam);
        UpdateScrollBar(hwnd, e);
        if (lParam) Redraw(hwnd);
        return 0;
    case WM_GETFONT: return e->font;
    case WM_SETTEXT: {
        const char* s = reinterpret_cast<const char*>(lParam);
        // A null pointer empties the box. The offsets are reset below because they referred to the
        // old text.
        SetText(e, s ? s : "");
        e->caret = e->anchor = 0;
        e->scrollX = 0;
        e->topLine = 0;
        UpdateScrollBar(hwnd, e);
        Redraw(hwnd);
        return TRUE;
    }
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer || wParam == 0) return 0;
        // wParam counts the terminating zero: "hello" with a size of 4 copies "hel" and returns 3.
        size_t n = std::min(e->text.size(), size_t(wParam - 1));
        std::memcpy(buffer, e->text.data(), n);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(e->text.size());
    case EM_GETSEL: return MAKELONG(std::min(e->caret, e->anchor), std::max(e->caret, e->anchor));
    case EM_SETSEL: {
        int length = static_cast<int>(e->text.size());
        // Start is in the low word, end in the high word, both signed. 0 and -1 select everything,
        // since a negative end becomes the length.
        int start = int16_t(LOWORD(lParam)), end = int16_t(HIWORD(lParam));
        if (end < 0 || end > length) end = length;
        if (start < 0) start = end;  // -1: no selection, the caret at the end
        e->anchor = std::min(start, length);
        e->caret = end;
        ScrollToCaret(hwnd, e);
        Redraw(hwnd);
        return TRUE;
    }
    // Zero restores the default. Text already longer than a new limit is kept; only insertions are
    // checked.
    case EM_LIMITTEXT: e->limit = wParam ? int(wParam) : kDefaultLimit; return 0;
    case EM_REPLACESEL: {
        const char* s = reinterpret_cast<const char*>(lParam);
        // Works in a read-only box too, since ES_READONLY is tested only where keys are handled.
        if (s && Insert(hwnd, e, s)) Changed(hwnd, e);
        return 0;
    }
    case EM_GETLINECOUNT: return static_cast<LRESULT>(Lines(hwnd, e).size());
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd, e); return 0;
    case WM_SETFOCUS:
        e->focused = true;
        Redraw(hwnd);
        NotifyParent(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        e->focused = false;
        e->tracking = false;
        Redraw(hwnd);
        NotifyParent(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_LBUTTONDOWN:
        if (GetFocus() != hwnd) SetFocus(hwnd);
        // Focus handlers run inside SetFocus and may have destroyed the control, so e is fetched
        // again.
        if (!(e = ExtraOf<EditExtra>(hwnd))) return 0;
        MoveCaret(hwnd, e, IndexAt(hwnd, e, int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam))),
                  shift);
        e->tracking = true;
        SetCapture(hwnd);
        return 0;
    case WM_MOUSEMOVE:
        // Always extends: the anchor stays where the button went down.
        if (e->tracking)
            MoveCaret(hwnd, e, IndexAt(hwnd, e, int16_t(LOWORD(lParam)), int16_t(HIWORD(lParam))),
                      true);
        return 0;
    case WM_LBUTTONUP:
        if (e->tracking) {
            e->tracking = false;
            ReleaseCapture();
        }
        return 0;
    case WM_VSCROLL: {
        int page = VisibleLines(hwnd, e);
        switch (wParam) {
        case SB_LINEUP: Scroll(hwnd, e, e->topLine - 1); break;
        case SB_LINEDOWN: Scroll(hwnd, e, e->topLine + 1); break;
        case SB_PAGEUP: Scroll(hwnd, e, e->topLine - page); break;
        case SB_PAGEDOWN: Scroll(hwnd, e, e->topLine + page); break;
        case SB_THUMBPOSITION: Scroll(hwnd, e, int16_t(LOWORD(lParam))); break;
        case SB_TOP: Scroll(hwnd, e, 0); break;
        case SB_BOTTOM: Scroll(hwnd, e, 1 << 14); break;
        }
        return 0;
    }
    case WM_KEYDOWN: {
        int length = static_cast<int>(e->text.size());
        switch (wParam) {
        case VK_LEFT:
            // Without Shift an arrow key first collapses a selection to its edge: with 3 to 7
            // selected, Left goes to 3 and Right to 7.
            MoveCaret(hwnd, e,
                      (HasSelection(e) && !shift) ? std::min(e->caret, e->anchor)
                                                  : CharBefore(e, e->caret),
                      shift);
            return 0;
        case VK_RIGHT:
            MoveCaret(hwnd, e,
                      (HasSelection(e) && !shift) ? std::max(e->caret, e->anchor)
                                                  : CharAfter(e, e->caret),
                      shift);
            return 0;
        case VK_HOME: MoveCaret(hwnd, e, 0, shift); return 0;
        case VK_END: MoveCaret(hwnd, e, length, shift); return 0;
        case VK_UP:
            // Up and Down move the view, not the caret.
            if (Multi(hwnd)) Scroll(hwnd, e, e->topLine - 1);
            return 0;
        case VK_DOWN:
            if (Multi(hwnd)) Scroll(hwnd, e, e->topLine + 1);
            return 0;
        case 0x21:  // VK_PRIOR
            if (Multi(hwnd)) Scroll(hwnd, e, e->topLine - VisibleLines(hwnd, e));
            return 0;
        case 0x22:  // VK_NEXT
            if (Multi(hwnd)) Scroll(hwnd, e, e->topLine + VisibleLines(hwnd, e));
            return 0;
        // Removes the selection or else the whole character after the caret. At the end of the
        // text nothing changes and no EN_CHANGE is sent.
        case VK_DELETE:
            if (ReadOnly(hwnd)) return 0;
            if (HasSelection(e))
                DeleteSelection(e);
            else if (e->caret < length)
                e->text.erase(static_cast<size_t>(e->caret),
                              static_cast<size_t>(CharAfter(e, e->caret) - e->caret));
            else
                return 0;
            Changed(hwnd, e);
            return 0;
        default: return 0;
        }
    }
    case WM_CHAR: {
        if (ReadOnly(hwnd)) return 0;
        if (wParam == VK_BACK) {
            if (HasSelection(e))
                DeleteSelection(e);
            else if (e->caret > 0) {
                int before = CharBefore(e, e->caret);
                e->text.erase(static_cast<size_t>(before), static_cast<size_t>(e->caret - before));
                e->caret = e->anchor = before;
            } else {
                return 0;
            }
            Changed(hwnd, e);
            return 0;
        }
        // Drops control characters such as Tab and Enter. Values from 0x80 to 0xFF pass, being
        // pieces of multi-byte characters.
        if (wParam < 0x20 || wParam == 0x7F || wParam > 0xFF) return 0;
        if (!TakeTypedByte(e, static_cast<uint8_t>(wParam))) return 0;
        std::string typed;
        // Emptied before the insertion, so the next character starts afresh even if this one is
        // refused.
        typed.swap(e->typing);
        if (!Insert(hwnd, e, typed)) {
            MessageBeep(0);
            return 0;
        }
        Changed(hwnd, e);
        return 0;
    }
    // Wipes the text as the window goes, without waiting for the destructor of EditExtra.
    case WM_NCDESTROY: Scrub(e->text); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
