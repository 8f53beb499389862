/*
 * Renders the characters of a typeface at one pixel size through FreeType and copies them into
 * fixed square cells with four intensities a pixel. RasteriseFont opens the library and the face,
 * works out the line height, runs one lambda over the character codes and closes both handles
 * again. The pixel size has to be set before the metrics are read, since ascent and descent are
 * those of the scaled face.
 */
#include "databuilder/fontraster.h"

#include "databuilder/twodatext.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace veskdata
{

std::vector<veskwriters::FontGlyph> RasteriseFont(const std::string& typefacePath, int pixelSize,
                                                  const std::string& source, int* lineHeight)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        throw ContentError(source + ": FreeType does not start");
    if (FT_New_Face(library, typefacePath.c_str(), 0, &face) != 0)
    {
        FT_Done_FreeType(library);
        throw ContentError(source + ": the typeface \"" + typefacePath +
                           "\" cannot be read (is its Debian package installed?)");
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
    // FreeType metrics count 64ths of a pixel, so the shift by 6 leaves whole pixels: 832 becomes
    // 13. The descender is negative below the baseline, hence the sign change.
    const int ascent = int(face->size->metrics.ascender >> 6);
    const int descent = int(-face->size->metrics.descender >> 6);
    *lineHeight = std::clamp(ascent + descent, 1, veskwriters::kGlyphCell);

    std::vector<veskwriters::FontGlyph> glyphs;
    auto add = [&](uint16_t code) {
        if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0)
            return;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        veskwriters::FontGlyph glyph;
        glyph.code = code;
        const int width = std::min(int(bitmap.width), veskwriters::kGlyphCell);
        const int advance = int(slot->advance.x >> 6);
        glyph.left = int8_t(std::clamp(slot->bitmap_left, -64, 64));
        glyph.width = int8_t(width);
        // Holds the gap after the bitmap, not the whole pen step: advance 9, left 1 and width 7
        // store 1.
        glyph.advance = int8_t(std::clamp(advance - glyph.left - width, -64, 64));
        const int top = ascent - slot->bitmap_top;
        for (int row = 0; row < int(bitmap.rows); ++row)
        {
            const int y = top + row;
            if (y < 0 || y >= veskwriters::kGlyphCell)
                continue;
            for (int x = 0; x < width; ++x)
            {
                const int grey = bitmap.buffer[row * bitmap.pitch + x];
                // Rounds 0..255 to the nearest of 0..3: 42 gives 0, 43 gives 1, 128 gives 2 and
                // 255 gives 3.
                glyph.pixels[y * veskwriters::kGlyphCell + x] = uint8_t((grey * 3 + 127) / 255);
            }
        }
        // A glyph of zeros would read as "no glyph": a blank keeps its advance.
        if (glyph.left == 0 && glyph.width == 0 && glyph.advance == 0)
            glyph.advance = 1;
        glyphs.push_back(glyph);
    };
    for (uint16_t code = 32; code < 127; ++code)
        add(code);
    // Codes 127 to 159 are control characters and are passed over.
    for (uint16_t code = 160; code < 256; ++code)
        add(code);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return glyphs;
}

} // namespace veskdata
