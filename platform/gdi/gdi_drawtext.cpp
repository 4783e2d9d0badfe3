// DrawText: lines broken at line feeds and, with DT_WORDBREAK, between words; '&' marks the
// next character as a mnemonic, drawn underlined ("&&" is one '&').
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/text_layout.h"
#include "platform/user/user_internal.h"

// Text becomes lines, then each line is measured, aligned and drawn. DrawText first strips the
// mnemonic marks, so the line offsets from LayoutText and the underline position both index the
// stripped string. These are byte offsets into UTF-8, which is why characters are stepped over
// with NextChar. With DT_CALCRECT the work stops after measuring and the rectangle is resized
// instead.
FontInstance* FontOfDC(HDC dc);

std::vector<TextLine> LayoutText(FontInstance& font, const std::string& text, int width, bool wrap,
                                 bool breakWords) {
    std::vector<TextLine> lines;
    size_t start = 0;
    const size_t n = text.size();
    while (start <= n) {
        size_t end = text.find('\n', start);
        size_t hardEnd = end == std::string::npos ? n : end;
        size_t lineEnd = hardEnd;
        if (lineEnd > start && text[lineEnd - 1] == '\r') lineEnd--;
        // Break the paragraph [start, lineEnd) into lines that fit.
        size_t s = start;
        // The body runs at least once, so an empty paragraph still yields a line of length 0 and
        // takes up height.
        do {
            size_t e = lineEnd;
            if (wrap && width > 0 && TextWidth(font, text.data() + s, int(e - s)) > width) {
                size_t lastBreak = std::string::npos;
                int w = 0;
                size_t i = s;
                while (i < lineEnd) {
                    // The space is noted before its width is added, so a space that itself
                    // overflows can still be the break. With characters 10 wide and a width of 50,
                    // "abc def" stops at 'e' and breaks at offset 3, giving "abc" and "def".
                    if (text[i] == ' ') lastBreak = i;
                    int next = int(i);
                    w += CharAdvance(font, NextChar(text.data(), int(lineEnd), &next));
                    if (w > width) break;
                    i = size_t(next);
                }
                if (lastBreak != std::string::npos && lastBreak > s)
                    e = lastBreak;
                else if (i > s && breakWords)
                    e = i;  // the characters that fit
                else if (i > s) {
                    // One word longer than the line: it stands alone and is cut.
                    size_t space = text.find(' ', s);
                    // The search runs over the whole text, so a space found in a later paragraph
                    // must not carry the line past this one's end.
                    e = (space == std::string::npos || space > lineEnd) ? lineEnd : space;
                } else {
                    // Taking one whole character keeps s moving; otherwise the loop would never
                    // end.
                    int next = int(s);  // not even one character fits: it stands alone
                    NextChar(text.data(), int(lineEnd), &next);
                    e = size_t(next);
                }
            }
            lines.push_back(TextLine{int(s), int(e - s)});
            s = e;
            while (s < lineEnd && text[s] == ' ' && wrap) s++;
        } while (s < lineEnd);
        // A text that ends in a line feed goes round once more with start equal to n and gets a
        // last empty line.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::string StripPrefix(const std::string& text, int* underlined) {
    std::string out;
    *underlined = -1;
    for (size_t i = 0; i < text.size(); i++) {
        // "Save && &Exit" becomes "Save & Exit" with underlined 7. Just the first mnemonic is
        // recorded, though later marks are dropped too, and a lone '&' at the very end stays as
        // text.
        if (text[i] == '&' && i + 1 < text.size()) {
            i++;
            if (text[i] != '&' && *underlined < 0) *underlined = int(out.size());
        }
        out += text[i];
    }
    return out;
}

int16_t DrawText(HDC dc, const char* text, int16_t count, RECT* rect, UINT format) {
    DeviceContext* d = FindDC(dc);
    if (!d || !text || !rect) return 0;
    std::string raw(text, count < 0 ? std::strlen(text) : size_t(count));
    int underlined = -1;
    std::string shown = (format & DT_NOPREFIX) ? raw : StripPrefix(raw, &underlined);
    FontInstance& font = *FontOfDC(dc);
    int lineHeight = MetricsOf(font).height;
    int width = rect->right - rect->left;
    std::vector<TextLine> lines;
    // A single line is not searched for line feeds, so the whole string is one entry.
    if (format & DT_SINGLELINE)
        lines.push_back(TextLine{0, int(shown.size())});
    else
        lines = LayoutText(font, shown, width, (format & DT_WORDBREAK) != 0,
                           (format & DT_EDITCONTROL) != 0);
    int total = int(lines.size()) * lineHeight;
    // Left and top stay; right and bottom are set from the widest line and the total height.
    // Wrapping has already used the width passed in.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const TextLine& l : lines) {
            int w = TextWidth(font, shown.data() + l.start, l.length);
            if (w > widest) widest = w;
        }
        rect->right = int16_t(rect->left + widest);
        rect->bottom = int16_t(rect->top + total);
        return int16_t(total);
    }
    // RestrictClip can only narrow the clip, so the old one is kept to put back after drawing. It
    // takes framebuffer coordinates, hence the origin added to the logical rectangle.
    RECT saved = d->clip;
    if (!(format & DT_NOCLIP))
        RestrictClip(d,
                     RECT{int16_t(rect->left + d->originX), int16_t(rect->top + d->originY),
                          int16_t(rect->right + d->originX), int16_t(rect->bottom + d->originY)});
    int y = rect->top;
    // A rectangle 20 high with a line height of 16 starts the text 2 pixels down.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
        y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    for (const TextLine& l : lines) {
        int w = TextWidth(font, shown.data() + l.start, l.length);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (width - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        TextOut(dc, int16_t(x), int16_t(y), shown.data() + l.start, int16_t(l.length));
        // With no mnemonic underlined is -1, which is below any line start, so the test fails.
        if (underlined >= l.start && underlined < l.start + l.length) {
            int ux = x + TextWidth(font, shown.data() + l.start, underlined - l.start);
            // NextChar advances the index it is given, so it works on a copy.
            int at = underlined;
            int uw = CharAdvance(font, NextChar(shown.data(), int(shown.size()), &at));
            int uy = y + MetricsOf(font).ascent + 1;
            FillPixelRect(dc, ux, uy, ux + uw, uy + 1, ColorToPixel(d->textColor));
        }
        y += lineHeight;
    }
    d->clip = saved;
    return int16_t(total);
}
