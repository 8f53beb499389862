/*
 * Packs glyphs into an index image and a bitmap image held in memory, and builds the definition
 * text that names the two files. A glyph's place in the list decides its block and plane, while
 * its character code decides where its index record lies.
 */
#include "writers/fontwriter.h"

#include <algorithm>
#include <cstdio>

namespace veskwriters
{

FontFiles BuildFontFiles(uint8_t height, const std::vector<FontGlyph>& glyphs)
{
    FontFiles files;
    uint32_t highest = 0;
    for (const FontGlyph& glyph : glyphs)
        highest = std::max<uint32_t>(highest, glyph.code);
    // The index reaches only to the highest code used: a highest code of 65 gives 66 records, 528
    // bytes.
    files.index.assign(size_t(highest + 1) * 8, 0);
    files.index[0] = height;
    // Rounds up to whole blocks, so five glyphs take two blocks, 2048 bytes, and the fifth goes to
    // plane 0 of the second.
    files.bitmap.assign((glyphs.size() + 3) / 4 * kGlyphCell * kGlyphCell, 0);
    for (size_t i = 0; i < glyphs.size(); ++i)
    {
        const FontGlyph& glyph = glyphs[i];
        const uint32_t block = uint32_t(i / 4) * kGlyphCell * kGlyphCell;
        const int plane = int(i % 4);
        uint8_t* record = &files.index[size_t(glyph.code) * 8];
        // Low byte first, whatever the host's byte order.
        for (int b = 0; b < 4; ++b)
            record[b] = uint8_t(block >> (8 * b));
        record[4] = uint8_t(plane);
        record[5] = uint8_t(glyph.left);
        record[6] = uint8_t(glyph.width);
        record[7] = uint8_t(glyph.advance);
        // Or-ing keeps the planes already in the byte; the mask stops a value above 3 from
        // spilling into the next plane.
        for (int p = 0; p < kGlyphCell * kGlyphCell; ++p)
            files.bitmap[block + p] |= uint8_t((glyph.pixels[p] & 3) << (2 * plane));
    }
    return files;
}

std::string BuildFontDefinition(const std::string& heading, const std::string& indexName,
                                const std::string& bitmapName, float scale)
{
    char scaleText[32];
    std::snprintf(scaleText, sizeof(scaleText), "%.3f", scale);
    return "[" + heading + "]\r\n" + "lowerindex=" + indexName + "{" + scaleText + "}\r\n" + "lowerbitmap=" +
           bitmapName + "\r\n" + "upperindex=" + indexName + "{" + scaleText + "}\r\n" + "upperbitmap=" +
           bitmapName + "\r\n" + "upperoffset=0\r\n";
}

} // namespace veskwriters
