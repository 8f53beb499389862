/*
 * Implements the GUI drawing backend on the renderer: one backend object creates textures, texts
 * and pixel textures and controls clipping, texture addressing and multisampling. Named textures
 * are queued as quads, while texts and pixel textures draw directly. What ends up on top therefore
 * depends on flushing the queue before a direct draw or a render state change. EndDraw sends out
 * whatever is still queued before it closes the 2D pass that BeginDraw opened.
 */
#include "gui/guidrawrenderer.h"

#include "gui/guidraw.h"
#include "render/cachefontmanager.h"
#include "render/d3drender_gui.h"
#include "render/dx9state.h"
#include "render/guioverlay.h"
#include "render/guitext.h"
#include "render/guitexture.h"
#include "render/itexture.h"
#include "render/material.h"
#include "render/rendersystem.h"
#include "render/textureregistry.h"

#include <array>
#include <cmath>

namespace
{
class CGuiRendererTexture : public IGuiTexture
{
public:
    explicit CGuiRendererTexture(const char* name) { m_Material.SetTexture(0, name); }
    // The image given to DrawGuiRect points at this object's material and names this object as
    // owner, so the batch has to let go of it before the material is destroyed.
    ~CGuiRendererTexture() override { ForgetGuiBatchOwner(this); }
    int32_t GetWidth() override { return m_Material.Texture[0] ? m_Material.Texture[0]->GetWidth() : 0; }
    int32_t GetHeight() override { return m_Material.Texture[0] ? m_Material.Texture[0]->GetHeight() : 0; }
    void Draw(const CGuiQuad& quad) override
    {
        GuiImage image;
        image.material = &m_Material;
        // Without a loaded texture the size is 0; 1 is passed instead, so the image never carries
        // a zero dimension.
        image.width = GetWidth() > 0 ? GetWidth() : 1;
        image.height = GetHeight() > 0 ? GetHeight() : 1;
        image.owner = this;
        GuiRect rect;
        rect.SetRect(quad.rect.left, quad.rect.top, quad.rect.width, quad.rect.height);
        rect.SetOrientation(uint8_t(quad.flip), quad.rotation, false);
        const float tint[3] = {quad.colour.r, quad.colour.g, quad.colour.b};
        // A none colour becomes a null tint, while the alpha is passed either way.
        rect.SetColour(quad.colour.IsNone() ? nullptr : tint, quad.alpha);
        rect.SetTexScale(quad.repeatU, quad.repeatV);
        DrawGuiRect(image, rect);
    }

private:
    Material m_Material;
};

// A GUI text drawn and measured through the font layer. A font whose definition is missing measures with
// the fixed metrics instead, so that boxes fitted around its text keep a sensible size.
class CGuiRendererText : public IGuiText
{
public:
    // Both members get the same text and font here and in the setters, so the metric text can take
    // over measuring at any moment.
    CGuiRendererText(const char* utf8, const char* font, const CGuiColour& colour)
        : m_Text(utf8, font, Rgb(colour).data()), m_Metric(utf8, font, colour)
    {
    }
    void SetText(const char* utf8) override
    {
        m_Text.SetText(utf8);
        m_Metric.SetText(utf8);
    }
    void SetFont(const char* name) override
    {
        m_Text.SetFont(name);
        m_Metric.SetFont(name);
    }
    // The metric text is only asked for sizes in this class, so it keeps the colour it was built
    // with.
    void SetColour(const CGuiColour& colour) override { m_Text.SetColour(Rgb(colour).data()); }
    void SetAlignment(int32_t bits) override
    {
        // Only the low six bits reach the drawn text, so 0x52 becomes 0x12; the metric text gets
        // the whole value.
        m_Text.SetAlignment(uint8_t(bits & 0x3F));
        m_Metric.SetAlignment(bits);
    }
    void SetRect(const CGuiRect& rect) override
    {
        m_Text.SetPosition(rect.left, rect.top);
        m_Text.SetSize(rect.width, rect.height);
        m_Metric.SetRect(rect);
    }
    int32_t GetLineHeight() override
    {
        // The font layer measures in floats, rounded here to the nearest unit: 15.6 gives 16.
        return HasFont() ? int32_t(std::lround(m_Text.GetLineHeight())) : m_Metric.GetLineHeight();
    }
    int32_t GetTextHeight(int32_t width) override
    {
        return HasFont() ? int32_t(std::lround(m_Text.GetTextHeight(width))) : m_Metric.GetTextHeight(width);
    }
    int32_t FitWidth(int32_t lines) override
    {
        // A width of 0 or less from the font layer also falls back to the metrics, not just a
        // missing font.
        const int32_t width = HasFont() ? m_Text.FitWidth(lines) : 0;
        return width > 0 ? width : m_Metric.FitWidth(lines);
    }
    void Draw(float alpha) override
    {
        // Glyphs go to the device at once: the quads queued before them (the button under the text) first.
        FlushGuiQuads(GetGuiBatchAlpha());
        m_Text.Draw(alpha);
    }

private:
    // Returned by value, so a pointer taken with data() is good only until the calling expression
    // ends.
    static std::array<float, 3> Rgb(const CGuiColour& colour) { return {colour.r, colour.g, colour.b}; }
    bool HasFont() const
    {
        // A record whose line height is 0 counts as no font, since boxes fitted to it would
        // collapse.
        return CCacheFontManager::Get().GetFontRecord(m_Text.GetFontIndex()) && m_Text.GetLineHeight() > 0.0f;
    }

    GuiText m_Text;
    CGuiMetricText m_Metric;
};

// The fog overlay's texture: a device texture of its own, written from bit rows.
class CGuiRendererPixelTexture : public IGuiPixelTexture
{
public:
    CGuiRendererPixelTexture(int32_t width, int32_t height) : m_pPixels(CreateGuiPixelTexture())
    {
        m_pPixels->Create(width, height);
    }
    int32_t GetWidth() override { return m_pPixels->GetPixelWidth(); }
    int32_t GetHeight() override { return m_pPixels->GetPixelHeight(); }
    void Draw(const CGuiQuad& quad) override
    {
        GuiRect rect;
        rect.SetRect(quad.rect.left, quad.rect.top, quad.rect.width, quad.rect.height);
        rect.SetOrientation(uint8_t(quad.flip), quad.rotation, false);
        const float tint[3] = {quad.colour.r, quad.colour.g, quad.colour.b};
        rect.SetColour(quad.colour.IsNone() ? nullptr : tint, quad.alpha);
        // The pixel texture bypasses the quad queue, so quads queued earlier must go out first to
        // stay underneath.
        FlushGuiQuads(GetGuiBatchAlpha());
        m_pPixels->DrawGuiRect(rect);
    }
    void WriteBits(const uint32_t* const* rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override
    {
        m_pPixels->WriteBits(rows, x0, y0, x1, y1);
    }

private:
    std::unique_ptr<GuiPixelAccess> m_pPixels;
};

class CGuiRendererBackend : public IGuiDrawBackend
{
public:
    std::unique_ptr<IGuiPixelTexture> CreatePixelTexture(int32_t width, int32_t height) override
    {
        // Sizes below 1 give null rather than an empty texture, so callers have to test the
        // result.
        if (width < 1 || height < 1)
            return nullptr;
        return std::make_unique<CGuiRendererPixelTexture>(width, height);
    }
    std::unique_ptr<IGuiTexture> CreateTexture(const char* name) override
    {
        if (!name || !*name)
            return nullptr;
        return std::make_unique<CGuiRendererTexture>(name);
    }
    std::unique_ptr<IGuiText> CreateText(const char* utf8, const char* font, const CGuiColour& colour) override
    {
        return std::make_unique<CGuiRendererText>(utf8, font, colour);
    }
    bool PushClipRect(const CGuiRect& rect, const CGuiColour& colour, bool stencil, float alpha) override
    {
        const float tint[3] = {colour.r, colour.g, colour.b};
        // True obliges the caller to a matching PopClipRect; after false there is nothing to pop.
        // CGuiScrollingLabel::Draw follows this rule.
        return PushGuiClipRect(rect.left, rect.top, rect.width, rect.height, tint, stencil, alpha) != 0;
    }
    void PopClipRect() override { PopGuiClipRect(); }
    // Addressing is chosen when a batch is drawn: quads queued under the other setting go out first.
    void SetTextureWrap(bool wrap) override
    {
        if (D3DRender::GetGuiTiling() == wrap)
            return;
        FlushGuiQuads(GetGuiBatchAlpha());
        D3DRender::SetGuiTiling(wrap);
    }
    void FlushQuads() override { FlushGuiQuads(1.0f); }
    // The leading :: picks the global function; without it the method would call itself without
    // end.
    void ProcessPendingTextures() override { ::ProcessPendingTextures(); }
    void BeginDraw() override { BeginLite2D(); }
    void EndDraw() override
    {
        FlushGuiQuads(1.0f);
        EndLite2D();
    }
    // Queued quads go out under the setting they were queued with.
    bool SuspendMultisampling() override
    {
        // False means that nothing was switched. ResumeMultisampling turns the state on without
        // looking at this setting, so it should follow a true result only.
        if (RenderSystem::Get().GetSettings().m_nAntiAliasing == 0)
            return false;
        FlushGuiQuads(GetGuiBatchAlpha());
        SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, FALSE);
        return true;
    }
    void ResumeMultisampling() override
    {
        FlushGuiQuads(GetGuiBatchAlpha());
        SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, TRUE);
    }
};
} // namespace

IGuiDrawBackend& GetRendererGuiDrawBackend()
{
    // Built on the first call and kept until the program exits, so callers may hold on to the
    // reference.
    static CGuiRendererBackend backend;
    return backend;
}
