#include "screens/panelfloatylabel.h"

CPanelFloatyLabel::CPanelFloatyLabel(CGuiManager* manager) : CPanelFloatyBase(manager)
{
    // The layout describes a plain label; its text and frame are copied into the icon-text control, which
    // takes the label's place in the panel.
    CGuiLabel layoutLabel;
    StartLoadFromLayout("onelabel");
    LoadControl(&layoutLabel, "Label1", true);
    EndLoadFromLayout();
    const CGuiRect size = GetExtent();
    m_Label.SetProperties(layoutLabel.GetText().GetProps(), layoutLabel.GetBorder().GetProps(),
                          layoutLabel.GetBorder().GetProps(), size.width, size.height, 0);
    m_Label.SetVisible(true);
    RemoveControl(&layoutLabel);
    ForgetControl(&layoutLabel);
    AddControl(&m_Label);
    Resize(size.width, size.height);
}

void CPanelFloatyLabel::Resize(int32_t width, int32_t height)
{
    const CGuiRect& now = GetExtent();
    SetExtent({now.left, now.top, width, height});
    m_Label.SetExtent({0, 0, width, height});
}

void CPanelFloatyLabel::SetRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const CGuiRect& now = GetExtent();
    const int32_t w = width < 0 ? now.width : width;
    const int32_t h = height < 0 ? now.height : height;
    SetExtent({x, y, w, h});
    m_Label.SetExtent({0, 0, w, h});
}

void CPanelFloatyLabel::SetText(const CQorString& text, float r, float g, float b, int32_t fit, int32_t lines)
{
    CGuiText& drawn = m_Label.GetText();
    drawn.SetText(text);
    drawn.SetColour(CGuiColour{r, g, b});
    if (fit == 0)
        return;
    const int32_t oldHeight = GetExtent().height;
    const int32_t width = drawn.GetTextWidth(lines) + oldHeight;
    Resize(width, oldHeight);
    // The text runs beside the square icon, so it wraps in what the icon leaves.
    const int32_t textHeight = drawn.GetTextHeight(width - oldHeight);
    Resize(width + (textHeight - oldHeight), textHeight);
}

void CPanelFloatyLabel::SetIcon(const char* resref)
{
    m_Label.SetIconPair(resref, resref, 0);
}
