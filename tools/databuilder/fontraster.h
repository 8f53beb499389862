// Bitmap fonts for the install folder, rasterised with FreeType from a typeface file: every printable
// ASCII and Latin-1 character at a pixel size, quantised to the four intensities of the font files.
#pragma once

#include "writers/fontwriter.h"

#include <string>
#include <vector>

namespace veskdata
{

// The glyphs of the typeface at `pixelSize`, placed in their cells so that the baseline sits `ascent`
// pixels below the cell top. Fails (with the source named) when the typeface cannot be read.
std::vector<veskwriters::FontGlyph> RasteriseFont(const std::string& typefacePath, int pixelSize,
                                                  const std::string& source, int* lineHeight);

} // namespace veskdata
