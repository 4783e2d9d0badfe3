// Breaking text into lines that fit a width, shared by DrawText and the edit control.
#pragma once
#include <string>
#include <vector>

struct FontInstance;
struct TextLine {
    int start, length;  // in the text; the spaces at a wrap are left out
};
std::vector<TextLine> LayoutText(FontInstance& font, const std::string& text, int width, bool wrap);
// The text as shown without its '&' marks; `underlined` gets the mnemonic's index or -1.
std::string StripPrefix(const std::string& text, int* underlined);
