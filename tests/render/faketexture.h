// A test stand-in for an engine texture: every answer the device-texture code asks for is a public field.
#pragma once

#include "render/d3drender_textures.h"
#include "render/itexture.h"

#include <string>
#include <vector>

namespace vesktest
{

// An engine texture with every answer settable; texels are owned by the fake.
class FakeTexture : public ITexture
{
public:
    bool heightMap = false;
    bool cube = false;
    bool normalMap = false;
    int32_t format = D3DRender::kTexelArgb32;
    // Left empty, this stands for a texture without pixels: GetTexels gives null, GetTexelSize 0
    // and IsMissing true. Nothing ties its length to width, height and bytesPerPixel, so the
    // default 4 x 4 x 4 describes 64 bytes while none are held until a test fills them.
    std::vector<uint8_t> texels;
    std::string name = "fake";
    int32_t width = 4;
    int32_t height = 4;
    int32_t bytesPerPixel = 4;
    int32_t mipmapLevels = 0;
    int32_t numX = 1;
    int32_t numY = 1;
    int32_t clamp = 0;
    // Above zero, this makes IsFromBinary true and lets compressedFormat through; at zero
    // compressedFormat is ignored.
    int32_t compressedSize = 0;
    int32_t compressedFormat = D3DRender::kTexelDxt1;
    int32_t fileRange = 0;
    bool mipmap = false;
    int32_t filter = 1;
    float bumpMapScaling = 1.0f;

    bool IsHeightMap() const override { return heightMap; }
    bool IsCube() const override { return cube; }
    bool IsNormalMap() const override { return normalMap; }
    // Derived from format, so a test sets format, or calls SetFormat, and both answers stay in
    // step.
    bool IsFormat8Bit() const override { return format == D3DRender::kTexel8Bit; }
    // The empty case is spelled out because data() of an empty vector need not be null. The
    // pointer goes stale once a test resizes texels.
    const uint8_t* GetTexels() const override { return texels.empty() ? nullptr : texels.data(); }
    const char* GetName() const override { return name.c_str(); }
    int32_t GetWidth() const override { return width; }
    int32_t GetHeight() const override { return height; }
    int32_t GetBytesPerPixel() const override { return bytesPerPixel; }
    int32_t GetMipmapLevels() const override { return mipmapLevels; }
    int32_t GetNumX() const override { return numX; }
    int32_t GetNumY() const override { return numY; }
    int32_t GetClamp() const override { return clamp; }
    int32_t GetCompressedSize() const override { return compressedSize; }
    int32_t GetFileRange() const override { return fileRange; }
    bool GetMipmap() const override { return mipmap; }
    int32_t GetFilter() const override { return filter; }
    float GetBumpMapScaling() const override { return bumpMapScaling; }
    int32_t GetCompressedFormat() const override
    {
        // With compressedSize 0 the answer is kTexelDxt1 even if a test has chosen another
        // compressedFormat.
        return compressedSize > 0 ? compressedFormat : D3DRender::kTexelDxt1;
    }
    int32_t GetFormat() override { return format; }
    int64_t GetTexelSize() const override { return int64_t(texels.size()); }

    // The rest of the interface, answered with the texture defaults.
    Texture* AsTexture() override { return nullptr; }
    // Setters with an empty body drop their value: after SetAlphaMean(0.5f), GetAlphaMean still
    // answers 1.0f.
    void SetEnvironmentMapped(bool) override {}
    void SetAlphaMean(float) override {}
    void SetByteMean(float) override {}
    void SetEnvMapUse(int32_t) override {}
    bool IsDiffuseBumpMap() const override { return false; }
    bool IsEnvironmentMapped() const override { return false; }
    bool IsProcessed() const override { return true; }
    bool IsMissing() const override { return texels.empty(); }
    bool IsDefaultTexture() const override { return false; }
    bool IsFromBinary() const override { return compressedSize > 0; }
    bool IsSpecularBumpMap() const override { return false; }
    int32_t GetTxiState() const override { return 2; }
    bool IsTemporary() const override { return false; }
    void SetTemporary(bool) override {}
    TextureFontInfo* GetFontInfo() override { return nullptr; }
    float GetAlphaMean() const override { return 1.0f; }
    float GetByteMean() const override { return -1.0f; }
    int32_t GetEnvMapUse() const override { return 0; }
    float GetEnvMapAlpha() const override { return 1.0f; }
    bool GetMapTexelsToPixels() const override { return false; }
    float GetBumpIntensity() const override { return 1.0f; }
    float GetSpecularBumpIntensity() const override { return 0.0f; }
    float GetDiffuseBumpIntensity() const override { return 0.0f; }
    // Hands out the member array itself, three floats, so a later write to specular shows through
    // a pointer fetched earlier.
    const float* GetSpecularColor() const override { return specular; }
    int32_t GetTxiLength() const override { return 0; }
    const char* GetTxiText() const override { return nullptr; }
    // Changes the reported code only; the bytes in texels are not converted.
    void SetFormat(int32_t code) override { format = code; }
    void SetTxiText(const char*, int32_t) override {}
    void SetTxiState(int32_t) override {}
    int32_t GetCurrentCell() const override { return currentCell; }
    void SetCurrentCell(int32_t index) override { currentCell = index; }
    // Records every image a procedural object hands over.
    int32_t CreateDeviceTextures(bool, const uint8_t* image, int64_t size) override
    {
        // Copies size bytes, so the caller may reuse or free its buffer afterwards. A null image
        // adds no entry, which makes uploads.size() the number of calls that carried pixels, not
        // of all calls.
        if (image)
            uploads.emplace_back(image, image + size);
        // The same answer with or without an image, so a test tells the two apart by uploads.
        return 1;
    }
    // Keeps the texels, so a test can still compare them after the code under test has released
    // them.
    void ReleaseTexels() override {}
    void Bind() override {}
    int32_t GetCurrentHandle() const override { return 0; }

    float specular[3] = {1.0f, 1.0f, 1.0f};
    int32_t currentCell = 0;
    // One entry for each image, in call order, each with its own length.
    std::vector<std::vector<uint8_t>> uploads;
};

} // namespace vesktest
