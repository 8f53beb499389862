// The GUI's drawing seam: what the drawables and panels ask of the renderer's 2D layer.
//
// Panels and drawables never touch textures, fonts or the device: they hold GUI texture and text handles
// made by the installed backend and push clip rectangles through it. The renderer's backend draws through
// the 2D overlay (GUI rectangles, the glyph cache); the built-in backend draws nothing and measures text with
// fixed metrics (8 units a character, 16 a line), which is what tests and a headless start without fonts see.
// All coordinates are on the 640x480 virtual screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CGuiRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const CGuiRect& other) const
    {
        return left == other.left && top == other.top && width == other.width && height == other.height;
    }
};

struct CGuiColour
{
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;

    bool IsNone() const { return r == -1.0f && g == -1.0f && b == -1.0f; }
    bool operator==(const CGuiColour& o) const { return r == o.r && g == o.g && b == o.b; }
};

// One textured quad: rectangle relative to the current clip rectangle, flips (4 top to bottom, 8 left to
// right), rotation in degrees, tint, alpha and the texture repeat counts.
struct CGuiQuad
{
    CGuiRect rect;
    int32_t flip = 0;
    float rotation = 0.0f;
    CGuiColour colour;
    float alpha = 1.0f;
    float repeatU = 1.0f;
    float repeatV = 1.0f;
};

class IGuiTexture
{
public:
    virtual ~IGuiTexture() = default;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual void Draw(const CGuiQuad& quad) = 0;
};

// A block of text in one font, laid out into lines inside its rectangle.
// An image the game writes texel by texel from a grid of bits (the minimap's fog of war): a set bit makes
// its texel clear, a clear bit opaque white, so that a tint colours what is still unset.
class IGuiPixelTexture : public IGuiTexture
{
public:
    // Rows of bits, bit j % 32 of word j / 32 for texel j of the row; writes [x0, x1) x [y0, y1), cut to the
    // texture.
    virtual void WriteBits(const uint32_t* const* rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
};

// A pixel texture kept in memory only: what backends without a device hand out, and what tests read back.
class CGuiMemoryPixelTexture : public IGuiPixelTexture
{
public:
    CGuiMemoryPixelTexture(int32_t width, int32_t height);
    int32_t GetWidth() override { return m_nWidth; }
    int32_t GetHeight() override { return m_nHeight; }
    void Draw(const CGuiQuad& quad) override
    {
        m_LastQuad = quad;
        ++m_nDraws;
    }
    void WriteBits(const uint32_t* const* rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    // 0 clear, 0xFFFF opaque; 0 outside the texture.
    uint16_t GetTexel(int32_t x, int32_t y) const;

    CGuiQuad m_LastQuad;
    int32_t m_nDraws = 0;
    int32_t m_nWrites = 0;

private:
    int32_t m_nWidth;
    int32_t m_nHeight;
    std::vector<uint16_t> m_aTexels;
};

class IGuiText
{
public:
    virtual ~IGuiText() = default;
    virtual void SetText(const char* utf8) = 0;
    virtual void SetFont(const char* name) = 0;
    virtual void SetColour(const CGuiColour& colour) = 0;
    // Alignment bits: 1 left, 2 centre, 4 right; 8 top, 16 middle, 32 bottom.
    virtual void SetAlignment(int32_t bits) = 0;
    virtual void SetRect(const CGuiRect& rect) = 0;
    virtual int32_t GetLineHeight() = 0;
    // Line height x the number of lines when wrapped at `width` (-1 the text's own width).
    virtual int32_t GetTextHeight(int32_t width) = 0;
    // The narrowest wrap width at which the text needs at most `lines` lines.
    virtual int32_t FitWidth(int32_t lines) = 0;
    virtual void Draw(float alpha) = 0;
};

class IGuiDrawBackend
{
public:
    virtual ~IGuiDrawBackend() = default;
    // Null for an empty name.
    virtual std::unique_ptr<IGuiTexture> CreateTexture(const char* name) = 0;
    virtual std::unique_ptr<IGuiText> CreateText(const char* utf8, const char* font, const CGuiColour& colour) = 0;
    // A pixel texture of the size, all opaque; null for a size below 1.
    virtual std::unique_ptr<IGuiPixelTexture> CreatePixelTexture(int32_t width, int32_t height)
    {
        if (width < 1 || height < 1)
            return nullptr;
        return std::make_unique<CGuiMemoryPixelTexture>(width, height);
    }
    // False and nothing pushed for an empty rectangle; a colour other than (-1, -1, -1) fills it at `alpha`,
    // and `alpha` multiplies everything drawn inside.
    virtual bool PushClipRect(const CGuiRect& rect, const CGuiColour& colour, bool stencil, float alpha) = 0;
    virtual void PopClipRect() = 0;
    // Tiled fills repeat their power-of-two images while set.
    virtual void SetTextureWrap(bool wrap) = 0;
    virtual void FlushQuads() = 0;
    // Lets the texture layer finish its pending loads so that image sizes are known.
    virtual void ProcessPendingTextures() = 0;
    // The one 2D block around all GUI drawing of a frame.
    virtual void BeginDraw() = 0;
    virtual void EndDraw() = 0;
    // Multisampling off for what is drawn until ResumeMultisampling, so that an edge lying on a pixel
    // boundary (a full-screen fade) is not blended with what lies under it. False when the display does not
    // multisample: then nothing changed and nothing is to be resumed.
    virtual bool SuspendMultisampling() { return false; }
    virtual void ResumeMultisampling() {}
};

// The backend in use: the installed one, else the built-in measuring backend.
IGuiDrawBackend& GetGuiDrawBackend();
// Installs a backend (null: back to the built-in one); the caller keeps ownership.
void SetGuiDrawBackend(IGuiDrawBackend* backend);

// The built-in backend's fixed text metrics.
constexpr int32_t kGuiMetricCharWidth = 8;
constexpr int32_t kGuiMetricLineHeight = 16;

// A text object with the fixed metrics above and word wrapping at spaces; the built-in backend's texts, and
// a base for backends that draw.
class CGuiMetricText : public IGuiText
{
public:
    CGuiMetricText(const char* utf8, const char* font, const CGuiColour& colour);
    void SetText(const char* utf8) override;
    void SetFont(const char* name) override;
    void SetColour(const CGuiColour& colour) override { m_Colour = colour; }
    void SetAlignment(int32_t bits) override { m_nAlignment = bits; }
    void SetRect(const CGuiRect& rect) override { m_Rect = rect; }
    int32_t GetLineHeight() override { return kGuiMetricLineHeight; }
    int32_t GetTextHeight(int32_t width) override;
    int32_t FitWidth(int32_t lines) override;
    void Draw(float alpha) override {}

    int32_t CountLines(int32_t width) const;
    const char* GetText() const { return m_sText.c_str(); }
    const CGuiRect& GetRect() const { return m_Rect; }
    const CGuiColour& GetColour() const { return m_Colour; }
    int32_t GetAlignment() const { return m_nAlignment; }
    const char* GetFont() const { return m_sFont.c_str(); }

protected:
    std::string m_sText;
    std::string m_sFont;
    CGuiColour m_Colour;
    CGuiRect m_Rect;
    int32_t m_nAlignment = 9;
};
