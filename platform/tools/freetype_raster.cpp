// Liberation Sans rendered by FreeType without anti-aliasing, as the classic screen fonts were,
// with the classic TrueType interpreter (hinted advance widths). The build renders the stub's
// glyph tables with it; tests link it in to render other sizes the same way.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <cmath>
#include <cstring>

#include "platform/gdi/glyph_source.h"

extern const unsigned char fontSansRegular[];
extern const size_t fontSansRegularSize;
extern const unsigned char fontSansBold[];
extern const size_t fontSansBoldSize;

namespace {

FT_Library library;

class FreeTypeFace : public RasterFace {
  public:
    FT_Face face = nullptr;
    ~FreeTypeFace() override {
        if (face) FT_Done_Face(face);
    }
    bool Render(uint32_t codePoint, RasterGlyph* glyph) override {
        FT_UInt index = FT_Get_Char_Index(face, codePoint);
        return index != 0 && Load(index, glyph);
    }
    void RenderMissing(RasterGlyph* glyph) override {
        if (Load(0, glyph) && glyph->width > 0) return;
        // A face without a drawn .notdef: a frame of the size of a capital.
        int w = height / 2 > 3 ? height / 2 : 3, h = ascent * 3 / 4 > 4 ? ascent * 3 / 4 : 4;
        *glyph = RasterGlyph{1, h, w - 1, h, w + 1, {}};
        int pitch = (glyph->width + 7) / 8;
        glyph->bits.assign(static_cast<size_t>(pitch) * h, 0);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < glyph->width; x++)
                if (y == 0 || y == h - 1 || x == 0 || x == glyph->width - 1)
                    glyph->bits[y * pitch + x / 8] |= 0x80 >> (x % 8);
    }

  private:
    bool Load(FT_UInt index, RasterGlyph* g) {
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& b = slot->bitmap;
        g->advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g->left = slot->bitmap_left;
        g->top = slot->bitmap_top;
        g->width = static_cast<int>(b.width);
        g->rows = static_cast<int>(b.rows);
        int pitch = (g->width + 7) / 8;
        g->bits.assign(static_cast<size_t>(pitch) * g->rows, 0);
        for (int row = 0; row < g->rows; row++) {
            const uint8_t* src = b.buffer + row * b.pitch;
            uint8_t* dst = g->bits.data() + row * pitch;
            if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
                std::memcpy(dst, src, pitch);
            } else {  // gray: threshold at half
                for (int x = 0; x < g->width; x++)
                    if (src[x] >= 128) dst[x / 8] |= 0x80 >> (x % 8);
            }
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<RasterFace> OpenRasterFace(bool bold, int pixelSize) {
    if (!library) {
        if (FT_Init_FreeType(&library) != 0) return nullptr;
        FT_UInt version = TT_INTERPRETER_VERSION_35;
        FT_Property_Set(library, "truetype", "interpreter-version", &version);
    }
    auto font = std::make_unique<FreeTypeFace>();
    const unsigned char* data = bold ? fontSansBold : fontSansRegular;
    size_t size = bold ? fontSansBoldSize : fontSansRegularSize;
    if (FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), 0, &font->face) != 0)
        return nullptr;
    FT_Set_Pixel_Sizes(font->face, 0, static_cast<FT_UInt>(pixelSize));
    // The cell as the classic rasteriser gave it: the Windows ascent and descent, scaled.
    const TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(font->face, FT_SFNT_OS2));
    double em = font->face->units_per_EM;
    double ascent = os2 ? os2->usWinAscent : font->face->ascender;
    double descent = os2 ? os2->usWinDescent : -font->face->descender;
    font->height = static_cast<int>(std::ceil((ascent + descent) * pixelSize / em - 1e-9));
    font->ascent = static_cast<int>(std::lround(ascent * pixelSize / em));
    return font;
}
