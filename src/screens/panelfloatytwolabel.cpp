/*
 * Draws one text twice, in colour and as a shadow, by giving both labels the same string and the
 * same size at two offsets. The size changes all go through Resize or SetRect, which keep the
 * panel and the two labels in step.
 */
#include "screens/panelfloatytwolabel.h"

namespace
{
constexpr int32_t kShadowOffset = 2;
constexpr float kShadowAlpha = 0.8f;
} // namespace

CPanelFloatyTwoLabel::CPanelFloatyTwoLabel(CGuiManager* manager) : CPanelFloatyBase(manager)
{
    StartLoadFromLayout("onelabel");
    LoadControl(&m_Label1, "Label1", true);
    LoadControl(&m_Label2, "Label2", true);
    EndLoadFromLayout();
    SetFocusControl(&m_Label1, 0);
    SendControlToBack(&m_Label2);
    const CGuiRect size = GetExtent();
    // The labels take the layout's panel size and the panel grows around them: a 100 by 20 layout
    // gives a panel of 102 by 22.
    Resize(size.width, size.height);
}

void CPanelFloatyTwoLabel::Resize(int32_t width, int32_t height)
{
    const CGuiRect& now = GetExtent();
    SetExtent({now.left, now.top, width + kShadowOffset, height + kShadowOffset});
    m_Label1.SetExtent({0, 0, width, height});
    m_Label2.SetExtent({kShadowOffset, kShadowOffset, width, height});
}

void CPanelFloatyTwoLabel::SetRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const CGuiRect& now = GetExtent();
    // A given width is a label width, so the margin is added: 100 makes the panel 102. The present
    // width already includes the margin and is kept as it is.
    const int32_t w = width < 0 ? now.width : width + kShadowOffset;
    const int32_t h = height < 0 ? now.height : height + kShadowOffset;
    SetExtent({x, y, w, h});
    m_Label1.SetExtent({0, 0, w - kShadowOffset, h - kShadowOffset});
    m_Label2.SetExtent({kShadowOffset, kShadowOffset, w - kShadowOffset, h - kShadowOffset});
}

void CPanelFloatyTwoLabel::SetText(const CQorString& text, float r, float g, float b, int32_t fit, int32_t lines)
{
    m_Label1.GetText().SetText(text);
    m_Label1.GetText().SetColour(CGuiColour{r, g, b});
    m_Label2.GetText().SetText(text);
    m_Label2.GetText().SetColour(CGuiColour{0.0f, 0.0f, 0.0f});
    m_Label2.GetText().SetAlpha(kShadowAlpha);
    if (fit == 0)
        return;
    Resize(m_Label1.GetText().GetTextWidth(lines), GetExtent().height);
    // The width has to be set first, because the wrapped height is measured at the label width
    // that the call above left.
    Resize(GetExtent().width, m_Label1.GetText().GetTextHeight(m_Label1.GetExtent().width));
}

void CPanelFloatyTwoLabel::SetIcon(const char* resref, int32_t width, int32_t height)
{
    m_Label1.GetBorder().GetProps().SetFillImage(resref != nullptr ? resref : "");
    Resize(width, height);
}
