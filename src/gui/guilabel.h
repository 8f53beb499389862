// The controls that show a framed text or picture: labels (never hit by the pointer), hilight labels (a
// second border while hilit), buttons (selectable, with a hilight border), check buttons (a selected state
// with two more borders), icon-text labels (up to three icons before the text) and scrolling labels (a text
// that scrolls through a view rectangle).
#pragma once

#include "gui/guicontrol.h"
#include "gui/guidrawable.h"

class CGuiLabel : public CGuiControl
{
public:
    CGuiLabel();
    void SetExtent(const CGuiRect& rect) override;
    void Draw(float frameTime) override;
    void LoadFromLayout(const CResGFF& gff, const CResStruct* s) override;
    CGuiLabel* AsLabel() override { return this; }
    // Copies the other label's text and border properties in the given rectangle.
    virtual void Initialize(const CGuiRect& rect, CGuiLabel& other);
    virtual void Initialize(const CGuiRect& rect, const CGuiTextProps& text, const CGuiBorderProps& border);

    CGuiBorder& GetBorder() { return m_Border; }
    CGuiText& GetText() { return m_Text; }

protected:
    CGuiBorder m_Border;
    CGuiText m_Text;
};

class CGuiHilightLabel : public CGuiLabel
{
public:
    void SetExtent(const CGuiRect& rect) override;
    void Draw(float frameTime) override;
    void LoadFromLayout(const CResGFF& gff, const CResStruct* s) override;
    CGuiHilightLabel* AsHilightLabel() override { return this; }
    using CGuiLabel::Initialize;
    void Initialize(const CGuiRect& rect, CGuiLabel& other) override;
    virtual void Initialize(const CGuiRect& rect, const CGuiTextProps& text, const CGuiBorderProps& border,
                            const CGuiBorderProps& hilight);
    CGuiBorder& GetHilightBorder() { return m_Hilight; }

private:
    CGuiBorder m_Hilight;
};

class CGuiButton : public CGuiSelectable
{
public:
    void SetExtent(const CGuiRect& rect) override;
    void Draw(float frameTime) override;
    void HandleInputEvent(int32_t event, intptr_t value) override;
    void LoadFromLayout(const CResGFF& gff, const CResStruct* s) override;
    CGuiButton* AsButton() override { return this; }
    virtual void Initialize(const CGuiRect& rect, CGuiButton& other);
    virtual void Initialize(const CGuiRect& rect, const CGuiTextProps& text, const CGuiBorderProps& border,
                            const CGuiBorderProps& hilight);

    CGuiBorder& GetBorder() { return m_Border; }
    CGuiBorder& GetHilightBorder() { return m_Hilight; }
    CGuiText& GetText() { return m_Text; }

protected:
    CGuiBorder m_Border;
    CGuiBorder m_Hilight;
    CGuiText m_Text;
};

// A tab's button: while hilit its normal border shows under the hilight, so a partly transparent hilight
// picture (the pause menu's pulsing journal notice) lies over the tab instead of replacing it.
class CGuiTabButton : public CGuiButton
{
public:
    void Draw(float frameTime) override;
};

class CGuiCheckButton : public CGuiButton
{
public:
    CGuiCheckButton() { m_nActivateSound = 0; }
    void SetExtent(const CGuiRect& rect) override;
    void Draw(float frameTime) override;
    void HandleInputEvent(int32_t event, intptr_t value) override;
    void LoadFromLayout(const CResGFF& gff, const CResStruct* s) override;
    CGuiCheckButton* AsCheckButton() override { return this; }
    void Initialize(const CGuiRect& rect, CGuiButton& other) override;

    bool IsSelected() const { return (m_nState & 1) != 0; }
    void SetSelected(bool selected) { m_nState = selected ? (m_nState | 1) : (m_nState & ~1); }
    CGuiBorder& GetSelectedBorder() { return m_Selected; }
    CGuiBorder& GetHilightSelectedBorder() { return m_HilightSelected; }

    int32_t m_nToggleEvent = 5;

private:
    int32_t m_nState = 0;
    CGuiBorder m_Selected;
    CGuiBorder m_HilightSelected;
};

// An item entry: icons before the text; its Initialize operations are not for use.
class CGuiIconTextLabel : public CGuiButton
{
public:
    void SetExtent(const CGuiRect& rect) override;
    void Draw(float frameTime) override;
    void Initialize(const CGuiRect& rect, CGuiButton& other) override;
    void Initialize(const CGuiRect& rect, const CGuiTextProps& text, const CGuiBorderProps& border,
                    const CGuiBorderProps& hilight) override;
    void SetProperties(const CGuiTextProps& text, const CGuiBorderProps& border, const CGuiBorderProps& hilight,
                       int32_t width, int32_t height, int32_t pulseFlags);
    void SetIconPair(const char* first, const char* second, int32_t pulseFlags);
    void SetIcons(const char* first, const char* hilight, const char* second, int32_t styleBits,
                  int32_t pulseFlags);

    int32_t m_bIconSize = 0;

private:
    CGuiBorder m_aIcons[3];
};

// A label whose text scrolls through its view rectangle at a number of lines a second.
class CGuiScrollingLabel : public CGuiLabel
{
public:
    CGuiScrollingLabel();
    void Draw(float frameTime) override;
    CGuiScrollingLabel* AsScrollingLabel() override { return this; }
    void SetStrRef(int32_t strRef);
    void SetText(const CQorString& text);
    void SetViewRect(const CGuiRect& rect) { m_View = rect; }
    const CGuiRect& GetViewRect() const { return m_View; }
    int32_t GetLineCount() const { return m_nLineCount; }

    float m_fSpeed = 1.0f;
    float m_fAccumulator = 0.0f;
    float m_fStartDelay = 0.0f;
    int32_t m_nDirection = 1;
    CGuiHandlerTarget* m_pFinishedTarget = nullptr;
    GuiCallback m_pFinished = nullptr;

private:
    void Measure();

    CGuiRect m_View;
    uint32_t m_nLineHeight = 0;
    int32_t m_nLineCount = 0;
};
