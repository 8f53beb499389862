// Texel conversions applied on the way from a texture's texels into device textures: Morton-order
// deswizzling of processed texels, height map to normal map, normal-map mip reduction, and the byte size of
// a block-compressed mip chain.
//
// Every routine is given the size of its source buffer: texels come from data files, so a size that does
// not match the buffer never makes a routine read outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Builds the linear rows of a width x height image whose elements (1, 2 or 4 bytes) are stored swizzled:
// within each square tile of min(width, height) elements the x bits take the even and the y bits the odd
// index positions, and the tiles follow each other along the longer side. Sizes are powers of two in valid
// data. Elements whose swizzled index lies beyond `sourceBytes` come out as zero; an empty result means a
// size of zero.
std::vector<uint8_t> Deswizzle8(int32_t width, int32_t height, const uint8_t* texels, size_t sourceBytes);
std::vector<uint8_t> Deswizzle16(int32_t width, int32_t height, const uint8_t* texels, size_t sourceBytes);
std::vector<uint8_t> Deswizzle32(int32_t width, int32_t height, const uint8_t* texels, size_t sourceBytes);
// The same for elements of any size (3-byte texels of processed textures).
std::vector<uint8_t> DeswizzleElements(int32_t width, int32_t height, const uint8_t* texels,
                                       size_t sourceBytes, size_t elementSize);

// Index of element (x, y) in the swizzled order of a width x height image (see Deswizzle8).
uint64_t SwizzledIndex(uint32_t x, uint32_t y, uint32_t width, uint32_t height);

// Turns an 8-bit height map into width x height normal texels in the byte order blue, green, red, alpha.
// Heights are read at row * stride + column; the right and lower neighbours wrap at `stride` columns and
// `rows` rows. Empty when the sizes do not describe a buffer of `heightBytes` bytes (stride < width,
// rows < height, or stride x rows beyond the buffer).
std::vector<uint8_t> HeightToNormalMap(const uint8_t* heights, size_t heightBytes, int32_t width,
                                       int32_t height, int32_t stride, int32_t rows, float scale);

// The next mip level of a normal map: each new texel averages a 2 x 2 block of the level above (wrapping
// at its edges), weighted by alpha; the result's alpha keeps the mean length, so shorter averaged normals
// shade fainter. Tiny levels (1 wide or high, or both sides below 3) become flat. `texels` holds
// width x height 4-byte texels; empty when it is too small or a size is not positive.
std::vector<uint8_t> ReduceNormalMap(const uint8_t* texels, size_t texelBytes, int32_t width, int32_t height,
                                     int32_t newWidth, int32_t newHeight);

// Byte size of a block-compressed mip chain of `levels` levels (0: down to 1 x 1), each level taking
// ceil(w/4) x ceil(h/4) blocks of `bytesPerBlock`; with `pad` the total is rounded up to 128. 0 for a side
// that is not positive.
int64_t CompressedChainSize(int32_t width, int32_t height, int32_t bytesPerBlock, int32_t levels, bool pad);
