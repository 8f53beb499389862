// Texture: the engine's one texture implementation, with the texture information (".txi") that shapes it.
//
// A Texture holds what its ".txi" says (sampling, mip-mapping, bump, normal, cube and volume maps, cells for
// animation, a procedural kind, glyph metrics of font textures), its texels while they are being made into
// device textures, and the D3DRender handles of those device textures, one per cell. The registry functions
// (textureregistry.h) create, share, process and destroy textures; callers outside the texture module use
// ITexture. The fields are public because the texture-information parser and the registry fill them; keep
// to the operations elsewhere.
#pragma once

#include "base/enginearray.h"
#include "base/vectormath.h"
#include "render/itexture.h"

#include <cstdint>

class ProceduralTexture;

// Glyph metrics of a font texture, from its ".txi" (kept only when it lists upper-left coordinates).
struct TextureFontInfo
{
    int32_t numchars = 0;
    float fontheight = 0.0f;
    float baselineheight = 0.0f;
    float texturewidth = 0.0f;
    float spacingR = 0.0f;
    float spacingB = 0.0f;
    // Per character, the upper-left and lower-right texture coordinates.
    EngineArray<Vector> upperleftcoords;
    EngineArray<Vector> lowerrightcoords;

    TextureFontInfo() = default;
    ~TextureFontInfo();
    TextureFontInfo(const TextureFontInfo&) = delete;
    TextureFontInfo& operator=(const TextureFontInfo&) = delete;
};

// What a texture's device textures were made from: its texels (by a 128-bit digest and their size) and
// every value of the texture that CreateTexture reads. Equal recipes make equal device textures.
struct TextureRecipe
{
    uint64_t digest[2] = {0, 0};
    int32_t texelSize = 0;
    int32_t cellWidth = 0;
    int32_t cellHeight = 0;
    int32_t bytesPerPixel = 0;
    int32_t format = 0;
    int32_t mipmapLevels = 0;
    int32_t bumpMapKind = 0;
    float bumpMapScaling = 0.0f;
    int16_t numX = 0;
    int16_t numY = 0;
    int16_t clamp = 0;
    int16_t filter = 0;
    uint8_t mipmap = 0;
    uint8_t compressed = 0;

    bool operator==(const TextureRecipe&) const = default;
};

// Names longer than this are cut.
constexpr int kTextureNameLength = 31;

class Texture final : public ITexture
{
public:
    // Default values; registers the texture unless `doNotRegister` (the default texture is kept outside).
    Texture(const char* name, bool doNotRegister);
    // Frees what the texture owns, gives its device handles back and leaves the registry and the pending
    // list. Only ReleaseTexture and the registry's teardown destroy textures.
    ~Texture() override;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    Texture* AsTexture() override { return this; }
    void SetEnvironmentMapped(bool on) override;
    void SetAlphaMean(float mean) override;
    void SetByteMean(float mean) override;
    void SetEnvMapUse(int32_t use) override;
    bool IsHeightMap() const override { return m_nBumpMapKind == 1; }
    bool IsCube() const override { return m_bCube != 0; }
    bool IsDiffuseBumpMap() const override { return IsHeightMap() && m_bDiffuseBumpMap; }
    bool IsEnvironmentMapped() const override { return m_bEnvironmentMapped != 0; }
    bool IsProcessed() const override { return m_bProcessed != 0; }
    bool IsMissing() const override;
    bool IsNormalMap() const override { return m_nBumpMapKind == 2; }
    bool IsDefaultTexture() const override;
    bool IsFromBinary() const override { return m_bFromBinary != 0; }
    bool IsSpecularBumpMap() const override { return IsHeightMap() && m_bSpecularBumpMap; }
    bool IsFormat8Bit() const override { return m_nFormat == 3; }
    int32_t GetTxiState() const override { return m_nTxiState; }
    bool IsTemporary() const override { return m_bTemporary != 0; }
    void SetTemporary(bool temporary) override;
    TextureFontInfo* GetFontInfo() override { return m_pFontInfo; }
    const uint8_t* GetTexels() const override { return m_pTexels; }
    const char* GetName() const override { return m_szName; }
    float GetAlphaMean() const override { return m_fAlphaMean; }
    float GetByteMean() const override { return m_fByteMean; }
    int32_t GetEnvMapUse() const override { return m_nEnvMapUse; }
    int32_t GetWidth() const override { return m_nCellWidth; }
    int32_t GetHeight() const override { return m_nCellHeight; }
    int32_t GetBytesPerPixel() const override { return m_nBytesPerPixel; }
    int32_t GetMipmapLevels() const override { return m_nMipmapLevels; }
    int32_t GetNumX() const override { return m_nNumX; }
    int32_t GetNumY() const override { return m_nNumY; }
    int32_t GetClamp() const override { return m_nClamp; }
    int32_t GetCompressedSize() const override { return m_bCompressed ? m_nTexelSize : 0; }
    float GetEnvMapAlpha() const override { return m_fEnvMapAlpha; }
    int32_t GetFileRange() const override { return m_nFileRange; }
    bool GetMipmap() const override { return m_bMipmap != 0; }
    int32_t GetFilter() const override { return m_nFilter; }
    bool GetMapTexelsToPixels() const override { return m_bMapTexelsToPixels != 0; }
    float GetBumpMapScaling() const override { return m_fBumpMapScaling; }
    float GetBumpIntensity() const override { return m_fBumpIntensity; }
    float GetSpecularBumpIntensity() const override
    {
        return IsSpecularBumpMap() ? m_fSpecularBumpIntensity : 0.0f;
    }
    float GetDiffuseBumpIntensity() const override { return IsDiffuseBumpMap() ? m_fDiffuseBumpIntensity : 0.0f; }
    const float* GetSpecularColor() const override { return m_vSpecularColor; }
    int32_t GetCompressedFormat() const override { return m_bCompressed ? m_nFormat : 7; }
    int32_t GetTxiLength() const override { return m_nTxiLength; }
    const char* GetTxiText() const override { return m_pTxiText; }
    int32_t GetFormat() override;
    void SetFormat(int32_t code) override;
    void SetTxiText(const char* bytes, int32_t length) override;
    void SetTxiState(int32_t state) override;
    int32_t GetCurrentCell() const override;
    void SetCurrentCell(int32_t index) override;
    int32_t CreateDeviceTextures(bool update, const uint8_t* texels, int64_t size) override;
    void ReleaseTexels() override;
    void Bind() override;
    int64_t GetTexelSize() const override;
    int32_t GetCurrentHandle() const override { return m_nCurrentHandle; }

    // Whether the texture carries the deferred-loading mark it got at creation (SetDeferNewTextures).
    bool IsDeferred() const { return m_bDeferred != 0; }
    // Clears the mark and makes the texture now when it is still waiting for the frame's batch.
    void ClearDeferredMark();

    // The number of cells, numx x numy (0 when either is not positive).
    int32_t CellCount() const;
    // Sets numx and numy back to 1 (with a warning) when they would cut an image of that size into cells
    // smaller than one texel.
    void RefuseCellsBelowATexel(int32_t width, int32_t height);
    // Processing of one pending texture: read the texels, make the device textures, release the texels.
    void Process();
    // Back to the pending state for a reload; the ".txi" information stays.
    void ResetForReload();
    // Gives every device handle back and forgets them.
    void FreeHandles();
    // The number of handles in m_pHandles (0 without them).
    int32_t HandleCount() const { return m_pHandles ? m_nHandleCount : 0; }
    // Replaces the procedural object (null removes it).
    void SetProcedural(ProceduralTexture* procedural);
    ProceduralTexture* GetProcedural() const { return m_pProcedural; }

    int32_t m_nRefCount = 0;
    int32_t m_nEnvMapUse = 0;
    float m_fBumpMapScaling = 1.0f;
    float m_fBumpIntensity = 1.0f;
    float m_fAlphaMean = -1.0f;
    float m_fByteMean = -1.0f;
    float m_fGamma = 1.0f;
    float m_fEnvMapAlpha = 1.0f;
    float m_fDiffuseBumpIntensity = 1.0f;
    float m_fSpecularBumpIntensity = 1.0f;
    ProceduralTexture* m_pProcedural = nullptr;
    TextureFontInfo* m_pFontInfo = nullptr;
    // One device handle per cell, m_nHandleCount of them: the cell counts may change after the handles
    // were made (a reloaded ".txi", an animated sequence), so the array keeps its own length.
    int32_t* m_pHandles = nullptr;
    int32_t m_nHandleCount = 0;
    // The byte size of texels handed to CreateDeviceTextures while they stand in for the texture's own.
    int64_t m_nOverrideSize = -1;
    uint8_t* m_pTexels = nullptr;
    char* m_pTxiText = nullptr;
    float m_vSpecularColor[3] = {1.0f, 1.0f, 1.0f};
    int32_t m_nCurrentHandle = 0;
    int32_t m_nTexelSize = 0;
    uint8_t m_bCompressed = 0;
    int32_t m_nTxiLength = 0;
    int32_t m_nCellWidth = 2;
    int32_t m_nCellHeight = 2;
    int32_t m_nBytesPerPixel = 0;
    int32_t m_nFormat = 0;
    char m_szName[kTextureNameLength + 1] = {};
    int16_t m_nDownsampleMax = 15;
    int16_t m_nDownsampleMin = 0;
    int16_t m_nDownsample = 0;
    int16_t m_nReserved = 0;
    int16_t m_nClamp = 0;
    int16_t m_nNumX = 1;
    int16_t m_nNumY = 1;
    int16_t m_nFileRange = 0;
    int16_t m_nDefaultWidth = 2;
    int16_t m_nDefaultHeight = 2;
    int16_t m_nMipmapLevels = 0;
    uint16_t m_nNameHash = 0;
    uint8_t m_bTemporaryKey = 0;
    uint8_t m_bTemporary = 0;
    int32_t m_nBumpMapKind = 0;
    uint8_t m_bDiffuseBumpMap = 1;
    uint8_t m_bSpecularBumpMap = 1;
    uint8_t m_bEnvironmentMapped = 0;
    uint8_t m_bIs3DTexture = 0;
    uint8_t m_bCube = 0;
    uint8_t m_bMipmap = 1;
    int16_t m_nFilter = 1;
    uint8_t m_bMapTexelsToPixels = 0;
    uint8_t m_bIsCompressed = 0;
    uint8_t m_bProcessed = 0;
    uint8_t m_bMissing = 0;
    uint8_t m_bSpecial = 0;
    uint8_t m_bDeferred = 0;
    uint8_t m_bHostTexels = 0;
    uint8_t m_bUnused = 1;
    uint8_t m_bFromBinary = 0;
    int32_t m_nTxiState = 0;
    uint8_t m_bBoundSinceRefresh = 1;
    uint8_t m_bLoadFromFile = 1;
    int32_t m_nSpare = -1;
    // Set while the device textures are still what Process made from m_Recipe (a plain 2D image from a
    // file): only then may they be set aside for a later texture of the same recipe.
    uint8_t m_bRecipeValid = 0;
    // The hold of released textures this texture was processed in (made by a load), else 0.
    uint32_t m_nMadeInHold = 0;
    TextureRecipe m_Recipe;

private:
    void LoadTexelsWithFallback();
    void LoadTexels();
    void LoadAnimatedSequence();
    // Reads one raster through the game's loaders (binary texture first, then TGA); false when neither
    // has the name. `frames` receives a binary texture's frame count.
    bool LoadRaster(const char* name, uint8_t** texels, int32_t* width, int32_t* height, int32_t* size,
                    int32_t* compressedSize, int32_t* trailingLength, int32_t* frames, bool* host);
    void AllocateHandles();
    void BuildNormalizationCubeMap();
    int32_t MakeDeviceTextures(bool update, const uint8_t* texels);
    // Whether Process may take device textures set aside from an earlier texture (and set its own aside):
    // 2D images read from files, neither binary, animated by a procedural object, cube nor volume.
    bool HasPlainDeviceTextures() const;
    TextureRecipe MakeRecipe() const;
};

// The texture-information text of a texture (texturinfo.cpp).
//
// Reads the texture's ".txi" once (or re-parses the text it holds), one keyword a line; then, while the
// no-mipmap switch is on, switches mipmaps off.
void LoadTextureInfo(Texture* texture, const char* name);
// Applies one line: the texture's keywords, then the font keywords, then the procedural object's.
void ParseTextureInfoLine(Texture* texture, const char* line);
// Parses a whole text line by line as the ".txi" loader does (CR/LF runs end a line, lines cut into pieces
// of 255, leading blanks and tabs skipped).
void ParseTextureInfoText(Texture* texture, const char* text, int32_t length);
