// Fonts: the faces the stub carries (Liberation Sans, regular and bold), without anti-aliasing,
// as the classic screen fonts were. "Arial", "MS Sans Serif", "Helv" and every other face map
// to Liberation Sans, which has Arial's metrics; the system font is its bold face at the size
// whose cell is 16 pixels high at 96 pixels per inch. The glyphs come from the tables rendered
// when the stub was built (glyph_source.h).
#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/glyph_source.h"
#include "platform/kernel/codepage.h"
#include "platform/present/presenter.h"

// No rasteriser in the stub: the sizes it carries are the ones it has.
__attribute__((weak)) std::unique_ptr<RasterFace> OpenRasterFace(bool, int) { return nullptr; }

namespace {

struct Glyph {
    GlyphBitmap bitmap{};
    int advance = 0;
    std::vector<uint8_t> bits;  // the rendered rows (a baked glyph's are in its table)
};

}  // namespace

struct FontInstance {
    const BakedFace* baked = nullptr;
    std::unique_ptr<RasterFace> raster;  // when the size is not carried
    FontMetrics metrics{};
    std::unordered_map<uint32_t, Glyph> glyphs;
};

namespace {

std::map<std::tuple<bool, int, int>, std::weak_ptr<FontInstance>> cache;

const BakedGlyph* FindBaked(const BakedFace& face, uint32_t cp) {
    const BakedGlyph* end = face.glyphs + face.count - 1;  // the box comes last
    const BakedGlyph* g = std::lower_bound(
        face.glyphs, end, cp, [](const BakedGlyph& a, uint32_t b) { return a.codePoint < b; });
    return g != end && g->codePoint == cp ? g : nullptr;
}

Glyph& LoadGlyph(FontInstance& font, uint32_t cp) {
    Glyph& g = font.glyphs[cp];
    if (cp < 0x20) return g;  // control characters show nothing and take no room
    if (font.baked) {
        const BakedGlyph* b = FindBaked(*font.baked, cp);
        if (!b) b = font.baked->glyphs + font.baked->count - 1;
        g.bitmap = GlyphBitmap{
            b->left, b->top, b->width, b->rows, (b->width + 7) / 8, font.baked->bits + b->offset};
        g.advance = b->advance;
        return g;
    }
    RasterGlyph r;
    if (!font.raster->Render(cp, &r)) font.raster->RenderMissing(&r);
    g.bits = std::move(r.bits);
    g.bitmap = GlyphBitmap{r.left, r.top, r.width, r.rows, (r.width + 7) / 8, g.bits.data()};
    g.advance = r.advance;
    return g;
}

const Glyph& GlyphFor(FontInstance& font, uint32_t cp) {
    auto it = font.glyphs.find(cp);
    return it != font.glyphs.end() ? it->second : LoadGlyph(font, cp);
}

// The carried face of this weight and size; else one rendered now when a rasteriser is linked
// in; else the carried face of the nearest size.
bool Open(FontInstance& font, bool bold, int pixelSize, int* height, int* ascent) {
    const BakedFace* nearest = nullptr;
    for (int i = 0; i < kBakedFaceCount; i++) {
        const BakedFace& f = kBakedFaces[i];
        if (f.bold == bold && f.pixelSize == pixelSize) nearest = &f;
    }
    if (!nearest && (font.raster = OpenRasterFace(bold, pixelSize))) {
        *height = font.raster->height;
        *ascent = font.raster->ascent;
        return true;
    }
    auto distance = [&](const BakedFace& f) {
        return (f.bold != bold) * 1000 + std::abs(f.pixelSize - pixelSize);
    };
    if (!nearest)
        for (int i = 0; i < kBakedFaceCount; i++)
            if (!nearest || distance(kBakedFaces[i]) < distance(*nearest))
                nearest = &kBakedFaces[i];
    if (!nearest) return false;
    font.baked = nearest;
    *height = nearest->height;
    *ascent = nearest->ascent;
    return true;
}

// `leading`: pixels added above the ascent (the system font's internal leading).
std::shared_ptr<FontInstance> Instance(bool bold, int pixelSize, int leading = 0) {
    auto key = std::make_tuple(bold, pixelSize, leading);
    if (auto live = cache[key].lock()) return live;
    auto font = std::make_shared<FontInstance>();
    int height, ascent;
    if (!Open(*font, bold, pixelSize, &height, &ascent)) return nullptr;
    FontMetrics& m = font->metrics;
    m.height = height + leading;
    m.ascent = ascent + leading;
    m.descent = height - ascent;
    m.weight = bold ? FW_BOLD : FW_NORMAL;
    m.maxWidth = 0;
    // Average width the way the dialog manager measures a proportional font.
    int letters = 0;
    for (int c = 'A'; c <= 'Z'; c++) letters += GlyphFor(*font, c).advance;
    for (int c = 'a'; c <= 'z'; c++) letters += GlyphFor(*font, c).advance;
    m.averageWidth = (letters / 26 + 1) / 2;
    for (int c = 0x20; c < 0x7F; c++) m.maxWidth = std::max(m.maxWidth, GlyphFor(*font, c).advance);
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
