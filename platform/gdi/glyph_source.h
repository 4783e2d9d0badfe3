// Where the glyphs of a face come from. The stub carries the faces and sizes its interface
// uses as bitmaps rendered when it was built (no font engine at run time); a rasteriser linked
// in beside the layer (FreeType, in the tests and the build's own tools) renders any other
// size the same way. Without one, another size takes the nearest carried size.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

// One glyph: rows of (width + 7) / 8 bytes, one bit a pixel, most significant first.
struct RasterGlyph {
    int left = 0, top = 0;  // top: rows above the baseline
    int width = 0, rows = 0, advance = 0;
    std::vector<uint8_t> bits;
};

class RasterFace {
  public:
    virtual ~RasterFace() = default;
    int height = 0, ascent = 0;  // the cell, from the face's Windows ascent and descent
    // False when the face has no glyph for the code point.
    virtual bool Render(uint32_t codePoint, RasterGlyph* glyph) = 0;
    // What a code point the face lacks shows: a box.
    virtual void RenderMissing(RasterGlyph* glyph) = 0;
};

// Liberation Sans (bold or regular) at a pixel size; nullptr when no rasteriser is linked in.
std::unique_ptr<RasterFace> OpenRasterFace(bool bold, int pixelSize);

// A face rendered at build time (the generated baked_glyphs.cpp).
struct BakedGlyph {
    uint16_t codePoint;
    int8_t left, top;
    uint8_t width, rows, advance;
    uint32_t offset;  // of its rows in the face's bits
};
struct BakedFace {
    bool bold;
    uint8_t pixelSize, height, ascent;
    uint16_t count;
    const BakedGlyph* glyphs;  // by code point; the last one is the box of missing code points
    const uint8_t* bits;
};
extern const BakedFace kBakedFaces[];
extern const int kBakedFaceCount;

// The code points the stub carries glyphs for (where the face has them): Latin-1 and the
// characters of code page 1252, Latin Extended-A, Greek and Cyrillic.
inline bool CarriedCodePoint(uint32_t cp) {
    static const uint16_t kCp1252[] = {0x0192, 0x02C6, 0x02DC, 0x2013, 0x2014, 0x2018, 0x2019,
                                       0x201A, 0x201C, 0x201D, 0x201E, 0x2020, 0x2021, 0x2022,
                                       0x2026, 0x2030, 0x2039, 0x203A, 0x20AC, 0x2122};
    if ((cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp < 0x180) || (cp >= 0x370 && cp < 0x500))
        return true;
    for (uint16_t c : kCp1252)
        if (c == cp) return true;
    return false;
}
