// Images in A8R8G8B8 for the D3DX texture and file helpers: reading and writing surfaces and volume slices
// through locks, and resampling. Private to platform/d3dx.
#pragma once

#include "platform/d3dx/d3dx9.h"

#include <cstdint>
#include <vector>

namespace d3dx_detail
{

// A width x height x depth block of A8R8G8B8 texels, row-major, slice after slice.
struct Image
{
    UINT width = 0;
    UINT height = 0;
    UINT depth = 1;
    std::vector<uint32_t> texels;
};

// Reads a rectangle (null: all) of a surface. D3DERR_INVALIDCALL for a bad rectangle or a format without
// a decoder; lock failures are returned as they are.
HRESULT ReadSurface(IDirect3DSurface9* surface, const RECT* rect, Image& image);
// Writes an image into a rectangle (null: all) of a surface; the image must have the rectangle's size.
HRESULT WriteSurface(IDirect3DSurface9* surface, const RECT* rect, const Image& image);
// The same for a whole level of a volume texture.
HRESULT ReadVolumeLevel(IDirect3DVolumeTexture9* texture, UINT level, Image& image);
HRESULT WriteVolumeLevel(IDirect3DVolumeTexture9* texture, UINT level, const Image& image);

// Resamples to a new size. point: the nearest texel; otherwise the average of the texels each destination
// texel covers (at least one in every direction).
Image Resample(const Image& source, UINT width, UINT height, UINT depth, bool point);

// Whether a format carries alpha (X formats do not).
bool FormatHasAlpha(D3DFORMAT format);

} // namespace d3dx_detail
