/*
 * Implements both kinds of GUI image on top of the overlay's quad functions. A named image keeps
 * its texture in slot 0 of its own material, while a pixel image owns a device texture that it
 * locks to read or write texels. Draw chooses between drawing now and batching through virtual
 * calls, so the pixel image reuses it with its own versions of both. When its texture changes or
 * it is destroyed, the named image hands its texture reference over before the material releases
 * the rest.
 */
#include "render/guitexture.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/d3d9.h"
#include "render/d3drender.h"
#include "render/d3drender_textures.h"
#include "render/dx9state.h"
#include "render/guioverlay.h"
#include "render/itexture.h"
#include "render/material.h"
#include "render/rendersystem.h"
#include "scene/verdaninterface.h"

namespace
{

bool GuiAntiAliasingOn()
{
    return RenderSystem::Get().GetSettings().m_nAntiAliasing != 0;
}

// Anti-aliasing is off while a GUI image draws: quads must not blur into their neighbours.
template <class Draw> void WithoutAntiAliasing(Draw draw)
{
    // Read once, so the state is switched back on exactly when it was switched off here.
    const bool antiAliased = GuiAntiAliasingOn();
    if (antiAliased)
        SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);
    draw();
    if (antiAliased)
        SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
}

class GuiTexture : public GuiPixelAccess
{
public:
    explicit GuiTexture(const char* name)
    {
        if (name)
            m_material.SetTexture(0, name);
    }
    ~GuiTexture() override
    {
        // The batch may hold this object as a quad's owner, so it is told before the members go.
        // Handing over then empties slot 0, so ReleaseTextures no longer finds that texture there.
        ForgetGuiBatchOwner(this);
        HandOverTexture();
        m_material.ReleaseTextures();
    }

    void SetTexture(const char* name) override
    {
        HandOverTexture();
        m_material.ReleaseTextures();
        m_material.SetTexture(0, name);
        m_nWidth = m_nHeight = m_nCellsAcross = m_nCellsDown = m_nHandle = -1;
    }
    int32_t GetHeight() override { return Cached(m_nHeight, &ITexture::GetHeight); }
    int32_t GetWidth() override { return Cached(m_nWidth, &ITexture::GetWidth); }
    int32_t GetCellsAcross() override { return Cached(m_nCellsAcross, &ITexture::GetNumX); }
    int32_t GetCellsDown() override { return Cached(m_nCellsDown, &ITexture::GetNumY); }
    int32_t GetTextureHandle() override { return m_nHandle; }
    void Draw(const GuiRect& rect) override
    {
        WithoutAntiAliasing([&] {
            if (rect.batch)
                AddGuiRectToBatch(rect);
            else
                DrawGuiRect(rect);
        });
    }
    void DrawFull(float alpha) override
    {
        GuiRect rect;
        rect.SetRect(0, 0, GetWidth(), GetHeight());
        rect.alpha = alpha;
        Draw(rect);
    }
    void DrawGuiRect(const GuiRect& rect) override { ::DrawGuiRect(Image(), rect); }
    void AddGuiRectToBatch(const GuiRect& rect) override
    {
        ITexture* texture = m_material.Texture[0];
        if (texture && texture->IsProcessed())
            m_nHandle = texture->GetCurrentHandle();
        GuiImage image = Image();
        // Quads of one texture share a draw; before it is loaded the texture object stands for it.
        image.batchTexture = texture && texture->GetCurrentHandle() ? static_cast<const void*>(D3DRender::GetDeviceTexture(
                                                                            texture->GetCurrentHandle()))
                                                                    : texture;
        ::AddGuiRectToBatch(image, rect);
    }

    // A texture handle has no pixel access of its own.
    int32_t GetPixelWidth() override { return 0; }
    int32_t GetPixelHeight() override { return 0; }
    void ReadMask(int32_t*) override {}
    void ReadBits(uint32_t* const*) override {}
    void Create(int32_t, int32_t) override {}
    void WriteMask(const int32_t*) override {}
    void WriteBits(const uint32_t* const*, int32_t, int32_t, int32_t, int32_t) override {}
    void WriteAllBits(const uint32_t* const*) override {}

protected:
    GuiImage Image()
    {
        GuiImage image;
        image.material = &m_material;
        // A handle without a texture answers 0 for its sizes; the floor of 1 keeps a zero size out
        // of the quad code.
        image.width = std::max(1, GetWidth());
        image.height = std::max(1, GetHeight());
        image.owner = this;
        return image;
    }

private:
    // The sizes are kept only once the texture is loaded; before that every call asks again.
    int32_t Cached(int32_t& slot, int32_t (ITexture::*get)() const)
    {
        // -1 is the empty mark. Without a texture the answer is 0 and the slot stays -1.
        if (slot != -1)
            return slot;
        ITexture* texture = m_material.Texture[0];
        if (!texture)
            return 0;
        const int32_t value = (texture->*get)();
        if (texture->IsProcessed())
            slot = value;
        return value;
    }

    // Moves the reference in slot 0 to the tracking list. Clearing the slot keeps the material
    // from releasing the same reference, and makes a second call do nothing.
    void HandOverTexture()
    {
        if (m_material.Texture[0])
        {
            TrackGuiTexture(m_material.Texture[0]);
            m_material.Texture[0] = nullptr;
        }
    }

    Material m_material;
    int32_t m_nWidth = -1, m_nHeight = -1, m_nCellsAcross = -1, m_nCellsDown = -1, m_nHandle = -1;
};

// Gives the base a null name and ignores SetTexture, so the inherited material stays unused and
// drawing goes through m_pTexture.
class GuiPixelTexture final : public GuiTexture
{
public:
    GuiPixelTexture() : GuiTexture(nullptr) {}
    ~GuiPixelTexture() override { ReleaseTexture(); }

    void SetTexture(const char*) override {}
    int32_t GetHeight() override { return m_nPixelHeight; }
    int32_t GetWidth() override { return m_nPixelWidth; }
    int32_t GetCellsAcross() override { return 1; }
    int32_t GetCellsDown() override { return 1; }
    int32_t GetTextureHandle() override { return -1; }
    void DrawGuiRect(const GuiRect& rect) override
    {
        if (!m_pTexture || m_nPixelWidth < 1 || m_nPixelHeight < 1)
            return;
        GuiImage image;
        image.deviceTexture = m_pTexture;
        image.width = m_nPixelWidth;
        image.height = m_nPixelHeight;
        image.owner = this;
        ::DrawGuiRect(image, rect);
    }
    // Its own texture never joins the batch.
    void AddGuiRectToBatch(const GuiRect& rect) override { DrawGuiRect(rect); }

    int32_t GetPixelWidth() override { return m_nPixelWidth; }
    int32_t GetPixelHeight() override { return m_nPixelHeight; }
    // Rows follow each other without padding: with a width of 8, texel (3, 2) lands in mask[19].
    // When the lock fails, the mask keeps its old contents.
    void ReadMask(int32_t* mask) override
    {
        ForEachTexel(0, 0, m_nPixelWidth, m_nPixelHeight, D3DLOCK_READONLY, [&](int j, int i, uint16_t& texel) {
            mask[j + i * m_nPixelWidth] = texel != 0 ? 1 : 0;
        });
    }
    void ReadBits(uint32_t* const* rows) override
    {
        ForEachTexel(0, 0, m_nPixelWidth, m_nPixelHeight, D3DLOCK_READONLY, [&](int j, int i, uint16_t& texel) {
            // Column 37 is bit 5 of word 1. Both branches write the bit, so the rows need no
            // clearing first.
            const uint32_t bit = 1u << (j % 32);
            if (texel == 0)
                rows[i][j / 32] |= bit;
            else
                rows[i][j / 32] &= ~bit;
        });
    }
    void Create(int32_t width, int32_t height) override
    {
        // The old texture goes before the checks, so a refused size or an absent device leaves
        // none. After a failed creation the new size stays, but drawing and texel access do
        // nothing.
        ReleaseTexture();
        IDirect3DDevice9* device = D3DRender::GetEngineDevice();
        if (width < 1 || height < 1 || !device)
            return;
        m_nPixelWidth = width;
        m_nPixelHeight = height;
        // The managed pool lets the texture be locked for reading and survive a device reset
        // without being recreated.
        if (device->CreateTexture(UINT(width), UINT(height), 1, 0, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED, &m_pTexture,
                                  nullptr) < 0)
            m_pTexture = nullptr;
    }
    void WriteMask(const int32_t* mask) override
    {
        ForEachTexel(0, 0, m_nPixelWidth, m_nPixelHeight, 0, [&](int j, int i, uint16_t& texel) {
            texel = mask[j + i * m_nPixelWidth] ? 0xFFFF : 0;
        });
    }
    // The rows are indexed by texture coordinates, not from the rectangle's corner: with x0 = 40
    // the first bit read in a row is bit 8 of word 1.
    void WriteBits(const uint32_t* const* rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override
    {
        ForEachTexel(x0, y0, x1, y1, 0, [&](int j, int i, uint16_t& texel) {
            texel = (rows[i][j / 32] >> (j % 32)) & 1 ? 0 : 0xFFFF;
        });
    }
    void WriteAllBits(const uint32_t* const* rows) override { WriteBits(rows, 0, 0, m_nPixelWidth, m_nPixelHeight); }

private:
    // Locks the whole of level 0 and passes visit a reference to each texel of the clipped
    // rectangle, so one loop serves reads and writes.
    template <class Visit> void ForEachTexel(int x0, int y0, int x1, int y1, DWORD flags, Visit visit)
    {
        D3DLOCKED_RECT locked{};
        if (!m_pTexture || m_pTexture->LockRect(0, &locked, nullptr, flags) < 0)
            return;
        auto* texels = static_cast<uint16_t*>(locked.pBits);
        // Pitch counts bytes and may exceed the width's own size, so rows are stepped by it. A
        // pitch of 128 gives 64 texels, and texel (3, 2) is at 131.
        const int pitch = locked.Pitch / 2;
        for (int i = std::max(y0, 0); i < std::min(m_nPixelHeight, y1); ++i)
            for (int j = std::max(x0, 0); j < std::min(m_nPixelWidth, x1); ++j)
                visit(j, i, texels[i * pitch + j]);
        m_pTexture->UnlockRect(0);
    }

    void ReleaseTexture()
    {
        if (m_pTexture)
            m_pTexture->Release();
        m_pTexture = nullptr;
    }

    IDirect3DTexture9* m_pTexture = nullptr;
    int32_t m_nPixelWidth = 0;
    int32_t m_nPixelHeight = 0;
};

} // namespace

GuiTextureHandle* CreateGuiTexture(const char* name)
{
    return new GuiTexture(name);
}

GuiPixelAccess* CreateGuiPixelTexture()
{
    return new GuiPixelTexture;
}
