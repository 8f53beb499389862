// ITexture: the engine texture as the device-texture code sees it.
//
// The named, reference-counted texture with its texture information, texels and device handles implements
// this interface; code outside the texture module holds textures only as ITexture pointers. This header
// carries the queries that device-texture creation and the procedural textures make, in the order the full
// interface keeps them; the texture module adds the rest of its operations around them.
#pragma once

#include <cstdint>

class ITexture
{
public:
    virtual ~ITexture() = default;

    // Bump-map kind 1: an 8-bit height map, turned into a normal map when the device texture is made.
    virtual bool IsHeightMap() const = 0;
    virtual bool IsCube() const = 0;
    // Bump-map kind 2: a 32-bit normal map.
    virtual bool IsNormalMap() const = 0;
    // Texel format code 3 (one byte a texel).
    virtual bool IsFormat8Bit() const = 0;

    // The texels while they are loaded (null otherwise). Several cells, frames, faces or mip levels follow
    // each other in one buffer of GetTexelSize bytes.
    virtual const uint8_t* GetTexels() const = 0;
    virtual const char* GetName() const = 0;
    // Width and height of one cell in texels.
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual int32_t GetBytesPerPixel() const = 0;
    // 0: the whole chain; a processed texture reports the levels it stores.
    virtual int32_t GetMipmapLevels() const = 0;
    // Cells across and down.
    virtual int32_t GetNumX() const = 0;
    virtual int32_t GetNumY() const = 0;
    virtual int32_t GetClamp() const = 0;
    // The byte size of compressed texels; 0 for uncompressed ones.
    virtual int32_t GetCompressedSize() const = 0;
    // Files of an animated sequence; the slice count of a volume texture.
    virtual int32_t GetFileRange() const = 0;
    virtual bool GetMipmap() const = 0;
    // 0 off, 1 linear with linear mip filter, other values linear without mip filter.
    virtual int32_t GetFilter() const = 0;
    virtual float GetBumpMapScaling() const = 0;
    // The format code of compressed texels (7 DXT1, 8 DXT5); 7 for uncompressed ones.
    virtual int32_t GetCompressedFormat() const = 0;
    // The texel format code (see TexelFormat in d3drender_textures.h).
    virtual int32_t GetFormat() = 0;

    // Byte size of the buffer GetTexels returns; every read of the texels stays inside it.
    virtual int64_t GetTexelSize() const = 0;
};
