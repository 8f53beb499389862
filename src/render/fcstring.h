// Font strings: one run of UTF-16 text in one font drawn as screen-space textured quads, one per glyph,
// from the glyphs the font cache holds in its shared glyph texture; and the text render state that text
// drawing sets and puts back.
//
// A text draws only when all of its glyphs are resident: a missing glyph is requested and the whole text
// is left out of this frame (the per-frame font flush reads it, and the caller draws the text again).
#pragma once

#include <cstdint>

class IDirect3DDevice9;
class CGlyphCache;
class CFontRecord;

// At most this many vertices (256 glyph quads) a call.
constexpr int kTextVertexLimit = 1024;

// Draws a NUL-terminated UTF-16 text with its first glyph cell's top left at (x, y) in screen pixels, in the
// ARGB colour, every metric multiplied by the scales (and by the screen's scale from 640x480).
void DrawFontString(IDirect3DDevice9* device, CGlyphCache* cache, const CFontRecord* record, const uint16_t* text,
                    uint32_t colour, float x, float y, float scaleX, float scaleY);
// Sets the text states (blending, alpha test, no culling, depth, stencil or lighting), saving the states
// it changes first when `save` is set.
void BeginTextRenderState(IDirect3DDevice9* device, bool save);
// Puts the saved states back.
void EndTextRenderState(IDirect3DDevice9* device);
// Releases the text vertex buffer; the next draw makes it again. Part of the device-object release.
void ReleaseTextVertexBuffer();
