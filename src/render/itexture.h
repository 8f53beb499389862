// ITexture: the engine texture as every caller outside the texture module sees it.
//
// Textures are named, reference-counted records shared through one process-wide registry
// (textureregistry.h): GetTexture(name) finds or creates one, ReleaseTexture gives a reference back. A
// texture is created at once but its texels are read and its device textures made later, in one batch,
// when the pending list is processed (ProcessPendingTextures, once a frame and before the 2D layer draws).
// The only implementation is Texture (texture.h); code outside the texture module holds textures as
// ITexture pointers and reaches everything through these operations. Every setter does nothing on the
// default texture (GetDefaultTexture), which stands for "no texture": binding it unbinds the stage.
#pragma once

#include <cstdint>

class Texture;
struct TextureFontInfo;

class ITexture
{
public:
    virtual ~ITexture() = default;

    virtual Texture* AsTexture() = 0;
    // Marks the texture as drawn with an environment map; when set, the texture is processed again.
    virtual void SetEnvironmentMapped(bool on) = 0;
    virtual void SetAlphaMean(float mean) = 0;
    virtual void SetByteMean(float mean) = 0;
    // Set to 1 by a material that uses the texture as its environment map.
    virtual void SetEnvMapUse(int32_t use) = 0;
    // Bump-map kind 1: an 8-bit height map, turned into a normal map when the device texture is made.
    virtual bool IsHeightMap() const = 0;
    virtual bool IsCube() const = 0;
    virtual bool IsDiffuseBumpMap() const = 0;
    virtual bool IsEnvironmentMapped() const = 0;
    // The pending-list processing has run for it (texels read, device textures made).
    virtual bool IsProcessed() const = 0;
    // No texels and no procedural source: there is no device texture to bind.
    virtual bool IsMissing() const = 0;
    // Bump-map kind 2: a 32-bit normal map.
    virtual bool IsNormalMap() const = 0;
    virtual bool IsDefaultTexture() const = 0;
    // The texels came from a binary (processed) texture.
    virtual bool IsFromBinary() const = 0;
    virtual bool IsSpecularBumpMap() const = 0;
    // Texel format code 3 (one byte a texel).
    virtual bool IsFormat8Bit() const = 0;
    // 0 the ".txi" is still to be read, 1 its text is held, 2 there is none.
    virtual int32_t GetTxiState() const = 0;
    virtual bool IsTemporary() const = 0;
    // Moves the texture between the temporary and the permanent list.
    virtual void SetTemporary(bool temporary) = 0;
    // The glyph metrics of a font texture; null for other textures.
    virtual TextureFontInfo* GetFontInfo() = 0;

    // The texels while they are loaded (null otherwise). Several cells, frames, faces or mip levels follow
    // each other in one buffer of GetTexelSize bytes.
    virtual const uint8_t* GetTexels() const = 0;
    virtual const char* GetName() const = 0;
    virtual float GetAlphaMean() const = 0;
    virtual float GetByteMean() const = 0;
    virtual int32_t GetEnvMapUse() const = 0;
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
    virtual float GetEnvMapAlpha() const = 0;
    // Files of an animated sequence; the slice count of a volume texture.
    virtual int32_t GetFileRange() const = 0;
    virtual bool GetMipmap() const = 0;
    // 0 off, 1 linear with linear mip filter, other values linear without mip filter.
    virtual int32_t GetFilter() const = 0;
    virtual bool GetMapTexelsToPixels() const = 0;
    virtual float GetBumpMapScaling() const = 0;
    virtual float GetBumpIntensity() const = 0;
    virtual float GetSpecularBumpIntensity() const = 0;
    virtual float GetDiffuseBumpIntensity() const = 0;
    virtual const float* GetSpecularColor() const = 0;
    // The format code of compressed texels (7 DXT1, 8 DXT5); 7 for uncompressed ones.
    virtual int32_t GetCompressedFormat() const = 0;
    virtual int32_t GetTxiLength() const = 0;
    virtual const char* GetTxiText() const = 0;
    // The texel format code (see TexelFormat in d3drender_textures.h); uncompressed texels whose code is
    // still 7 get theirs from the bytes per pixel.
    virtual int32_t GetFormat() = 0;
    virtual void SetFormat(int32_t code) = 0;
    // Keeps a NUL-terminated copy of the texture-information text (nothing for null or an empty length).
    virtual void SetTxiText(const char* bytes, int32_t length) = 0;
    virtual void SetTxiState(int32_t state) = 0;
    // The index of the current cell (0 when there are none).
    virtual int32_t GetCurrentCell() const = 0;
    // Selects the cell that Bind shows; an index outside the cells is ignored.
    virtual void SetCurrentCell(int32_t index) = 0;
    // Makes (or with `update` refills) the device textures from the texels, or from the `size` bytes at
    // `texels` when given (the procedural kinds refresh this way; their image may be smaller than the
    // texture's own). Answers the current device handle (0 without texels).
    virtual int32_t CreateDeviceTextures(bool update, const uint8_t* texels, int64_t size) = 0;
    virtual void ReleaseTexels() = 0;
    // Binds the current cell on D3DRender's current stage (the default texture unbinds it).
    virtual void Bind() = 0;

    // Byte size of the buffer GetTexels returns; every read of the texels stays inside it.
    virtual int64_t GetTexelSize() const = 0;
    // The device texture handle Bind uses; 0 for none.
    virtual int32_t GetCurrentHandle() const = 0;
};
