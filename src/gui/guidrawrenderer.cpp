#include "gui/guidrawrenderer.h"

#include "gui/guidraw.h"
#include "render/guioverlay.h"
#include "render/itexture.h"
#include "render/material.h"
#include "render/textureregistry.h"

namespace
{
class CGuiRendererTexture : public IGuiTexture
{
public:
    explicit CGuiRendererTexture(const char* name) { m_Material.SetTexture(0, name); }
    ~CGuiRendererTexture() override { ForgetGuiBatchOwner(this); }
    int32_t GetWidth() override { return m_Material.Texture[0] ? m_Material.Texture[0]->GetWidth() : 0; }
    int32_t GetHeight() override { return m_Material.Texture[0] ? m_Material.Texture[0]->GetHeight() : 0; }
    void Draw(const CGuiQuad& quad) override
    {
        GuiImage image;
        image.material = &m_Material;
        image.width = GetWidth() > 0 ? GetWidth() : 1;
        image.height = GetHeight() > 0 ? GetHeight() : 1;
        image.owner = this;
        GuiRect rect;
        rect.SetRect(quad.rect.left, quad.rect.top, quad.rect.width, quad.rect.height);
        rect.SetOrientation(uint8_t(quad.flip), quad.rotation, false);
        const float tint[3] = {quad.colour.r, quad.colour.g, quad.colour.b};
        rect.SetColour(quad.colour.IsNone() ? nullptr : tint, quad.alpha);
        rect.SetTexScale(quad.repeatU, quad.repeatV);
        DrawGuiRect(image, rect);
    }

private:
    Material m_Material;
};

class CGuiRendererBackend : public IGuiDrawBackend
{
public:
    std::unique_ptr<IGuiTexture> CreateTexture(const char* name) override
    {
        if (!name || !*name)
            return nullptr;
        return std::make_unique<CGuiRendererTexture>(name);
    }
    std::unique_ptr<IGuiText> CreateText(const char* utf8, const char* font, const CGuiColour& colour) override
    {
        return std::make_unique<CGuiMetricText>(utf8, font, colour);
    }
    bool PushClipRect(const CGuiRect& rect, const CGuiColour& colour, bool stencil, float alpha) override
    {
        const float tint[3] = {colour.r, colour.g, colour.b};
        return PushGuiClipRect(rect.left, rect.top, rect.width, rect.height, tint, stencil, alpha) != 0;
    }
    void PopClipRect() override { PopGuiClipRect(); }
    // The overlay has no texture-wrap switch yet: tiled fills draw clamped.
    void SetTextureWrap(bool) override {}
    void FlushQuads() override { FlushGuiQuads(1.0f); }
    void ProcessPendingTextures() override { ::ProcessPendingTextures(); }
    void BeginDraw() override { BeginLite2D(); }
    void EndDraw() override
    {
        FlushGuiQuads(1.0f);
        EndLite2D();
    }
};
} // namespace

IGuiDrawBackend& GetRendererGuiDrawBackend()
{
    static CGuiRendererBackend backend;
    return backend;
}
