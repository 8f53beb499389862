// Writer of the bitmap font files: the glyph index file, the glyph bitmap file and the font definition
// text that names them.
//
// Index file: byte 0 the set's height in pixels; for each character code c the set covers, an 8-byte record
// at offset 8 x c: the glyph's block offset in the bitmap file (u32, a multiple of 1024), its plane (0-3),
// then the signed left offset, width and advance. Codes without a glyph hold zeros. Bitmap file: 1024-byte
// blocks of 32x32 pixels in rows, top row first, each byte carrying one pixel of four glyphs, plane p in
// bits 2p and 2p+1.
#pragma once

#include "writers/bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veskwriters
{

constexpr int kGlyphCell = 32;

struct FontGlyph
{
    uint16_t code = 0;
    int8_t left = 0;
    int8_t width = 0;
    int8_t advance = 0;
    // 32 x 32 intensities 0-3, rows top first.
    uint8_t pixels[kGlyphCell * kGlyphCell] = {};
};

struct FontFiles
{
    Bytes index;
    Bytes bitmap;
};

// Glyphs go to the blocks in order, four to a block (planes 0-3).
FontFiles BuildFontFiles(uint8_t height, const std::vector<FontGlyph>& glyphs);

// A definition file of one record whose two ranges both use the same index and bitmap files.
std::string BuildFontDefinition(const std::string& heading, const std::string& indexName,
                                const std::string& bitmapName, float scale);

} // namespace veskwriters
