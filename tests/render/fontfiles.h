// Font files written into a test's folder with the project's font writer: solid glyphs and the index, bitmap
// and definition files of one font.
#pragma once

#include "support/testenv.h"
#include "writers/bytes.h"
#include "writers/fontwriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesktest
{

// A glyph `width` virtual pixels wide whose pixels are all 3 in its `width` x `rows` top-left corner.
inline veskwriters::FontGlyph SolidGlyph(uint16_t code, int width, int rows, int advance = 1, int left = 0)
{
    veskwriters::FontGlyph glyph;
    glyph.code = code;
    glyph.left = int8_t(left);
    glyph.width = int8_t(width);
    glyph.advance = int8_t(advance);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            glyph.pixels[y * veskwriters::kGlyphCell + x] = 3;
    return glyph;
}

// Writes fonts\<file>idx, fonts\<file>bmp and fonts\<name>.ini under `dir` (the folder HD0: names).
inline void WriteFontFiles(const ScopedTempDir& dir, const std::string& name, const std::string& file, uint8_t height,
                           const std::vector<veskwriters::FontGlyph>& glyphs, float scale = 1.0f)
{
    MakeDirs(dir.Join("fonts"));
    const veskwriters::FontFiles files = veskwriters::BuildFontFiles(height, glyphs);
    veskwriters::WriteBytesToFile(dir.Join("fonts/" + file + "idx"), files.index);
    veskwriters::WriteBytesToFile(dir.Join("fonts/" + file + "bmp"), files.bitmap);
    WriteFile(dir.Join("fonts/" + name + ".ini"),
              veskwriters::BuildFontDefinition(name, "d:\\fonts\\" + file + "idx", "d:\\fonts\\" + file + "bmp", scale));
}

} // namespace vesktest
