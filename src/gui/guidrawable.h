// The drawables: the visual parts of panels and controls.
//
// CGuiBorder is a frame of corner and edge images around a fill image, CGuiImage one picture with alignment,
// flips and rotation, CGuiText one text in a font, colour and alignment. A control embeds its drawables,
// sets their rectangles from its own and draws them inside its panel's clip rectangle. Each keeps its look in
// a property record that can be built, copied and read from a layout struct; a setter reloads only what
// changed. Textures and texts are handles of the GUI's drawing backend (gui/guidraw.h).
#pragma once

#include "base/qorstring.h"
#include "base/resgff.h"
#include "base/resref.h"
#include "gui/guidraw.h"
#include "gui/guieventscheduler.h"

#include <memory>

class CGuiBorder;
class CGuiText;

// The shared pulse values (a triangle wave over 1.5 s): drawables between 0.4 and 1.0, controls between 0.2
// and 1.0. The GUI manager advances both once a frame.
void AdvanceGuiPulseClocks(float frameTime);
float GetGuiDrawablePulse();
float GetGuiControlPulse();
void ResetGuiPulseClocks();

// Layout readers shared by every struct with a rectangle or a colour.
bool ReadGuiRect(const CResGFF& gff, const CResStruct* parent, CGuiRect& out);
CGuiColour ReadGuiColour(const CResGFF& gff, const CResStruct* s, const CGuiColour& def);

class CGuiDrawable;
// The hilight border while hilit, else the border; then the part drawn over it (a text, a thumb).
void DrawHilitFrame(bool hilit, CGuiBorder& border, CGuiBorder& hilight, CGuiDrawable& over, float frameTime);

class CGuiDrawable
{
public:
    CGuiDrawable() = default;
    virtual ~CGuiDrawable() = default;
    CGuiDrawable(const CGuiDrawable&) = delete;
    CGuiDrawable& operator=(const CGuiDrawable&) = delete;

    virtual void SetExtent(const CGuiRect& rect) { m_Extent = rect; }
    virtual int32_t GetHeight() { return m_Extent.height; }
    // The base only advances the scheduler.
    virtual void Draw(float frameTime) { m_Scheduler.UpdateDrawable(this, frameTime); }
    // Loads from the struct field `label` of `parent`; a missing struct changes nothing.
    virtual void LoadFromLayout(const CResGFF& gff, const CResStruct* parent, const char* label) {}
    virtual CGuiBorder* AsBorder() { return nullptr; }
    virtual CGuiText* AsText() { return nullptr; }

    const CGuiRect& GetExtent() const { return m_Extent; }
    CGuiEventScheduler& GetScheduler() { return m_Scheduler; }

protected:
    CGuiRect m_Extent;
    CGuiEventScheduler m_Scheduler;
};

struct CGuiBorderProps
{
    enum
    {
        kFillStyleMask = 0x03,
        kPulsing = 0x04,
        kPulseFrame = 0x08,
        kPulseFill = 0x10,
        kWholeAcross = 0x20,
        kWholeDown = 0x40,
    };

    CGuiBorderProps() { Init("", "", "", 2, 0, 1.0f, CGuiColour{}, 0); }
    void Init(const char* corner, const char* edge, const char* fill, int32_t fillStyle, int32_t dimension,
              float alpha, const CGuiColour& colour, int32_t innerOffset);
    // Copies every property but the owner, reloading the owner's textures.
    void CopyFrom(const CGuiBorderProps& other);
    void SetCornerImage(const char* name, bool force = false);
    void SetEdgeImage(const char* name, bool force = false);
    void SetFillImage(const char* name, bool force = false);
    void SetPulseFlags(bool pulsing, bool frame, bool fill);
    int32_t GetFillStyle() const { return m_nStyle & kFillStyleMask; }
    // The dimension, or without one the corner texture's size when corner and edge textures exist.
    int32_t GetDimension() const;

    int32_t m_nDimension = 0;
    int32_t m_nInnerOffset = 0;
    int32_t m_nReserved = 0;
    float m_fAlpha = 1.0f;
    CGuiColour m_Colour;
    int32_t m_nStyle = 0;
    CResRef m_Corner;
    CResRef m_Edge;
    CResRef m_Fill;
    CGuiBorder* m_pOwner = nullptr;
    int32_t m_b6Vertex = 0;
    // Degrees the fill image is turned by (the maps turn their images and player markers).
    float m_fFillRotation = 0.0f;
};

class CGuiBorder : public CGuiDrawable
{
public:
    CGuiBorder();
    CGuiBorder* AsBorder() override { return this; }
    void Draw(float frameTime) override;
    void LoadFromLayout(const CResGFF& gff, const CResStruct* parent, const char* label) override;
    // The rectangle inside the frame.
    CGuiRect GetInnerRect() const;
    void CopyProps(const CGuiBorderProps& props) { m_Props.CopyFrom(props); }
    CGuiBorderProps& GetProps() { return m_Props; }
    const CGuiBorderProps& GetProps() const { return m_Props; }
    IGuiTexture* GetCornerTexture() const { return m_pCorner.get(); }
    IGuiTexture* GetEdgeTexture() const { return m_pEdge.get(); }
    IGuiTexture* GetFillTexture() const { return m_pFill.get(); }
    // Texture (re)loads since construction, for tests of "reloads only what changed".
    int32_t GetLoadCount() const { return m_nLoads; }

private:
    friend struct CGuiBorderProps;
    void Reload(int kind);
    void DrawFill(float alpha);
    void DrawFrame(float alpha);

    CGuiBorderProps m_Props;
    std::unique_ptr<IGuiTexture> m_pCorner;
    std::unique_ptr<IGuiTexture> m_pEdge;
    std::unique_ptr<IGuiTexture> m_pFill;
    int32_t m_nLoads = 0;
};

struct CGuiImageProps
{
    enum
    {
        kPulsing = 0x01,
        kOwnSize = 0x02,
        kFlipShift = 2,
        kFlipMask = 0x3C,
        kAlignShift = 6,
    };
    void Init(const char* name, int32_t drawStyle, int32_t flip, int32_t alignment, float rotation,
              const CGuiColour& colour);
    int32_t GetFlip() const { return (m_nBits & kFlipMask) >> kFlipShift; }
    void SetFlip(int32_t flip) { m_nBits = (m_nBits & ~kFlipMask) | ((flip << kFlipShift) & kFlipMask); }
    int32_t GetAlignment() const { return (m_nBits >> kAlignShift) & 0x3F; }

    CResRef m_Name;
    CGuiColour m_Colour;
    float m_fRotation = 0.0f;
    float m_fAlpha = 1.0f;
    int32_t m_nBits = 18 << kAlignShift;
};

class CGuiImage : public CGuiDrawable
{
public:
    void SetExtent(const CGuiRect& rect) override;
    void Draw(float frameTime) override;
    void LoadFromLayout(const CResGFF& gff, const CResStruct* parent, const char* label) override;
    void SetExtentAndProps(const CGuiRect& rect, const CGuiImageProps& props);
    void SetImage(const char* name, bool force = false);
    CGuiImageProps& GetProps() { return m_Props; }
    const CGuiRect& GetDrawRect() const { return m_DrawRect; }
    IGuiTexture* GetTexture() const { return m_pTexture.get(); }
    int32_t GetTextureWidth() const { return m_pTexture ? m_pTexture->GetWidth() : 0; }
    int32_t GetTextureHeight() const { return m_pTexture ? m_pTexture->GetHeight() : 0; }

private:
    CGuiImageProps m_Props;
    CGuiRect m_DrawRect;
    std::unique_ptr<IGuiTexture> m_pTexture;
};

struct CGuiTextProps
{
    CQorString m_sText;
    int32_t m_nStrRef = -1;
    CResRef m_Font = CResRef("fnt_console");
    CGuiColour m_Colour;
    float m_fScale = 1.0f;
    // Alignment bits (9 = left and top) and 0x40 pulsing.
    int32_t m_nFlags = 9;
};

class CGuiText : public CGuiDrawable
{
public:
    CGuiText();
    CGuiText* AsText() override { return this; }
    void SetExtent(const CGuiRect& rect) override;
    void Draw(float frameTime) override;
    void LoadFromLayout(const CResGFF& gff, const CResStruct* parent, const char* label) override;

    // The string reference becomes -1.
    void SetText(const CQorString& text);
    // Fetches the talk table's text and keeps the string reference; -1 only clears the reference.
    void SetStrRef(int32_t strRef);
    void SetColour(const CGuiColour& colour);
    void SetAlignment(int32_t bits);
    void SetFont(const char* name);
    void CopyProps(const CGuiTextProps& props);
    const CGuiTextProps& GetProps() const { return m_Props; }

    int32_t GetTextHeight(int32_t width);
    int32_t GetTextWidth(int32_t lines);
    int32_t GetLineHeight();
    void SetAlpha(float alpha) { m_fAlpha = alpha; }
    float GetAlpha() const { return m_fAlpha; }
    IGuiText* GetRendered() const { return m_pRendered.get(); }

private:
    void Rebuild();

    CGuiTextProps m_Props;
    float m_fAlpha = 1.0f;
    std::unique_ptr<IGuiText> m_pRendered;
};
