// Pixel format facts and texel conversions shared by both device backends and D3DX.
//
// Uncompressed formats are described per texel; DXT1..DXT5 per 4x4 block (8 bytes for DXT1, 16 for the
// others). Conversions go through 32-bit A8R8G8B8 values (0xAARRGGBB), the layout of D3DFMT_A8R8G8B8 in
// memory being bytes B, G, R, A — the same as OpenGL's GL_BGRA with GL_UNSIGNED_BYTE.
#pragma once

#include "platform/d3d9/d3d9types.h"

#include <cstddef>
#include <cstdint>

bool IsCompressedFormat(D3DFORMAT format);
bool IsDepthStencilFormat(D3DFORMAT format);
// Bytes of one texel (uncompressed), or 0 for compressed, depth-only-unknown and unknown formats.
UINT FormatBytesPerTexel(D3DFORMAT format);
// Bytes of one 4x4 block of a compressed format (8 or 16), 0 for the others.
UINT FormatBlockBytes(D3DFORMAT format);
// True when the format has texels this layer can lock, convert and size (uncompressed with a known size,
// or DXT1..DXT5).
bool IsKnownTexelFormat(D3DFORMAT format);

// Sizes of one level (one slice for volumes). Compressed rows are rows of blocks: a pitch is the bytes of
// one block row and the row count is the block rows (at least one block either way).
UINT FormatPitch(D3DFORMAT format, UINT width);
UINT FormatRowCount(D3DFORMAT format, UINT height);
size_t FormatLevelSize(D3DFORMAT format, UINT width, UINT height);

// One side of a mip level: the size halved `level` times, never below 1.
constexpr UINT MipDimension(UINT size, UINT level)
{
    return level >= 32 ? 1u : ((size >> level) ? (size >> level) : 1u);
}
// Levels of a full chain down to 1x1(x1): 1 + floor(log2(largest side)).
UINT FullMipLevelCount(UINT width, UINT height, UINT depth = 1);

// Decodes a width x height image of `format` (rows `pitch` bytes apart; block rows for compressed formats)
// into A8R8G8B8 values, row-major without padding. False for formats it cannot read (nothing written).
// Formats without alpha give alpha 255; luminance gives grey; depth formats are refused.
bool DecodeToARGB(D3DFORMAT format, const void* bits, INT pitch, UINT width, UINT height, uint32_t* out);
// Encodes A8R8G8B8 values into `format` (DXT1/DXT3/DXT5 with a simple block compressor). False for formats
// it cannot write.
bool EncodeFromARGB(D3DFORMAT format, const uint32_t* in, UINT width, UINT height, void* bits, INT pitch);

// One texel of an uncompressed format to and from A8R8G8B8. False for formats it cannot handle.
bool ReadTexelARGB(D3DFORMAT format, const BYTE* texel, uint32_t& argb);
bool WriteTexelARGB(D3DFORMAT format, uint32_t argb, BYTE* texel);

// Swaps the red and blue bytes of 32-bit texels in place (A8R8G8B8 <-> A8B8G8R8).
void SwapRedBlue32(void* texels, size_t count);

// Writes one texel of `bytes` bytes into every texel of a rectangle (inside the image) of rows `pitch`
// bytes apart: colour fills and clears of CPU-side surface memory.
void FillTexelRect(BYTE* bits, size_t pitch, const RECT& rect, const BYTE* texel, UINT bytes);
