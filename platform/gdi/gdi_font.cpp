// Fonts: the faces the stub carries (Liberation Sans, regular and bold), rendered by FreeType
// without anti-aliasing, as the classic screen fonts were. "Arial", "MS Sans Serif", "Helv" and
// every other face map to Liberation Sans, which has Arial's metrics; the system font is its
// bold face at the size whose cell is 16 pixels high at 96 pixels per inch.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>

#include "platform/gdi/gdi_internal.h"
#include "platform/kernel/codepage.h"
#include "platform/present/presenter.h"

extern const unsigned char fontSansRegular[];
extern const size_t fontSansRegularSize;
extern const unsigned char fontSansBold[];
extern const size_t fontSansBoldSize;

namespace {

FT_Library library;

}  // namespace

struct Glyph {
    bool loaded = false;
    GlyphBitmap bitmap{};
    int advance = 0;
    std::vector<uint8_t> bits;
};

struct FontInstance {
    FT_Face face = nullptr;
    FontMetrics metrics{};
    Glyph latin[256];                            // U+0000 to U+00FF, the most drawn
    std::unordered_map<uint32_t, Glyph> beyond;  // the rest, as they are drawn
    ~FontInstance() {
        if (face) FT_Done_Face(face);
    }
};

namespace {

std::map<std::tuple<bool, int, int>, std::weak_ptr<FontInstance>> cache;

void LoadGlyph(FontInstance& font, uint32_t ch, Glyph& glyph) {
    glyph.loaded = true;
    GlyphBitmap& g = glyph.bitmap;
    g = GlyphBitmap{0, 0, 0, 0, 0, nullptr};
    // A character the face lacks gets glyph 0, the face's box, so it shows and keeps its room.
    FT_UInt index = FT_Get_Char_Index(font.face, ch);
    if (ch < 0x20 || FT_Load_Glyph(font.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) {
        glyph.advance = ch < 0x20 ? 0 : font.metrics.averageWidth;
        return;
    }
    FT_GlyphSlot slot = font.face->glyph;
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    const FT_Bitmap& b = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(b.width);
    g.rows = static_cast<int>(b.rows);
    g.pitch = (g.width + 7) / 8;
    glyph.bits.assign(static_cast<size_t>(g.pitch) * g.rows, 0);
    for (int row = 0; row < g.rows; row++) {
        const uint8_t* src = b.buffer + row * b.pitch;
        uint8_t* dst = glyph.bits.data() + row * g.pitch;
        if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
            std::memcpy(dst, src, g.pitch);
        } else {  // gray: threshold at half
            for (int x = 0; x < g.width; x++)
                if (src[x] >= 128) dst[x / 8] |= 0x80 >> (x % 8);
        }
    }
    g.bits = glyph.bits.data();
}

Glyph& GlyphFor(FontInstance& font, uint32_t ch) {
    Glyph& glyph = ch < 256 ? font.latin[ch] : font.beyond[ch];
    if (!glyph.loaded) LoadGlyph(font, ch, glyph);
    return glyph;
}

// `leading`: pixels added above the ascent (the system font's internal leading).
std::shared_ptr<FontInstance> Instance(bool bold, int pixelSize, int leading = 0) {
    auto key = std::make_tuple(bold, pixelSize, leading);
    if (auto live = cache[key].lock()) return live;
    if (!library) {
        if (FT_Init_FreeType(&library) != 0) return nullptr;
        // The classic TrueType interpreter: hinted advance widths, as the screen fonts had.
        FT_UInt version = TT_INTERPRETER_VERSION_35;
        FT_Property_Set(library, "truetype", "interpreter-version", &version);
    }
    auto font = std::make_shared<FontInstance>();
    const unsigned char* data = bold ? fontSansBold : fontSansRegular;
    size_t size = bold ? fontSansBoldSize : fontSansRegularSize;
    if (FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), 0, &font->face) != 0)
        return nullptr;
    FT_Set_Pixel_Sizes(font->face, 0, pixelSize);

    // The cell as the classic rasteriser gave it: the Windows ascent and descent, scaled.
    const TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(font->face, FT_SFNT_OS2));
    double em = font->face->units_per_EM;
    double ascent = os2 ? os2->usWinAscent : font->face->ascender;
    double descent = os2 ? os2->usWinDescent : -font->face->descender;
    FontMetrics& m = font->metrics;
    m.height = static_cast<int>(std::ceil((ascent + descent) * pixelSize / em - 1e-9));
    m.ascent = static_cast<int>(std::lround(ascent * pixelSize / em));
    m.descent = m.height - m.ascent;
    m.height += leading;
    m.ascent += leading;
    m.weight = bold ? FW_BOLD : FW_NORMAL;
    m.averageWidth = pixelSize / 2;
    m.maxWidth = 0;
    // Average width the way the dialog manager measures a proportional font.
    int letters = 0;
    for (int c = 'A'; c <= 'Z'; c++) letters += CharAdvance(*font, static_cast<uint8_t>(c));
    for (int c = 'a'; c <= 'z'; c++) letters += CharAdvance(*font, static_cast<uint8_t>(c));
    m.averageWidth = (letters / 26 + 1) / 2;
    for (int c = 0x20; c < 0x7F; c++) {
        int a = CharAdvance(*font, static_cast<uint8_t>(c));
        if (a > m.maxWidth) m.maxWidth = a;
    }
    cache[key] = font;
    return font;
}

bool SameFace(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if ((*a | 0x20) != (*b | 0x20)) return false;
    return *a == *b;
}

}  // namespace

// The system font: bold, an average character 8 pixels wide in a cell 16 high at 96 pixels
// per inch (a 13-pixel em and one pixel of leading), the dialog base units 8 x 16 of the
// classic VGA system font; larger in proportion on a screen of more pixels per inch.
std::shared_ptr<FontInstance> SystemFontInstance() {
    static std::map<int, std::shared_ptr<FontInstance>> bySize;
    int ppi = CurrentPresenter().PixelsPerInch();
    auto& font = bySize[ppi];
    if (!font) font = Instance(true, (13 * ppi + 95) / 96, 1);
    return font;
}

std::shared_ptr<FontInstance> OpenFont(int height, int weight, const char* face,
                                       int pixelsPerInch) {
    if (face && SameFace(face, "System") && height == 0) return SystemFontInstance();
    bool bold = weight >= 600;
    // Negative: character height (the em); positive: cell height; 0: the default size.
    int pixelSize;
    if (height < 0) {
        pixelSize = -height;
    } else if (height > 0) {
        pixelSize = static_cast<int>(height * 2048.0 / (1854 + 434));  // the cell over the em
        if (pixelSize < 1) pixelSize = 1;
    } else {
        pixelSize = (12 * pixelsPerInch + 36) / 72;
    }
    if (pixelSize > 400) pixelSize = 400;
    return Instance(bold, pixelSize);
}

const FontMetrics& MetricsOf(const FontInstance& font) { return font.metrics; }

const GlyphBitmap& GlyphOf(FontInstance& font, uint32_t codePoint) {
    return GlyphFor(font, codePoint).bitmap;
}

int CharAdvance(FontInstance& font, uint32_t codePoint) {
    return GlyphFor(font, codePoint).advance;
}

uint32_t NextChar(const char* text, int count, int* i) {
    size_t at = static_cast<size_t>(*i);
    uint32_t u = DecodeUtf8(text, static_cast<size_t>(count), &at);
    *i = static_cast<int>(at);
    return u;
}

int TextWidth(FontInstance& font, const char* text, int count) {
    int width = 0;
    for (int i = 0; i < count;) width += CharAdvance(font, NextChar(text, count, &i));
    return width;
}
