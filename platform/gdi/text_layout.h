// Breaking text into lines that fit a width, shared by DrawText and the edit control.
#pragma once
#include <string>
#include <vector>

struct FontInstance;
struct TextLine {
    int start, length;  // in the text; the spaces at a wrap are left out
};
// With breakWords, a word longer than the line is broken where it stops fitting; without, it
// stands alone on its line and is cut.
std::vector<TextLine> LayoutText(FontInstance& font, const std::string& text, int width, bool wrap,
                                 bool breakWords = false);
// The text as shown without its '&' marks; `underlined` gets the mnemonic's index or -1.
std::string StripPrefix(const std::string& text, int* underlined);
