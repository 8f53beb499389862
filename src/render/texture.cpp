// The Texture record: construction and destruction, reading texels (single images, animated file
// sequences, blank texels for procedural textures), making device textures per cell and binding.
#include "render/texture.h"

#include "base/d3dlog.h"
#include "base/qordebug.h"
#include "platform/win32/system.h"
#include "render/d3drender.h"
#include "render/d3drender_textures.h"
#include "render/dx9state.h"
#include "render/proceduraltexture.h"
#include "render/textureregistry.h"
#include "render/tgafile.h"
#include "scene/hostcallbacks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// Turns a named image into device textures, one handle per cell, and drops the texels once those
// exist. Process drives this for a waiting texture: it reads and gamma-corrects the texels, or
// makes blank ones for a procedural object, then takes device textures set aside earlier or makes
// new ones, and releases the texels. The steps talk through members: LoadRaster leaves the pixel
// layout there, the loaders leave m_pTexels and the cell size, and the handle array and current
// handle serve Bind. Process runs once until ResetForReload clears its mark. Texels and handles
// are owned by the texture, so each has one place that gives it back.
TextureFontInfo::~TextureFontInfo()
{
    upperleftcoords.SetCapacity(0);
    lowerrightcoords.SetCapacity(0);
}

namespace
{

// Gives texels back to whoever handed them out.
void ReturnTexels(uint8_t* texels, bool host, int32_t size, int32_t trailing, bool fromBinary)
{
    // Null is accepted because LoadAnimatedSequence hands over whatever LoadRaster left, which is
    // null for a frame that was not found.
    if (!texels)
        return;
    const HostCallbacks& callbacks = GetHostCallbacks();
    if (host && callbacks.releaseRaster)
        callbacks.releaseRaster(texels, size, trailing, fromBinary);
    else
        std::free(texels);
}

// The format code of uncompressed texels by bytes per pixel (code 2 for two bytes, as GetFormat derives).
int32_t FormatOfBytes(int32_t bytesPerPixel, int32_t current)
{
    switch (bytesPerPixel)
    {
    case 1: return D3DRender::kTexel8Bit;
    case 3: return D3DRender::kTexelRgb24;
    case 4: return D3DRender::kTexelArgb32;
    // Two-byte texels, like any other size not listed, keep the code the caller already had.
    default: return current;
    }
}

// Every step can be undone (a shift of the word into itself, a product with an odd number), so
// different inputs stay different while their bits spread over the whole word. Zero maps to zero.
uint64_t Mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// Two independent 64-bit lanes over the bytes, eight at a time.
void DigestTexels(const uint8_t* data, size_t size, uint64_t out[2])
{
    // The size goes into both seeds because the tail is padded with zeros: eight bytes, and the
    // same eight followed by one zero byte, would otherwise give the same digest.
    uint64_t a = 0x9E3779B97F4A7C15ull ^ uint64_t(size);
    uint64_t b = 0xD6E8FEB86659FD93ull + uint64_t(size);
    size_t i = 0;
    for (; i + 8 <= size; i += 8)
    {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        a = (a ^ word) * 0x9FB21C651E98DF25ull;
        a ^= a >> 29;
        b = (b + word) * 0xC2B2AE3D27D4EB4Full;
        // A product only carries differences towards the high bits; the rotation brings them back
        // down so that the next product spreads them again.
        b = (b << 31) | (b >> 33);
    }
    uint64_t tail = 0;
    // Zero to seven bytes are left here, and the rest of the word stays zero. As the word is then
    // never all ones, the tail + 1 below cannot wrap to zero.
    std::memcpy(&tail, data + i, size - i);
    out[0] = Mix(a ^ Mix(tail + 1));
    out[1] = Mix(b + Mix(tail ^ 0x165667B19E3779F9ull));
}

} // namespace

Texture::Texture(const char* name, bool doNotRegister)
{
    std::snprintf(m_szName, sizeof(m_szName), "%s", name ? name : "");
    m_pFontInfo = new TextureFontInfo;
    m_bTemporary = GetNewTexturesTemporary() ? 1 : 0;
    if (!doNotRegister)
    {
        // The hash is taken from the stored name, already cut to the field's length, and is set
        // before the texture is registered.
        m_nNameHash = TextureNameHash(m_szName);
        RegisterTexture(this);
    }
}

Texture::~Texture()
{
    delete m_pFontInfo;
    m_pFontInfo = nullptr;
    SetProcedural(nullptr);
    // While the registry holds released textures (over a load's teardown), or when a load made this one,
    // device textures made from a file's image wait there for a texture of the same recipe.
    if (m_bRecipeValid && m_pHandles && !IsDefaultTexture() && SetDeviceTexturesAside(this))
    {
        // The handles now belong to whoever holds them aside. Forgetting them here keeps
        // FreeHandles below from freeing device textures that a later texture may take over. The
        // check above has to come before FreeHandles, which clears m_bRecipeValid.
        m_pHandles = nullptr;
        m_nHandleCount = 0;
        m_nCurrentHandle = 0;
    }
    FreeHandles();
    std::free(m_pTxiText);
    m_pTxiText = nullptr;
    ReleaseTexels();
    if (!IsDefaultTexture())
    {
        UnregisterTexture(this);
        RemovePendingTexture(this);
    }
}

bool Texture::IsDefaultTexture() const
{
    return this == GetDefaultTexture();
}

bool Texture::IsMissing() const
{
    return !IsDefaultTexture() && m_bMissing != 0;
}

void Texture::SetEnvironmentMapped(bool on)
{
    if (IsDefaultTexture())
        return;
    m_bEnvironmentMapped = on ? 1 : 0;
    if (on)
        AddPendingTexture(this);
}

void Texture::SetAlphaMean(float mean)
{
    if (!IsDefaultTexture())
        m_fAlphaMean = mean;
}

void Texture::SetByteMean(float mean)
{
    if (!IsDefaultTexture())
        m_fByteMean = mean;
}

void Texture::SetEnvMapUse(int32_t use)
{
    if (!IsDefaultTexture())
        m_nEnvMapUse = use;
}

void Texture::SetTemporary(bool temporary)
{
    if (IsDefaultTexture())
        return;
    // The flag changes only while the texture is out of the registry, so it is entered again under
    // its new value.
    UnregisterTexture(this);
    m_bTemporary = temporary ? 1 : 0;
    RegisterTexture(this);
}

int32_t Texture::GetFormat()
{
    // For uncompressed texels 7 means that no code is settled yet, and the first call replaces it
    // by one from the bytes per pixel: 4 gives 0, 3 gives 1, 2 gives 2, anything else 3. For
    // compressed texels 7 is a real format set by LoadRaster, so it must stay.
    if (!m_bCompressed && m_nFormat == 7)
        m_nFormat = m_nBytesPerPixel == 4 ? 0 : m_nBytesPerPixel == 3 ? 1 : m_nBytesPerPixel == 2 ? 2 : 3;
    return m_nFormat;
}

void Texture::SetFormat(int32_t code)
{
    if (!IsDefaultTexture() && !m_bCompressed)
        m_nFormat = code;
}

void Texture::SetTxiText(const char* bytes, int32_t length)
{
    if (IsDefaultTexture() || !bytes || length < 1)
        return;
    // The copy is complete before the old text is freed: a failed allocation keeps the old text,
    // and the bytes may even lie inside it. The extra byte holds the terminator, which
    // m_nTxiLength does not count.
    auto* copy = static_cast<char*>(std::malloc(size_t(length) + 1));
    if (!copy)
        return;
    std::memcpy(copy, bytes, size_t(length));
    copy[length] = '\0';
    std::free(m_pTxiText);
    m_pTxiText = copy;
    m_nTxiLength = length;
}

void Texture::SetTxiState(int32_t state)
{
    if (!IsDefaultTexture())
        m_nTxiState = state;
}

int32_t Texture::CellCount() const
{
    return m_nNumX > 0 && m_nNumY > 0 ? int32_t(m_nNumX) * int32_t(m_nNumY) : 0;
}

int32_t Texture::GetCurrentCell() const
{
    // No index is stored; the cell is found by its handle. Zero is therefore also the answer
    // without handles or when none matches.
    const int32_t cells = HandleCount();
    for (int32_t i = 0; i < cells; ++i)
        if (m_pHandles[i] == m_nCurrentHandle)
            return i;
    return 0;
}

void Texture::SetCurrentCell(int32_t index)
{
    // A cell outside the handles would read past them; such a frame is ignored.
    if (IsDefaultTexture() || index < 0 || index >= HandleCount())
        return;
    m_nCurrentHandle = m_pHandles[index];
}

int64_t Texture::GetTexelSize() const
{
    // An override of 0 counts; only a negative value means there is none. Without texels the
    // answer is 0 even though m_nTexelSize keeps its last value after a release.
    if (m_nOverrideSize >= 0)
        return m_nOverrideSize;
    return m_pTexels ? int64_t(m_nTexelSize) : 0;
}

void Texture::SetProcedural(ProceduralTexture* procedural)
{
    // The texture owns the object. Setting the same one again must do nothing, or it would be
    // deleted and then kept.
    if (procedural == m_pProcedural)
        return;
    delete m_pProcedural;
    m_pProcedural = procedural;
}

void Texture::ReleaseTexels()
{
    if (m_pTexels)
    {
        m_nTxiState = 0;
        ReturnTexels(m_pTexels, m_bHostTexels != 0, m_nTexelSize, m_nTxiLength, m_bFromBinary != 0);
        m_bHostTexels = 0;
    }
    m_pTexels = nullptr;
}

void Texture::FreeHandles()
{
    // A recipe describes the device textures being given up here, so it ends with them.
    // AllocateHandles passes through here too, which is why Process marks the recipe valid only
    // after the device textures are made.
    m_bRecipeValid = 0;
    if (m_pHandles)
    {
        const int32_t cells = HandleCount();
        for (int32_t i = 0; i < cells; ++i)
            if (m_pHandles[i] > 0)
                D3DRender::FreeTextureHandle(m_pHandles[i]);
        delete[] m_pHandles;
        m_pHandles = nullptr;
    }
    m_nHandleCount = 0;
    m_nCurrentHandle = 0;
}

void Texture::AllocateHandles()
{
    FreeHandles();
    // There is at least one handle, even when numx or numy is zero or negative, so the first
    // element can be read below.
    const int32_t cells = std::max<int32_t>(CellCount(), 1);
    m_pHandles = new int32_t[size_t(cells)];
    m_nHandleCount = cells;
    for (int32_t i = 0; i < cells; ++i)
        m_pHandles[i] = D3DRender::AllocateTextureHandle();
    m_nCurrentHandle = m_pHandles[0];
}

// Besides its out parameters this sets members: bytes per pixel, format and m_bFromBinary, and for
// a binary raster also the mipmap levels and both means. They describe the last raster read. On
// success the caller must give the texels back through ReturnTexels; on failure the pointer is
// null and nothing is owed.
bool Texture::LoadRaster(const char* name, uint8_t** texels, int32_t* width, int32_t* height, int32_t* size,
                         int32_t* compressedSize, int32_t* trailingLength, int32_t* frames, bool* host)
{
    const HostCallbacks& callbacks = GetHostCallbacks();
    *texels = nullptr;
    *compressedSize = 0;
    *trailingLength = 0;
    *frames = 0;
    *host = false;
    if (callbacks.loadTxbRaster)
    {
        int8_t bytesPerPixel = 0, mips = 0;
        int32_t uncompressed = 0;
        float alphaMean = -1.0f, byteMean = -1.0f;
        uint8_t* data = callbacks.loadTxbRaster(name, width, height, &bytesPerPixel, compressedSize, &uncompressed,
                                                trailingLength, frames, &alphaMean, &byteMean, &mips);
        if (data)
        {
            m_nBytesPerPixel = bytesPerPixel;
            m_nMipmapLevels = mips;
            m_fAlphaMean = alphaMean;
            m_fByteMean = byteMean;
            m_bFromBinary = 1;
            if (*compressedSize > 0)
                m_nFormat = bytesPerPixel == 3 ? 7 : bytesPerPixel == 4 ? 8 : m_nFormat;
            else
                m_nFormat = FormatOfBytes(bytesPerPixel, m_nFormat);
            *size = *compressedSize > 0 ? *compressedSize : uncompressed;
            *texels = data;
            *host = true;
            return true;
        }
    }
    int32_t bytesPerPixel = 0;
    uint8_t* data = callbacks.loadTgaRaster ? callbacks.loadTgaRaster(name, width, height, &bytesPerPixel)
                                            : LoadTgaRaster(name, width, height, &bytesPerPixel);
    if (!data)
        return false;
    // The product is taken in 64 bits: 32768 x 32768 x 4 is 4294967296, which would wrap to 0 in
    // 32 bits. Here it is seen to exceed INT32_MAX and refused, as sizes are kept in 32 bits.
    const int64_t bytes = int64_t(*width) * int64_t(*height) * int64_t(bytesPerPixel);
    if (*width <= 0 || *height <= 0 || bytes <= 0 || bytes > INT32_MAX)
    {
        // The caller never sees a refused raster, so it has to be given back here.
        ReturnTexels(data, bool(callbacks.loadTgaRaster), 0, 0, false);
        return false;
    }
    m_nBytesPerPixel = bytesPerPixel;
    m_nFormat = FormatOfBytes(bytesPerPixel, m_nFormat);
    m_bFromBinary = 0;
    *size = int32_t(bytes);
    *texels = data;
    *host = bool(callbacks.loadTgaRaster);
    return true;
}

void Texture::RefuseCellsBelowATexel(int32_t width, int32_t height)
{
    // Cells narrower or lower than one texel hold nothing to draw, and each would still cost a device
    // texture: such a split is refused and the image kept whole.
    if (m_nNumX <= width && m_nNumY <= height)
        return;
    QOR_WARNING_F("Texture %s: %d x %d cells do not fit its %d x %d image; it is kept as one cell.", m_szName,
                  int(m_nNumX), int(m_nNumY), int(width), int(height));
    // Both counts fall back even when only one is too large: 100 x 2 cells on a 64 x 64 image
    // become 1 x 1, while 64 x 2 would stay.
    m_nNumX = 1;
    m_nNumY = 1;
}

void Texture::LoadTexels()
{
    ReleaseTexels();
    if (m_nFileRange > 0 && !m_bIsCompressed)
        LoadAnimatedSequence();
    else
    {
        uint8_t* texels = nullptr;
        int32_t width = 0, height = 0, size = 0, compressed = 0, trailing = 0, frames = 0;
        bool host = false;
        if (LoadRaster(m_szName, &texels, &width, &height, &size, &compressed, &trailing, &frames, &host))
        {
            m_pTexels = texels;
            m_bHostTexels = host && GetHostCallbacks().releaseRaster ? 1 : 0;
            m_nTxiLength = trailing;
            if (m_bFromBinary && frames > 0)
                m_nFileRange = int16_t(frames);
            m_bCompressed = compressed > 0 ? 1 : 0;
            m_nTexelSize = size;
            m_nCellWidth = width;
            m_nCellHeight = height;
            RefuseCellsBelowATexel(width, height);
            if (m_nNumX > 1 || m_nNumY > 1)
            {
                // The width and height become those of one cell: a 256 x 64 image with numx 4 and
                // numy 1 gives 64 x 64. The refusal above has to come first, or a count larger
                // than the image would give a cell size of 0. Counts of zero or less are not
                // refused there, hence the tests before dividing.
                m_nCellWidth = m_nNumX > 0 ? width / m_nNumX : width;
                m_nCellHeight = m_nNumY > 0 ? height / m_nNumY : height;
            }
        }
    }
    // A bump map with a single byte per texel is treated as a height map (kind 1), even if it was
    // declared as a normal map (kind 2).
    if (m_nBumpMapKind != 0 && m_pTexels && m_nBytesPerPixel == 1)
        m_nBumpMapKind = 1;
}

// Joins numbered images into one buffer, frame i starting at frameSize * i. For a texture "fire"
// frame 2 is looked up as "fire2", then as "fire02". The first frame fixes the size for all; any
// failure frees the buffer and leaves m_pTexels null, as LoadTexels released it before.
void Texture::LoadAnimatedSequence()
{
    const int32_t frames = m_nFileRange;
    uint8_t* buffer = nullptr;
    int64_t frameSize = 0;
    int32_t width = 0, height = 0;
    for (int32_t i = 0; i < frames; ++i)
    {
        char frameName[64];
        uint8_t* texels = nullptr;
        int32_t w = 0, h = 0, size = 0, compressed = 0, trailing = 0, count = 0;
        bool host = false;
        std::snprintf(frameName, sizeof(frameName), "%s%d", m_szName, int(i));
        bool found = LoadRaster(frameName, &texels, &w, &h, &size, &compressed, &trailing, &count, &host);
        if (!found)
        {
            std::snprintf(frameName, sizeof(frameName), "%s0%d", m_szName, int(i));
            found = LoadRaster(frameName, &texels, &w, &h, &size, &compressed, &trailing, &count, &host);
        }
        // A frame that exists under neither name, or of another size than the first, leaves the texture
        // without texels: it is marked missing rather than shown with frames out of place.
        if (found && i == 0)
        {
            width = w;
            height = h;
            frameSize = size > 0 ? size : int64_t(w) * h * m_nBytesPerPixel;
            // The total must fit the 32-bit m_nTexelSize. Frames of 1024 x 1024 x 4 take 4194304
            // bytes, so 512 of them make 2147483648, one more than allowed, and are refused.
            if (frameSize <= 0 || frameSize * frames > INT32_MAX)
                found = false;
            else
                buffer = static_cast<uint8_t*>(std::malloc(size_t(frameSize * frames)));
        }
        const bool fits = found && buffer && w == width && h == height && size >= frameSize;
        if (fits)
            std::memcpy(buffer + frameSize * i, texels, size_t(frameSize));
        // The frame's raster is given back whether it was copied or not, before the early return
        // below can skip it.
        ReturnTexels(texels, host, size, trailing, m_bFromBinary != 0);
        if (!fits)
        {
            std::free(buffer);
            return;
        }
    }
    if (!buffer)
        return;
    // The height is left unlimited because numy is about to become the frame count for anything
    // but a cube map; only numx can cause a refusal here.
    RefuseCellsBelowATexel(width, std::numeric_limits<int32_t>::max());
    if (!m_bCube)
        m_nNumY = int16_t(frames);
    m_pTexels = buffer;
    m_bHostTexels = 0;
    m_bCompressed = 0;
    m_nCellWidth = m_nNumX > 0 ? width / m_nNumX : width;
    // Eight frames 64 texels high: numy is now 8, and 64 / 8 * 8 gives 64, the height of one
    // frame. A cube map keeps its own numy: with 1 and six such frames the result is 384, the
    // whole stack.
    m_nCellHeight = m_nNumY > 0 ? (height / m_nNumY) * frames : height;
    m_nTexelSize = int32_t(frameSize * frames);
}

void Texture::LoadTexelsWithFallback()
{
    if (m_bLoadFromFile)
        LoadTexels();
    // Gamma is applied before Process digests the texels, so it shows in the recipe's digest
    // although the recipe has no gamma field. Moving it later would let textures of different
    // gamma pass for equal.
    if (m_pTexels && m_fGamma != 1.0f && !m_bCompressed)
        ApplyImageGamma(m_nTexelSize, 1, 1, m_pTexels, m_fGamma);
    if (m_pTexels)
        return;
    if (m_nBumpMapKind != 0)
        m_nBytesPerPixel = 1;
    m_nCellWidth = std::max<int32_t>(m_nCellWidth, 2);
    m_nCellHeight = std::max<int32_t>(m_nCellHeight, 2);
    if (!m_pProcedural)
    {
        m_bMissing = 1;
        return;
    }
    // A procedural texture starts from a blank image of its default size: 2 x 2 at four bytes a
    // texel makes 16 bytes, each set to 0x7F, which is mid-grey at about half alpha.
    m_nCellWidth = std::max<int32_t>(m_nDefaultWidth, 1);
    m_nCellHeight = std::max<int32_t>(m_nDefaultHeight, 1);
    m_nBytesPerPixel = 4;
    m_nFormat = D3DRender::kTexelArgb32;
    m_bCompressed = 0;
    m_nTexelSize = m_nCellWidth * m_nCellHeight * 4;
    m_pTexels = static_cast<uint8_t*>(std::malloc(size_t(m_nTexelSize)));
    if (!m_pTexels)
    {
        m_bMissing = 1;
        return;
    }
    std::memset(m_pTexels, 0x7F, size_t(m_nTexelSize));
    m_bHostTexels = 0;
    m_fByteMean = MeanIntensity(m_pTexels, m_nTexelSize, 1, 1, m_nTexelSize);
}

void Texture::Process()
{
    if (m_bProcessed)
        return;
    // Set before any work, so a texture whose image could not be read is not tried again until
    // ResetForReload.
    m_bProcessed = 1;
    if (m_bSpecial)
    {
        if (std::strcmp(m_szName, "NormCubeMap") == 0)
        {
            m_bLoadFromFile = 0;
            BuildNormalizationCubeMap();
        }
        else if (std::strcmp(m_szName, "ShadowMap") == 0)
            m_bLoadFromFile = 0;
        return;
    }
    LoadTexelsWithFallback();
    if (m_pTexels)
    {
        // Device textures set aside from an earlier texture are taken only when made from the same
        // texels with the same values: the file read just now decides, so an edited or replaced file,
        // another override or module, or other ".txi" values make new ones.
        m_bRecipeValid = 0;
        if (HasPlainDeviceTextures())
        {
            const TextureRecipe recipe = MakeRecipe();
            if (!ReuseDeviceTexturesSetAside(this, recipe))
                MakeDeviceTextures(false, nullptr);
            m_Recipe = recipe;
            m_bRecipeValid = m_pHandles ? 1 : 0;
            m_nMadeInHold = CurrentTextureHold();
        }
        else
        {
            MakeDeviceTextures(false, nullptr);
        }
        // -1 means that the loader gave no alpha mean. Compressed texels are not averaged and
        // count as opaque. The division turns bytes into texels, 16384 / 4 = 4096 for a 64 x 64
        // image, and the lower bound of 1 keeps it from dividing by zero.
        if (m_fAlphaMean == -1.0f)
            m_fAlphaMean = m_bCompressed ? 1.0f
                                         : MeanAlpha(m_pTexels, m_nTexelSize / std::max(m_nBytesPerPixel, 1),
                                                     1, m_nBytesPerPixel);
        if (!m_bCompressed && m_pProcedural)
            m_pProcedural->Init();
    }
    ReleaseTexels();
}

bool Texture::HasPlainDeviceTextures() const
{
    // Valid only after the image was read, since LoadRaster decides m_bFromBinary.
    return m_bLoadFromFile && !m_bFromBinary && !m_pProcedural && !m_bCube && !m_bIs3DTexture && !m_bSpecial;
}

TextureRecipe Texture::MakeRecipe() const
{
    TextureRecipe recipe;
    // The texels must still be in memory here. A value that CreateTexture starts to read must be
    // added to the recipe as well, or a texture could take over device textures made with another
    // value.
    DigestTexels(m_pTexels, size_t(std::max(m_nTexelSize, 0)), recipe.digest);
    recipe.texelSize = m_nTexelSize;
    recipe.cellWidth = m_nCellWidth;
    recipe.cellHeight = m_nCellHeight;
    recipe.bytesPerPixel = m_nBytesPerPixel;
    recipe.format = m_nFormat;
    recipe.mipmapLevels = m_nMipmapLevels;
    recipe.bumpMapKind = m_nBumpMapKind;
    recipe.bumpMapScaling = m_fBumpMapScaling;
    recipe.numX = m_nNumX;
    recipe.numY = m_nNumY;
    recipe.clamp = m_nClamp;
    recipe.filter = m_nFilter;
    recipe.mipmap = m_bMipmap;
    recipe.compressed = m_bCompressed;
    return recipe;
}

int32_t Texture::CreateDeviceTextures(bool update, const uint8_t* texels, int64_t size)
{
    // Made again from texels the caller hands over: no longer what the recipe says.
    m_bRecipeValid = 0;
    if (!texels)
        return MakeDeviceTextures(update, nullptr);
    // The device side reads the image through GetTexelSize: for the call it answers the caller's size.
    m_nOverrideSize = std::max<int64_t>(size, 0);
    const int32_t handle = MakeDeviceTextures(update, texels);
    // Back to -1, so that GetTexelSize answers for the texture's own texels again.
    m_nOverrideSize = -1;
    return handle;
}

int32_t Texture::MakeDeviceTextures(bool update, const uint8_t* texels)
{
    uint8_t* remembered = m_pTexels;
    // The caller keeps ownership of these texels. They only stand in until the pointer is put back
    // at the end; left in place, ReleaseTexels would free memory that is not the texture's.
    if (texels)
        m_pTexels = const_cast<uint8_t*>(texels);
    if (!m_pTexels)
    {
        // Only the current handle is cleared, the array stays. The next call that has texels sees
        // the 0 and allocates a fresh set, which first frees the old one.
        m_nCurrentHandle = 0;
        return 0;
    }
    if (m_nCurrentHandle == 0 || !m_pHandles)
        AllocateHandles();
    const bool linear = m_pProcedural && m_pProcedural->GetFormatFlag() != 0;
    if (m_bCube)
    {
        // The creation calls are given no handle, so the right one has to be bound before each of
        // them. Cube and volume maps use only the first handle, whatever the cell counts are.
        D3DRender::BindTexture(m_pHandles[0]);
        if (m_bFromBinary)
            D3DRender::CreateCubeTextureFromTexels(this);
        else
            CreateCubeTexture();
    }
    else if (m_bIs3DTexture)
    {
        D3DRender::BindTexture(m_pHandles[0]);
        if (m_bFromBinary)
            D3DRender::CreateProcessedVolumeTexture(this, 0);
        else
            D3DRender::CreateVolumeTexture(this, 0, update, linear);
    }
    else
    {
        const int32_t cells = HandleCount();
        for (int32_t i = 0; i < cells; ++i)
        {
            D3DRender::BindTexture(m_pHandles[i]);
            if (m_bFromBinary)
                D3DRender::CreateProcessedTexture(this, i, linear);
            else
                D3DRender::CreateTexture(this, i, update, linear);
        }
    }
    // The override belongs to the caller: the texture's own texels (if any) come back.
    if (texels)
        m_pTexels = remembered;
    return m_nCurrentHandle;
}

void Texture::Bind()
{
    if (IsDefaultTexture())
    {
        D3DRender::BindTexture(0);
        CountTextureBind();
        return;
    }
    // When the handle is already bound nothing happens at all: no bind is counted and the
    // procedural object is not updated. Handle 0 never takes this way out.
    if (m_nCurrentHandle != 0 && m_nCurrentHandle == D3DRender::GetBoundTexture())
        return;
    D3DRender::BindTexture(m_nCurrentHandle);
    CountTextureBind();
    if (m_pProcedural)
        m_pProcedural->Update();
    m_bBoundSinceRefresh = 1;
}

void Texture::ResetForReload()
{
    // This has to come first: giving texels back passes on m_nTexelSize, m_nTxiLength and
    // m_bFromBinary, which are cleared below.
    ReleaseTexels();
    std::free(m_pTxiText);
    m_pTxiText = nullptr;
    m_nTexelSize = 0;
    m_bCompressed = 0;
    m_nTxiLength = 0;
    m_nMipmapLevels = 0;
    m_nReserved = 0;
    m_bProcessed = 0;
    m_bFromBinary = 0;
    m_nTxiState = 0;
    m_nDownsample = m_nDownsampleMin;
    m_bUnused = 1;
    FreeHandles();
}

void Texture::BuildNormalizationCubeMap()
{
    m_nDownsampleMax = m_nDownsampleMin = m_nDownsample = 0;
    m_bSpecial = 1;
    m_nBytesPerPixel = 3;
    m_bMipmap = 1;
    m_nFilter = 1;
    m_bCube = 1;
    m_nCellWidth = 64;
    // Six faces of 64 x 64 stacked, 6 * 64 = 384; the 64 passed to the creation call below is the
    // same edge length, so change them together.
    m_nCellHeight = 384;
    AllocateHandles();
    SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    // The map is bound and built on stage 1; stage 0 is made current again at the end, whichever
    // stage was current before.
    D3DRender::SetCurrentStage(1);
    D3DRender::BindTexture(m_nCurrentHandle);
    D3DRender::CreateNormalizationCubeMap(64);
    SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
    D3DRender::SetCurrentStage(0);
}
