// The glyphs the stub carries: rendered at build time, they are FreeType's pixels exactly, they
// cover the scripts the interface may show, and a code point no face has shows a box.
#include <gtest/gtest.h>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/glyph_source.h"

namespace {

TEST(CarriedGlyphs, AreTheRasterisersPixelsForEveryCodePoint) {
    ASSERT_GE(kBakedFaceCount, 3);
    for (int f = 0; f < kBakedFaceCount; f++) {
        const BakedFace& face = kBakedFaces[f];
        std::unique_ptr<RasterFace> live = OpenRasterFace(face.bold, face.pixelSize);
        ASSERT_TRUE(live);
        EXPECT_EQ(face.height, live->height);
        EXPECT_EQ(face.ascent, live->ascent);
        int checked = 0;
        const BakedGlyph* g = face.glyphs;
        for (uint32_t cp = 0x20; cp < 0x10000; cp++) {
            RasterGlyph r;
            if (!CarriedCodePoint(cp) || !live->Render(cp, &r)) continue;
            ASSERT_EQ(g->codePoint, cp) << "face " << f;
            EXPECT_EQ(g->left, r.left);
            EXPECT_EQ(g->top, r.top);
            EXPECT_EQ(g->width, r.width);
            EXPECT_EQ(g->rows, r.rows);
            EXPECT_EQ(g->advance, r.advance);
            EXPECT_TRUE(std::equal(r.bits.begin(), r.bits.end(), face.bits + g->offset))
                << "face " << f << " U+" << std::hex << cp;
            g++;
            checked++;
        }
        EXPECT_EQ(checked, face.count - 1) << "the box comes last";
    }
}

// Letters from each range, and one character of each script the face must have.
TEST(CarriedGlyphs, CoverLatin1LatinExtendedAGreekAndCyrillic) {
    const uint32_t wanted[] = {'A',   0xE9,  0xFF,  0x100, 0x141,  0x17F,  0x391, 0x3A9,
                               0x3C9, 0x401, 0x416, 0x44F, 0x20AC, 0x2122, 0x0192};
    for (int f = 0; f < kBakedFaceCount; f++) {
        const BakedFace& face = kBakedFaces[f];
        for (uint32_t cp : wanted) {
            bool found = false;
            for (int i = 0; i + 1 < face.count; i++)
                found = found || face.glyphs[i].codePoint == cp;
            EXPECT_TRUE(found) << "face " << f << " lacks U+" << std::hex << cp;
        }
    }
}

TEST(CarriedGlyphs, ACodePointTheFaceLacksDrawsABox) {
    std::shared_ptr<FontInstance> font = OpenFont(-11, 400, "MS Sans Serif", 96);
    ASSERT_TRUE(font);
    const GlyphBitmap& box = GlyphOf(*font, 0x4E2D);  // a CJK ideograph
    ASSERT_GT(box.width, 2);
    ASSERT_GT(box.rows, 2);
    int inked = 0;
    for (int i = 0; i < box.pitch * box.rows; i++) inked += __builtin_popcount(box.bits[i]);
    EXPECT_GT(inked, box.width) << "a visible box";
    EXPECT_GT(CharAdvance(*font, 0x4E2D), 0);
    const GlyphBitmap& zhe = GlyphOf(*font, 0x416);
    EXPECT_NE(zhe.bits, box.bits) << "Cyrillic has its own glyphs";
}

}  // namespace
